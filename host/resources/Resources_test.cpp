/*
 * Checks that the compiled-in images can be found under their resource names and have the sizes
 * their users count on. One test goes through a table of names and sizes; the other looks at the
 * pixels of the tray-menu strip cell by cell. Both register the resources first, so either can run
 * alone.
 */
#include "resources/Resources.h"

#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace {

// The names and sizes other parts of the program load images by.
struct ImageCase {
    const char* name;
    int width;
    int height;
};

// Strips are listed at full width: 208 is 13 cells of 16, 148 is 4 states of 37, and 252 is 4
// states of 63.
const ImageCase kImages[] = {
    {":/icons/128.png", 256, 256},   {":/icons/128-16.png", 16, 16}, {":/icons/128-32.png", 32, 32},
    {":/icons/128-48.png", 48, 48},  {":/icons/175.png", 16, 16},    {":/icons/176.png", 16, 16},
    {":/icons/177.png", 16, 16},     {":/icons/178.png", 16, 16},    {":/icons/179.png", 16, 16},
    {":/icons/180.png", 16, 16},     {":/bitmaps/129.png", 318, 176}, {":/bitmaps/174.png", 208, 16},
    {":/bitmaps/147.png", 10, 31},   {":/bitmaps/146.png", 5, 31},   {":/bitmaps/139.png", 10, 31},
    {":/bitmaps/149.png", 2, 3},     {":/bitmaps/148.png", 2, 3},    {":/bitmaps/131.png", 10, 37},
    {":/bitmaps/144.png", 5, 37},    {":/bitmaps/151.png", 10, 37},  {":/bitmaps/150.png", 148, 21},
    {":/bitmaps/145.png", 252, 21},  {":/png/130.png", 40, 40},      {":/png/141.png", 40, 40},
    {":/png/142.png", 40, 40},       {":/png/143.png", 40, 40},
};

TEST(Resources, EveryImageLoadsUnderItsNameAtItsSize) {
    InitKelvaneResources();
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.name);
        const QImage img(QString::fromLatin1(c.name));
        // Ends the test at the first image that fails to load, as its size would mean nothing. The
        // trace names it.
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), c.width);
        EXPECT_EQ(img.height(), c.height);
    }
}

// Each of the 13 menu cells is drawn: none is fully transparent, and the
// strip carries alpha so the menu's background shows around the images.
TEST(Resources, MenuStripHasThirteenDrawnCellsWithAlpha) {
    InitKelvaneResources();
    const QImage strip(QStringLiteral(":/bitmaps/174.png"));
    ASSERT_TRUE(strip.hasAlphaChannel());
    for (int cell = 0; cell < 13; ++cell) {
        SCOPED_TRACE(cell);
        int opaque = 0, clear = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Cells lie side by side, so cell 2 starts at x = 32. Half-transparent edge pixels
                // count as neither opaque nor clear.
                const int a = qAlpha(strip.pixel(cell * 16 + x, y));
                opaque += a > 200;
                clear += a == 0;
            }
        EXPECT_GT(opaque, 20);
        EXPECT_GT(clear, 0);
    }
}

}  // namespace
