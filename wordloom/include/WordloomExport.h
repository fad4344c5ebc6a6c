// Symbol visibility for the Wordloom shared library.
//
// The library is built with hidden visibility; WORDLOOM_EXPORT marks the one
// function that leaves it. Code that includes the public header from outside
// the library sees the same attribute, which is harmless for a user.
#pragma once

#if defined(_WIN32)
#if defined(WORDLOOM_BUILDING_LIBRARY)
#define WORDLOOM_EXPORT __declspec(dllexport)
#else
#define WORDLOOM_EXPORT __declspec(dllimport)
#endif
#else
#define WORDLOOM_EXPORT __attribute__((visibility("default")))
#endif
