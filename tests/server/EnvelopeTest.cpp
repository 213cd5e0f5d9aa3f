/*
 * Checks how text is made fit for a request and how a reply is taken apart again. On the way out,
 * quotes are doubled, framing bytes are replaced and the envelope is laid out around the data. On
 * the way back, tagged fields are located and cut inside one buffer, numbers are read whatever the
 * process locale is, and result codes become messages. Foreign text is followed both ways, since
 * its leading mark changes during the journey.
 */
#include "server/Envelope.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"
#include "common/FieldEncoding.h"

namespace orvik {
namespace {

TEST(EnvelopeTest, EscapeSqlText) {
    // Pairs of input and expected output. BEL and ACK survive just as the mark in front of BASE64;
    // elsewhere they turn into blanks. The literals are split after \x06 because B, A and c are
    // hex digits and would be drawn into the escape.
    const std::pair<std::string, std::string> cases[] = {
        {"O'Brien", "O''Brien"},
        {"'quoted'", "''quoted''"},
        {"\aBASE64", "\x06" "BASE64"},  // the foreign-text marker travels as ACK
        {"\x06" "BASE64", "\x06" "BASE64"},
        {"", ""},
        {"a\ab\x06" "c", "a b c"},      // framing bytes inside operator text
        {"line1\r\nline2", "line1\r\nline2"},
        {"\xd5\xc5'\xc8\xfd", "\xd5\xc5''\xc8\xfd"},
        {"\x81'", "\x81''"},             // a quote after a lone lead byte still doubles
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EscapeSqlText(in), out) << in;
}

TEST(EnvelopeTest, EscapeQueryTextAndPlainFields) {
    EXPECT_EQ(EscapeQueryText(u"  O'Neil "), u"O''Neil");
    // The ideographic space U+3000 and the tab are trimmed like blanks, while the line break
    // inside the text turns into one blank.
    EXPECT_EQ(EscapeQueryText(u"\u3000a\nb\t"), u"a b");
    // Nothing is trimmed here: the BEL at the end becomes a blank that stays.
    EXPECT_EQ(PlainFieldText("日本\n东京\a"), "日本 东京 ");
}

// The foreign-text form keeps its meaning inside a statement: the leading
// BEL goes as ACK, and both marks decode.
TEST(EnvelopeTest, ForeignTextTravelsAsAckAndComesBack) {
    std::u16string korean = u"김철수";
    std::string stored = EncodeFieldText(korean, 64);
    ASSERT_EQ(stored[0], '\a');
    std::string inStatement = EscapeSqlText(stored);
    EXPECT_EQ(inStatement[0], '\x06');
    EXPECT_EQ(DecodeFieldText(inStatement), korean);
    // Decoding must also cope with a "+ " after the mark and a line break within the encoded text.
    EXPECT_EQ(DecodeFieldText("\x06+ " + stored.substr(1, 4) + "\r\n" + stored.substr(5)), korean);
}

TEST(EnvelopeTest, TaggedRecordsAreLocatedBeforeAnyIsCut) {
    // A cut writes a terminator into the shared buffer, and a search made afterwards would end
    // there. Cutting the name first would hide RID and WEIGHT behind it. Both orders of locating
    // are tried, each on a fresh copy.
    for (bool textFirst : {false, true}) {
        std::string reply = "\a<RNAME>张三</RNAME>\a\a<RID>12</RID>\a\a<WEIGHT>1.5</WEIGHT>\a";
        std::vector<char> buf(reply.begin(), reply.end());
        buf.push_back('\0');
        char* name = nullptr;
        int rid = 0;
        if (textFirst) {
            name = TagText(buf.data(), "\a<RNAME>");
            rid = TagInt(buf.data(), "\a<RID>");
        } else {
            rid = TagInt(buf.data(), "\a<RID>");
            name = TagText(buf.data(), "\a<RNAME>");
        }
        double weight = TagReal(buf.data(), "\a<WEIGHT>");
        char* missing = TagText(buf.data(), "\a<MEMO>");
        CutTagText(name, "</RNAME>\a");
        // A tag that was not found gives null, and cutting null has to give null again, so callers
        // need no check between the two steps.
        EXPECT_EQ(CutTagText(missing, "</MEMO>\a"), nullptr);
        EXPECT_EQ(rid, 12);
        EXPECT_EQ(weight, 1.5);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "张三");
    }
    // A tag that is absent reads as 0, so the result alone does not tell it from a real 0.
    EXPECT_EQ(TagInt("\a<RID>x", "\a<IID>"), 0);
}

TEST(EnvelopeTest, NumbersIgnoreTheProcessLocale) {
    // A decimal-comma locale must not change what is written or read.
    const char* locale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    ASSERT_NE(locale, nullptr) << "scripts/setup installs the de_DE.UTF-8 locale";
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%.1f", 1.5);
    ASSERT_STREQ(formatted, "1,5"); // the locale is really in force
    EXPECT_EQ(LeadingReal("12.345"), 12.345);
    EXPECT_EQ(LeadingReal("  -0.5\n"), -0.5);
    // Reading stops at the comma even where the locale uses it as the decimal sign.
    EXPECT_EQ(LeadingInt("1234,5"), 1234);
    EXPECT_EQ(GramsFromKilograms(1.2345), 1234);
    // The locale belongs to the whole process, so it goes back to the startup value "C" for the
    // tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(EnvelopeTest, GramsAndServerResults) {
    // 1.2345 kg is 1234.5 g, and the half gram is not rounded up.
    EXPECT_EQ(GramsFromKilograms(1.2345), 1234);
    EXPECT_EQ(GramsFromKilograms(0.0004), 0);
    EXPECT_EQ(GramsFromKilograms(0.5), 500);
    // 1e13 grams do not fit a 32-bit integer; the answer is no value rather than a wrapped number.
    EXPECT_EQ(GramsFromKilograms(1e10), std::nullopt);
    EXPECT_EQ(ServerResultText(0), u"没有查询结果。");
    EXPECT_EQ(ServerResultText(-15), u"未登入或工作期错误。");
    EXPECT_EQ(ServerResultText(-108), u"查询命令错误。");
    EXPECT_EQ(ServerResultText(-1000), u"没有可用的查询命令。");
    // Codes without a text of their own, such as -14 next to the known -15, share the general
    // message.
    EXPECT_EQ(ServerResultText(-14), u"未知错误，查询失败。");
}

TEST(EnvelopeTest, EnvelopeLayout) {
    LoginState login;
    login.account = "demo01";
    login.workPeriod = 678;
    login.localeId = 2052;
    // The numbers go in order to WER, OP, ID and NUMBER, while account, locale and work period
    // come from the login. The BEL before the closing DATA tag is added by Envelope, not by the
    // caller.
    EXPECT_EQ(Envelope(login, 2, 11, 345, 1, ".."),
              "<WER>2</WER><WCID>halbo</WCID><AC>demo01</AC><OP>11</OP><ID>345</ID><NUMBER>1</NUMBER>"
              "<LCID>2052</LCID><RAND>678</RAND><DATA>..\a</DATA>\n");
}

} // namespace
} // namespace orvik
