#include "platform/CodePage.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace orvik {

namespace {

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLeadCount = 0xFE - kFirstLead + 1;  // 126
constexpr unsigned kTrailCount = (0x7E - 0x40 + 1) + (0xFE - 0x80 + 1);  // 63 + 127 = 190
constexpr char16_t kEuro = 0x20AC;
constexpr char16_t kReplacement = 0xFFFD;

// Position of a trail byte among the 190 valid ones, or -1 when it cannot follow a lead byte.
int TrailIndex(unsigned char t) {
    if (t >= 0x40 && t <= 0x7E) return t - 0x40;
    if (t >= 0x80 && t <= 0xFE) return t - 0x80 + 63;
    return -1;
}

unsigned char TrailByte(unsigned index) {
    return static_cast<unsigned char>(index < 63 ? 0x40 + index : 0x80 + index - 63);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts the whole input or nothing; returns the number of output bytes, 0 on failure.
    size_t Convert(const char* in, size_t inSize, char* out, size_t outSize) {
        char* inPtr = const_cast<char*>(in);
        char* outPtr = out;
        size_t inLeft = inSize;
        size_t outLeft = outSize;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // forget any half-read state
            return 0;
        }
        return outSize - outLeft;
    }

private:
    iconv_t cd_;
};

// Both directions of GBK, filled once from iconv and read-only afterwards. glibc's iconv stops at the
// first character it cannot convert, so every pair is converted on its own.
class GbkTables {
public:
    GbkTables() {
        Iconv toUtf16("UTF-16LE", "GBK");
        Iconv toGbk("GBK", "UTF-16LE");
        for (unsigned c = 1; c < 0x80; ++c) encode_[c] = static_cast<uint16_t>(c);
        encode_[kEuro] = 0x80;
        for (unsigned lead = 0; lead < kLeadCount; ++lead) {
            for (unsigned trail = 0; trail < kTrailCount; ++trail) {
                const char pair[2] = {static_cast<char>(kFirstLead + lead), static_cast<char>(TrailByte(trail))};
                unsigned char utf16[4];
                // A pair that maps outside the BMP or onto ASCII would not survive a round trip: left unmapped.
                if (toUtf16.Convert(pair, 2, reinterpret_cast<char*>(utf16), sizeof utf16) != 2) continue;
                const auto c = static_cast<char16_t>(utf16[0] | utf16[1] << 8);
                if (c < 0x80) continue;
                const auto code = static_cast<uint16_t>((kFirstLead + lead) << 8 | TrailByte(trail));
                decode_[lead * kTrailCount + trail] = c;
                if (encode_[c] == 0) {
                    encode_[c] = code;
                } else {
                    // Two codes for one character: write what iconv itself writes.
                    char gbk[2];
                    if (toGbk.Convert(reinterpret_cast<const char*>(utf16), 2, gbk, sizeof gbk) == 2)
                        encode_[c] = static_cast<uint16_t>(static_cast<unsigned char>(gbk[0]) << 8 |
                                                           static_cast<unsigned char>(gbk[1]));
                }
            }
        }
    }

    // 0 when the pair has no character.
    char16_t Decode(unsigned char lead, int trailIndex) const {
        return decode_[(lead - kFirstLead) * kTrailCount + static_cast<unsigned>(trailIndex)];
    }
    // One byte (< 0x100) or a lead/trail pair; 0 when GBK lacks the character (U+0000 is the caller's).
    uint16_t Encode(char16_t c) const { return encode_[c]; }

private:
    std::array<char16_t, kLeadCount * kTrailCount> decode_{};
    std::array<uint16_t, 0x10000> encode_{};
};

const GbkTables& Tables() {
    static const GbkTables tables;  // thread-safe initialisation; read-only afterwards
    return tables;
}

