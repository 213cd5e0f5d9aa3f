/*
 * Converts bytes to Base64 text and back. Both directions collect bits in an integer, three bytes
 * or four characters to a group, and share one alphabet: kAlphabet gives the character of a value,
 * and ValueOf must stay its exact inverse.
 */
#include "common/Base64.h"

namespace orvik {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value 0 to 63 of an alphabet character, or -1 for one outside it, "=" included.
int ValueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

std::string Base64Encode(std::string_view bytes, int groupsPerLine) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    int groups = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<std::uint8_t>(bytes[i + 2]);
        // The single byte "A" (65) makes v 0x410000, whose upper two sixes of bits are both 16, so
        // the result is "QQ==".
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
        if (groupsPerLine > 0 && ++groups == groupsPerLine) {
            out += "\r\n";
            groups = 0;
        }
    }
    return out;
}

bool Base64Decode(std::string_view text, std::string& bytes) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            clean += c;
    std::string_view t(clean);
    if (t.size() >= 2 && t[0] == '+' && t[1] == ' ')
        t.remove_prefix(2);
    // On a false return the bytes decoded so far stay in `bytes`.
    bytes.clear();
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '=') {
            // Fill belongs only in the last two places of a group, and ends the text.
            std::size_t place = i % 4;
            if (place < 2)
                return false;
            for (std::size_t j = i; j < t.size(); ++j)
                if (t[j] != '=' || j % 4 < 2)
                    return false;
            return true;
        }
        int v = ValueOf(t[i]);
        if (v < 0)
            return false;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // "QQ" gives acc 1040 with 12 bits; the upper 8 are 65, "A", and the 4 left over are
        // dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return true;
}

} // namespace orvik
