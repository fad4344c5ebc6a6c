// Text conversions between the host's GBK text, UTF-8 and UTF-16, and the
// program folder.
//
// Conversions never fail: a character the target cannot hold becomes '?'
// (U+FFFD towards UTF-8 and UTF-16), an invalid source sequence is replaced
// and the conversion goes on, and an empty input gives the empty string. No
// process-wide locale is read or switched.
#pragma once

#include <string>

// Code page numbers as the host passes them.
enum : unsigned {
    CP_ACP = 0,  // the "ANSI" code page: GBK
    CP_GBK = 936,
    CP_GB18030 = 54936,
    CP_UTF8 = 65001,
};

class KString : public std::string {
public:
    KString() = default;
    KString(const std::string& text) : std::string(text) {}
    KString(const char* text) : std::string(text != nullptr ? text : "") {}
    KString(const KString&) = default;
    KString& operator=(const KString&) = default;
    virtual ~KString();

    // The text, taken as GBK, in UTF-16; cut at its first NUL character. Has
    // at most as many units as the text has bytes.
    std::u16string ToWide() const;

    // Converts the text in place from UTF-8 to GBK; returns *this.
    KString& Utf8ToAnsi();
    // Converts the text in place from GBK to UTF-8; returns *this.
    KString& AnsiToUtf8();

    // The text converted from code page `source` to code page `target`. An
    // unknown code page gives the empty string.
    static std::string ConvertCodePage(const std::string& text, unsigned source, unsigned target);
};

// Folder of the running executable, without a trailing '/'. Valid for the
// life of the process; safe during static initialisation. A failed lookup
// is retried on the next call.
const char* ExeDirectory();
