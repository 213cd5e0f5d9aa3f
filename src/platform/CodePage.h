#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvik {

// Conversions between GBK (code page 936), UTF-8 and UTF-16.
//
// GBK goes through two tables built from glibc's iconv on first use and never changed afterwards, so
// every function here may be called from any number of threads at once without a lock.
// A character that cannot be converted becomes '?' (GBK side) or U+FFFD (Unicode side), as described
// on each function; nothing here throws for bad input. The first GBK conversion throws
// std::runtime_error when the system's iconv has no GBK converter (missing glibc gconv modules).
struct CodePage {
    // 0x00-0x7F as is, 0x80 -> U+20AC. A lead byte 0x81-0xFE followed by a trail byte 0x40-0x7E or
    // 0x80-0xFE is one character; such a pair without a mapping gives one '?'. A lead byte followed by
    // anything else (or by nothing) gives '?' and only the lead byte is consumed; 0xFF gives '?'.
    static std::u16string GbkToUtf16(std::string_view gbk);

    // Every character GBK lacks becomes one '?': a surrogate pair counts as one character, a lone
    // surrogate as one.
    static std::string Utf16ToGbk(std::u16string_view text);

    // Like Utf16ToGbk, but returns false as soon as a character is missing from GBK; `out` then holds
    // no usable text.
    static bool TryUtf16ToGbk(std::u16string_view text, std::string& out);

    // Each ill-formed sequence becomes one U+FFFD, cut where Unicode recommends: the longest start of a
    // valid sequence, or else a single byte. Overlong forms, encoded surrogates and values above U+10FFFF
    // are ill-formed.
    static std::u16string Utf8ToUtf16(std::string_view utf8);
    // A lone surrogate becomes U+FFFD.
    static std::string Utf16ToUtf8(std::u16string_view text);

    static std::string GbkToUtf8(std::string_view gbk);
    static std::string Utf8ToGbk(std::string_view utf8);

    static bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

    // Index just past the character starting at `pos`: pos + 2 when a lead byte is followed by any byte,
    // otherwise pos + 1; never more than gbk.size().
    static size_t NextCharEnd(std::string_view gbk, size_t pos);

    // Length in bytes of Utf16ToGbk(text), without building it.
    static size_t GbkLength(std::u16string_view text);

    // The largest length <= maxBytes that does not end inside a double-byte character (character
    // boundaries as NextCharEnd walks them from the start).
    static size_t CutAtCharBoundary(std::string_view gbk, size_t maxBytes);
};

} // namespace orvik
