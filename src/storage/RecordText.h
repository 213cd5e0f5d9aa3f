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

} // namespace orvik