// Calls emit(code, size) for each character of `text`: size 1 or 2 bytes of `code`, or 0 when GBK lacks
// the character. A surrogate pair is one character. Stops when emit returns false.
template <class Emit>
void ForEachGbkChar(std::u16string_view text, Emit emit) {
    const GbkTables& tables = Tables();
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        uint16_t code = 0;
        int size = 0;
        if (c < 0x80) {
            code = c;
            size = 1;
        } else if (IsHighSurrogate(c)) {
            if (i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
        } else if ((code = tables.Encode(c)) != 0) {
            size = code < 0x100 ? 1 : 2;
        }
        if (!emit(code, size)) return;
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

} // namespace

std::u16string CodePage::GbkToUtf16(std::string_view gbk) {
    const GbkTables& tables = Tables();
    std::u16string out;
    out.reserve(gbk.size());
    for (size_t i = 0; i < gbk.size();) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (b == 0x80) {
            out.push_back(kEuro);
            ++i;
        } else if (!IsLeadByte(b)) {
            out.push_back(u'?');
            ++i;
        } else {
            const int trail = i + 1 < gbk.size() ? TrailIndex(static_cast<unsigned char>(gbk[i + 1])) : -1;
            if (trail < 0) {
                // The byte after a bad lead may start a valid character of its own.
                out.push_back(u'?');
                ++i;
            } else {
                const char16_t c = tables.Decode(b, trail);
                out.push_back(c != 0 ? c : u'?');
                i += 2;
            }
        }
    }
    return out;
}

std::string CodePage::Utf16ToGbk(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    ForEachGbkChar(text, [&](uint16_t code, int size) {
        if (size == 0) {
            out.push_back('?');
        } else {
            if (size == 2) out.push_back(static_cast<char>(code >> 8));
            out.push_back(static_cast<char>(code & 0xFF));
        }
        return true;
    });
    return out;
}

bool CodePage::TryUtf16ToGbk(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size() * 2);
    bool complete = true;
    ForEachGbkChar(text, [&](uint16_t code, int size) {
        if (size == 0) return complete = false;
        if (size == 2) out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
        return true;
    });
    return complete;
}

size_t CodePage::GbkLength(std::u16string_view text) {
    size_t length = 0;
    ForEachGbkChar(text, [&](uint16_t, int size) {
        length += size == 0 ? 1 : static_cast<size_t>(size);
        return true;
    });
    return length;
}

std::u16string CodePage::Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int continuation = 0;
        char32_t cp = 0;
        // Bounds of the first continuation byte; they shut out overlong forms, surrogates and > U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            continuation = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            continuation = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            continuation = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < continuation; ++k, ++j) {
            const auto b = j < utf8.size() ? static_cast<unsigned char>(utf8[j]) : 0;
            if (j >= utf8.size() || b < lo || b > hi) {
                complete = false;
                break;
            }
            cp = cp << 6 | (b & 0x3F);
            lo = 0x80;
            hi = 0xBF;
        }
        // An incomplete sequence is replaced as a whole; the byte that broke it is read again.
        if (complete) AppendUtf16(out, cp); else out.push_back(kReplacement);
        i = j;
    }
    return out;
}

std::string CodePage::Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string CodePage::GbkToUtf8(std::string_view gbk) { return Utf16ToUtf8(GbkToUtf16(gbk)); }

std::string CodePage::Utf8ToGbk(std::string_view utf8) { return Utf16ToGbk(Utf8ToUtf16(utf8)); }

size_t CodePage::NextCharEnd(std::string_view gbk, size_t pos) {
    if (pos >= gbk.size()) return gbk.size();
    if (IsLeadByte(static_cast<unsigned char>(gbk[pos])) && pos + 1 < gbk.size()) return pos + 2;
    return pos + 1;
}

size_t CodePage::CutAtCharBoundary(std::string_view gbk, size_t maxBytes) {
    if (maxBytes >= gbk.size()) return gbk.size();
    // GBK cannot be read backwards (a trail byte may look like a lead), so walk from the start.
    size_t pos = 0;
    for (;;) {
        const size_t next = NextCharEnd(gbk, pos);
        if (next > maxBytes) return pos;
        pos = next;
    }
}

} // namespace orvik
