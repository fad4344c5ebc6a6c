// Traditional characters read as simplified ones for the dictionaries' sake.
//
// The dictionaries hold GB2312 words, so a word written with GBK-only
// traditional characters (臺灣, 這個) is never found. SimplifyForLookup
// replaces each such character that has a one-character simplified form with
// that form, in place. Both forms are two bytes, so every offset into the
// text stays valid: the caller segments the simplified copy and prints the
// words from the original text at the same offsets.
#pragma once

#include <cstddef>

// Replaces, in the GBK text of `length` bytes at `text`, every traditional
// character the table knows with its simplified form. Characters are read as
// CharLength reads them. Returns the number of characters replaced.
size_t SimplifyForLookup(char* text, size_t length);
