/*
 * Checks the conversions between GBK, UTF-16 and UTF-8, and the helpers that find character
 * boundaries in GBK bytes. Tables of literal pairs fix the expected results for text that converts
 * both ways, for characters the target lacks and for malformed input. A sweep over the double-byte
 * range then compares the GBK mapping with the system's iconv tool. The round-trip table is shared
 * by the first test and the threaded one, which repeats its conversions from several threads at
 * once.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace orvik {
namespace {

// Which side is the input depends on the table: round trips use both, the missing-character table
// goes from text to gbk, and the malformed table from gbk to text.
struct GbkCase {
    const char* name;
    std::u16string text;
    std::string gbk;
};

const std::vector<GbkCase>& RoundTrips() {
    // Built on first use, which C++ makes thread-safe, and only read afterwards, so the threaded
    // test can share it. The embedded NUL needs an explicit length of 3, or the string would end
    // after "a". "\x80" "5" is split because a hex escape would otherwise take the 5 as a further
    // digit. In AsciiRangeTrailBytes the second bytes 40 and 5D are also '@' and ']', which must
    // not be read as characters of their own.
    static const std::vector<GbkCase> cases = {
        {"Empty", u"", ""},
        {"Ascii", u"Orvik 123 ~!?", "Orvik 123 ~!?"},
        {"EmbeddedNul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"Name", u"张三", "\xD5\xC5\xC8\xFD"},
        {"Company", u"澜川速运", "\xC0\xBD\xB4\xA8\xCB\xD9\xD4\xCB"},
        {"Euro", u"€", "\x80"},
        {"Mixed", u"运单 No.12 €5", "\xD4\xCB\xB5\xA5 No.12 \x80" "5"},
        {"AsciiRangeTrailBytes", u"丂癩", "\x81\x40\xB0\x5D"},
        {"Punctuation", u"·—", "\xA1\xA4\xA1\xAA"},
        {"HighestCodes", u"齄\uFA29", "\xF7\xFE\xFE\x4F"},
    };
    return cases;
}

TEST(CodePageTest, RoundTripsBetweenUtf16AndGbk) {
    for (const GbkCase& c : RoundTrips()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePage::Utf16ToGbk(c.text), c.gbk);
        EXPECT_EQ(CodePage::GbkToUtf16(c.gbk), c.text);
        // The old content must be replaced, not appended to; the Empty case also shows that it is
        // cleared.
        std::string out = "stale";
        EXPECT_TRUE(CodePage::TryUtf16ToGbk(c.text, out));
        EXPECT_EQ(out, c.gbk);
        EXPECT_EQ(CodePage::GbkLength(c.text), c.gbk.size());
        // The UTF-8 made from UTF-16 is the reference, so the direct GBK and UTF-8 conversions
        // must agree with the route through UTF-16.
        const std::string utf8 = CodePage::Utf16ToUtf8(c.text);
        EXPECT_EQ(CodePage::GbkToUtf8(c.gbk), utf8);
        EXPECT_EQ(CodePage::Utf8ToGbk(utf8), c.gbk);
    }
}

TEST(CodePageTest, CharactersGbkLacksBecomeOneQuestionMarkEach) {
    // Lone surrogates are given as char16_t lists because a string literal cannot spell them. Each
    // costs one question mark and leaves its neighbour intact, while a proper pair counts as one
    // character and also gives just one.
    const std::vector<GbkCase> cases = {
        {"Hangul", u"a한b", "a?b"},
        {"Yen", u"¥5", "?5"},
        {"AstralPairIsOneCharacter", u"a😀b", "a?b"},
        {"TwoAstrals", u"😀𠀀", "??"},
        {"LoneHighSurrogate", {u'x', char16_t(0xD800), u'y'}, "x?y"},
        {"LoneHighSurrogateAtEnd", {u'张', char16_t(0xD83D)}, "\xD5\xC5?"},
        {"LoneLowSurrogate", {char16_t(0xDE00), u'z'}, "?z"},
        {"MissingAmongChinese", u"张한三", "\xD5\xC5?\xC8\xFD"},
    };
    for (const GbkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePage::Utf16ToGbk(c.text), c.gbk);
        // The length includes the substitutes: 张한三 takes 2 + 1 + 2 = 5 bytes.
        EXPECT_EQ(CodePage::GbkLength(c.text), c.gbk.size());
        std::string out;
        EXPECT_FALSE(CodePage::TryUtf16ToGbk(c.text, out));
    }
}

TEST(CodePageTest, MalformedGbkDecodesToQuestionMarks) {
    // How many bytes a question mark stands for depends on the second byte. D5 20 has no valid
    // trail, so only D5 is consumed and the space survives. A1 41 has a trail in range but no
    // character, so both bytes go and no "A" appears.
    const std::vector<GbkCase> cases = {
        {"LoneLeadAtEnd", u"a?", "a\xD5"},
        {"LeadBeforeSpaceKeepsSpace", u"? x", "\xD5\x20x"},
        {"LeadBeforeDelete", u"?\x7F", "\xD5\x7F"},
        {"LeadBeforeFourByteDigit", u"?0", "\x81\x30"},
        {"FF", u"a?b", "a\xFF" "b"},
        {"LeadBeforeFF", u"??", "\xD5\xFF"},
        {"UnmappedPairConsumesBoth", u"?A", "\xA2\xE3" "A"},
        {"UnmappedAsciiTrailNotReadAsAscii", u"?", "\xA1\x41"},
        {"PrivateUseArea", u"?", "\xAA\xA1"},
    };
    for (const GbkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePage::GbkToUtf16(c.gbk), c.text);
    }
}

TEST(CodePageTest, Utf8AndUtf16) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // The values sit at the edges of each encoded length: U+0080 and U+07FF for two bytes, U+E000
    // just past the surrogates, U+FFFF, and U+10FFFF at the top.
    const std::vector<Case> roundTrips = {
        {"Ascii", "abc", u"abc"},
        {"TwoBytes", "\xC2\x80\xDF\xBF", {char16_t(0x80), char16_t(0x7FF)}},
        {"ThreeBytes", "\xE5\xBC\xA0\xEE\x80\x80\xEF\xBF\xBF", {u'张', char16_t(0xE000), char16_t(0xFFFF)}},
        {"Astral", "\xF0\x9F\x98\x80", {char16_t(0xD83D), char16_t(0xDE00)}},
        {"HighestCodePoint", "\xF4\x8F\xBF\xBF", {char16_t(0xDBFF), char16_t(0xDFFF)}},
    };
    for (const Case& c : roundTrips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePage::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(CodePage::Utf16ToUtf8(c.utf16), c.utf8);
    }

    const std::u16string r(1, char16_t(0xFFFD));
    // A sequence that starts correctly but is cut short gives a single U+FFFD, as F0 9F 98 does.
    // Where the second byte is already impossible, each byte gets its own: ED A0 80 gives three.
    const std::vector<Case> invalidUtf8 = {
        {"StrayContinuation", "a\x80" "b", u"a" + r + u"b"},
        {"OverlongTwoBytes", "\xC0\xAF", r + r},
        {"OverlongThreeBytes", "\xE0\x80\x80", r + r + r},
        {"EncodedSurrogate", "\xED\xA0\x80", r + r + r},
        {"AboveUnicode", "\xF4\x90\x80\x80", r + r + r + r},
        {"NeverValidByte", "\xF5\x80", r + r},
        {"TruncatedAtEnd", "\xF0\x9F\x98", r},
        {"TruncatedBeforeAscii", "\xE2\x82" "A", r + u"A"},
        {"TruncatedBeforeValid", "\xE2\x82\xE2\x82\xAC", r + u"€"},
    };
    for (const Case& c : invalidUtf8) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePage::Utf8ToUtf16(c.utf8), c.utf16);
    }

    // Here UTF-16 is the input, and EF BF BD is U+FFFD in UTF-8. In HighBeforePair the first D83D
    // is replaced alone, and the second still pairs with DE00.
    const std::vector<Case> loneSurrogates = {
        {"High", "\xEF\xBF\xBD", {char16_t(0xD800)}},
        {"LowThenAscii", "\xEF\xBF\xBD" "a", {char16_t(0xDC00), u'a'}},
        {"HighBeforePair", "\xEF\xBF\xBD\xF0\x9F\x98\x80", {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}},
    };
    for (const Case& c : loneSurrogates) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePage::Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(CodePageTest, ByteHelpers) {
    // Lead bytes run from 81 to FE; 80 is outside because it is the euro sign, complete in one
    // byte.
    EXPECT_FALSE(CodePage::IsLeadByte(0x40));
    EXPECT_FALSE(CodePage::IsLeadByte(0x80));
    EXPECT_TRUE(CodePage::IsLeadByte(0x81));
    EXPECT_TRUE(CodePage::IsLeadByte(0xFE));
    EXPECT_FALSE(CodePage::IsLeadByte(0xFF));

    struct NextCase {
        std::string gbk;
        size_t pos, end;
    };
    // A lead byte takes the following byte whatever it is, so D5 20 ends at 2 although the decoder
    // would keep that space. The end is held to the string's size, both for a lead in last place
    // and for a position past the end.
    const std::vector<NextCase> next = {
        {"\xD5\xC5" "a", 0, 2}, {"\xD5\xC5" "a", 2, 3}, {"\xD5", 0, 1},
        {"\xD5\x20", 0, 2},     {"\x80\x40", 0, 1},     {"ab", 5, 2},
    };
    for (const NextCase& c : next) EXPECT_EQ(CodePage::NextCharEnd(c.gbk, c.pos), c.end) << c.pos;

    struct CutCase {
        std::string gbk;
        size_t maxBytes, length;
    };
    // "张三" = D5 C5 C8 FD: the trail C5 looks like a lead byte, so only a walk from the start finds the cut.
    const std::vector<CutCase> cuts = {
        {"\xD5\xC5\xC8\xFD", 0, 0}, {"\xD5\xC5\xC8\xFD", 1, 0}, {"\xD5\xC5\xC8\xFD", 2, 2},
        {"\xD5\xC5\xC8\xFD", 3, 2}, {"\xD5\xC5\xC8\xFD", 4, 4}, {"\xD5\xC5\xC8\xFD", 9, 4},
        {"a\xD5\xC5", 2, 1},        {"\x81\x40" "b", 1, 0},     {"ab\xD5", 2, 2},
        {"ab\xD5", 3, 3},
    };
    // A lone lead byte at the end counts as a whole character: "ab\xD5" may be kept to 3 bytes,
    // but 81 40 limited to 1 byte is cut to 0.
    for (const CutCase& c : cuts) EXPECT_EQ(CodePage::CutAtCharBoundary(c.gbk, c.maxBytes), c.length) << c.maxBytes;

    // On longer mixed text every cut is the longest prefix that decodes without a broken character.
    const std::string text = CodePage::Utf16ToGbk(u"a澜川1速运€张 三");
    for (size_t max = 0; max <= text.size(); ++max) {
        const size_t cut = CodePage::CutAtCharBoundary(text, max);
        ASSERT_LE(cut, max);
        const std::u16string prefix = CodePage::GbkToUtf16(text.substr(0, cut));
        // The text itself holds no question mark, so one in the decoded prefix can only come from
        // a split character.
        EXPECT_EQ(prefix.find(u'?'), std::u16string::npos) << max;
        // A cut below the limit is right only if the next character would not fit: with max 2 the
        // cut is 1, since 澜 ends at 3.
        EXPECT_TRUE(cut == max || CodePage::NextCharEnd(text, cut) > max) << max;
    }
}

// The whole double-byte table, compared in both directions with the iconv command-line tool.
TEST(CodePageTest, AgreesWithIconvTool) {
    std::string gbk;
    std::u16string utf16;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string decoded = CodePage::GbkToUtf16(pair);
            // One unit for each pair keeps the two strings in step, pair by pair.
            ASSERT_EQ(decoded.size(), 1u);
            // Pairs without a character are left out, as iconv stops with an error on input it
            // cannot convert.
            if (decoded == u"?") continue;
            gbk += pair;
            utf16 += decoded;
        }
    }
    // Guards against an empty comparison: a decoder answering "?" to everything would otherwise
    // pass.
    ASSERT_GT(utf16.size(), 21000u);

    // The process id keeps test processes running at the same time out of each other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("orvik-codepage-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [](const std::filesystem::path& path, const void* data, size_t size) {
        // The temporary stream closes at the end of the statement, so the data is on file before
        // iconv opens it.
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    };
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    write(folder / "gbk", gbk.data(), gbk.size());
    std::string utf16le;
    // Low byte first and no byte order mark, to match the UTF-16LE named in the commands: U+5F20
    // becomes 20 5F.
    for (char16_t c : utf16) {
        utf16le.push_back(static_cast<char>(c & 0xFF));
        utf16le.push_back(static_cast<char>(c >> 8));
    }
    write(folder / "utf16", utf16le.data(), utf16le.size());
    const std::string f = folder.string();
    const int decodeStatus = std::system(("iconv -f GBK -t UTF-16LE '" + f + "/gbk' > '" + f + "/gbk.out'").c_str());
    const int encodeStatus = std::system(("iconv -f UTF-16LE -t GBK '" + f + "/utf16' > '" + f + "/utf16.out'").c_str());
    const std::string decodedByTool = read(folder / "gbk.out");
    const std::string encodedByTool = read(folder / "utf16.out");
    // Both outputs are already in memory, and removing the folder before the skip and the checks
    // means it goes whatever they decide.
    std::filesystem::remove_all(folder);
    // The shell exits with 127 when it cannot find a command; other failures go on to the status
    // checks.
    if (WIFEXITED(decodeStatus) && WEXITSTATUS(decodeStatus) == 127) GTEST_SKIP() << "no iconv tool";
    EXPECT_EQ(decodeStatus, 0);
    EXPECT_EQ(encodeStatus, 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing tens of thousands of bytes.
    EXPECT_TRUE(decodedByTool == utf16le) << "decode differs from iconv";
    EXPECT_TRUE(encodedByTool == gbk) << "encode differs from iconv";
    EXPECT_EQ(CodePage::Utf16ToGbk(utf16), gbk);
}

TEST(CodePageTest, ConvertsFromManyThreadsAtOnce) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong] {
            for (int round = 0; round < 300; ++round) {
                for (const GbkCase& c : RoundTrips()) {
                    // Workers only count mismatches in the atomic; the verdict is given on the
                    // main thread after the joins.
                    if (CodePage::Utf16ToGbk(c.text) != c.gbk || CodePage::GbkToUtf16(c.gbk) != c.text) ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace orvik
