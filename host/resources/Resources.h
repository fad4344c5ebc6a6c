// The program's compiled-in images.
//
//   :/icons/128.png            application icon, 256 px (and 128-16/-32/-48.png);
//                              also the tray icon while online
//   :/icons/175.png ... 180    16 px tray icons: away, busy, invisible,
//                              do not disturb, offline, call me
//   :/bitmaps/129.png          banner, 318 x 176
//   :/bitmaps/174.png          tray-menu images: 13 cells of 16 x 16 with alpha
//   :/bitmaps/147, 146, 139    caption left, middle, right (10/5/10 x 31)
//   :/bitmaps/149, 148         left and right border (2 x 3)
//   :/bitmaps/131, 144, 151    bottom left, middle, right (10/5/10 x 37)
//   :/bitmaps/150.png          close button, 4 states of 37 x 21
//   :/bitmaps/145.png          push-button face, 4 states of 63 x 21
//                              (the states left to right: normal, hover,
//                              pressed, disabled)
//   :/png/130, 141, 142, 143   message-box symbols, 40 x 40: warning, error,
//                              information, question
#pragma once

// Registers the images with Qt's resource system. Call once, before the first
// image is loaded (a static library's resources are otherwise dropped by the
// linker). Safe to call again.
void InitKelvaneResources();
