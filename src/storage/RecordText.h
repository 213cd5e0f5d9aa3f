#pragma once
// Texts in record fields: zero-terminated GBK bytes inside fixed-size char
// arrays, zero-padded after the terminator.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace orvik {

// The field's text, up to its terminator and never past the field.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

// Copies `text` into the field, zero-padded; the terminator always stays
// inside the field. Returns false when the text had to be cut (callers that
// must refuse long texts check the length before they copy).
template <std::size_t N>
bool SetFieldText(char (&field)[N], std::string_view text) {
    std::size_t n = text.size() < N ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
    return n == text.size();
}

// Byte-wise order with ASCII letters folded to lower case (the other bytes,
// GBK ones included, by value); a shorter text sorts first. The order of the
// sorted key indexes of the record and base data tables.
inline int CompareAsciiNoCase(std::string_view a, std::string_view b) {
    auto fold = [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
    };
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = fold(a[i]);
        unsigned char y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace orvik
