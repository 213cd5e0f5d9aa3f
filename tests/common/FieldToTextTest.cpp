/*
 * Checks how text from a form becomes the bytes of a record field: trimmed, converted to GBK,
 * measured in bytes against a minimum and maximum, then stored zero padded or refused with one
 * message. Mode Off folds accented letters and writes "?" for what GBK lacks, while On writes
 * numeric references instead. A table drives the main test, with RecordingPrompt collecting the
 * messages; later tests take the conversion, the folding and the line breaks on their own.
 * DecodeReferences is an independent reader that shows whether the references give the same text
 * back.
 */
#include "common/FieldToText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Prompt.h"

namespace orvik {
namespace {

// Fills a field before the call. No expected text contains it and it is not NUL, so both a stray
// write and missing zero padding show up.
constexpr char kUntouched = 'Z';

// The whole entry is compared, so a change of title, icon or buttons fails the tests as a changed
// text does.
RecordingPrompt::Entry ErrorMessage(std::u16string text) {
    return {std::move(text), u"数据错误", PromptIcon::Error, PromptButtons::Ok, PromptAnswer::Ok};
}

std::u16string Repeat(std::u16string_view unit, size_t count) {
    std::u16string out;
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

std::string RepeatBytes(std::string_view unit, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// Reads a field the way the HTML text decoder does: GBK to UTF-16, then each "&#" with decimal digits whose
// value is 10 to 65535 becomes that UTF-16 unit, with the ";" after the digits consumed when present.
std::u16string DecodeReferences(std::string_view gbk) {
    const std::u16string wide = CodePage::GbkToUtf16(gbk);
    std::u16string out;
    for (size_t i = 0; i < wide.size();) {
        // May lie past the end for the last unit; the loop condition and the clamping of compare()
        // cover that.
        size_t j = i + 2;
        unsigned long value = 0;
        // The bound on value ends a long run of digits before it can overflow: the largest result
        // is 65535 * 10 + 9. Such a run is then no reference, and its "&" is copied as it stands.
        while (j < wide.size() && wide[j] >= u'0' && wide[j] <= u'9' && value <= 65535)
            value = value * 10 + (wide[j++] - u'0');
        if (wide.compare(i, 2, u"&#") == 0 && j > i + 2 && value >= 10 && value <= 65535) {
            out.push_back(static_cast<char16_t>(value));
            // For "&#8364;5" the digits end at j = 6 on the ";", so reading goes on at 7 with the
            // "5".
            i = j < wide.size() && wide[j] == u';' ? j + 1 : j;
        } else {
            out.push_back(wide[i++]);
        }
    }
    return out;
}

struct Case {
    const char* what;
    std::u16string form;
    ReferenceMode mode;
    // Both limits count GBK bytes, not characters. The maximum also sets the size of the field in
    // the table test.
    int minimum;
    int maximum;
    std::u16string_view field;
    // The form text after the call, expected for refused input too, since trimming comes before
    // the checks.
    std::u16string trimmed;
    std::optional<std::string> stored;  // empty: refused with `message`
    std::u16string message;
};

const ReferenceMode Off = ReferenceMode::Off;
const ReferenceMode On = ReferenceMode::On;

TEST(FieldToTextTest, ConvertsChecksAndReports) {
    // Two bytes each: one fails a minimum of 3, fifteen fill a maximum of 30, and sixteen make 32
    // and are refused.
    const std::u16string yun = u"运";  // GBK D4 CB
    // The last three rows probe the limit of the reference conversion. 1016 plain bytes pass, and
    // so do 1015 followed by the seven bytes of "&#8364;" (1022 in all), but 1017 plain bytes are
    // refused although the maximum is 2000, and the message still names 2000.
    const Case cases[] = {
        {"Mueller folded, form trimmed", u"  Müller ", Off, 1, 30, u"姓名", u"Müller", "Muller", {}},
        {"empty under minimum 1", u"", Off, 1, 30, u"姓名", u"", {}, u"[姓名]不得短于 1 字符。"},
        {"blanks only are trimmed away", u" \t\u3000\r\n ", Off, 1, 30, u"姓名", u"", {}, u"[姓名]不得短于 1 字符。"},
        {"empty with minimum 0", u"  ", Off, 0, 30, u"备注", u"", "", {}},
        {"inner blanks stay", u"\u3000 a  b\t\r\n", Off, 0, 30, u"备注", u"a  b", "a  b", {}},
        {"31 ASCII over 30", std::u16string(31, u'x'), Off, 1, 30, u"地址", std::u16string(31, u'x'), {},
         u"[地址]长度不得超过 30 字符。"},
        {"30 ASCII fit 30", std::u16string(30, u'x'), Off, 1, 30, u"地址", std::u16string(30, u'x'),
         std::string(30, 'x'), {}},
        {"16 Chinese over 30", Repeat(yun, 16), Off, 1, 30, u"地址", Repeat(yun, 16), {},
         u"[地址]长度不得超过 30 字符。"},
        {"15 Chinese fit 30", Repeat(yun, 15), Off, 1, 30, u"地址", Repeat(yun, 15), RepeatBytes("\xD4\xCB", 15), {}},
        {"minimum counts bytes", u"运", Off, 3, 30, u"城市", u"运", {}, u"[城市]不得短于 3 字符。"},
        {"references kept GBK", u"Café 東京", On, 1, 30, u"地点", u"Café 東京",
         "Caf\xA8\xA6 \x96\x7C\xBE\xA9", {}},
        {"folding then GBK", u"Café 東京", Off, 1, 30, u"地点", u"Café 東京", "Cafe \x96\x7C\xBE\xA9", {}},
        {"euro single byte", u"€5", Off, 1, 30, u"信息", u"€5", "\x80" "5", {}},
        {"euro as reference", u"€5", On, 1, 30, u"信息", u"€5", "&#8364;5", {}},
        {"lacking GBK is ?", u"한 Øre", Off, 1, 30, u"信息", u"한 Øre", "? ?re", {}},
        {"lacking GBK referenced", u"한 Øre", On, 1, 30, u"信息", u"한 Øre", "&#54620; &#216;re", {}},
        {"not folded in references", u"ü", On, 1, 30, u"信息", u"ü", "\xA8\xB9", {}},
        {"outside BMP is one ?", u"a😀b", Off, 1, 30, u"信息", u"a😀b", "a?b", {}},
        {"outside BMP per unit", u"a😀b", On, 1, 30, u"信息", u"a😀b", "a&#55357;&#56832;b", {}},
        {"lone surrogate", std::u16string(u"a\xD800"), On, 1, 30, u"信息", std::u16string(u"a\xD800"),
         "a&#55296;", {}},
        {"BEL ACK replaced, line ends kept", u"A\aB\x06" u"C\r\nD\tE", Off, 1, 30, u"信息",
         u"A\aB\x06" u"C\r\nD\tE", "A?B?C\r\nD\tE", {}},
        {"BEL ACK replaced in references", u"A\aB\x06" u"C\r\nD", On, 1, 30, u"信息", u"A\aB\x06" u"C\r\nD",
         "A?B?C\r\nD", {}},
        {"NUL replaced", std::u16string(u"A\0B", 3), Off, 1, 30, u"信息", std::u16string(u"A\0B", 3), "A?B", {}},
        {"long plain text not cut", std::u16string(5000, u'x'), Off, 1, 6000, u"备注", std::u16string(5000, u'x'),
         std::string(5000, 'x'), {}},
        {"1016 bytes fill the reference buffer", std::u16string(1016, u'x'), On, 1, 2000, u"信息",
         std::u16string(1016, u'x'), std::string(1016, 'x'), {}},
        {"a reference after 1015 bytes", std::u16string(1015, u'x') + u"€", On, 1, 2000, u"信息",
         std::u16string(1015, u'x') + u"€", std::string(1015, 'x') + "&#8364;", {}},
        {"cut by the reference buffer", std::u16string(1017, u'x'), On, 1, 2000, u"信息",
         std::u16string(1017, u'x'), {}, u"[信息]长度不得超过 2000 字符。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPrompt prompt;
        // A copy, because FieldToText trims its argument in place and the table is const.
        std::u16string form = c.form;
        // One byte more than the maximum leaves room for the terminator, so here the stated
        // maximum is the limit and not the field size.
        std::vector<char> field(static_cast<size_t>(c.maximum) + 1, kUntouched);
        const std::string expected = c.stored.value_or("");

        const bool ok = FieldToText(form, field, c.minimum, c.maximum, c.field, c.mode, prompt);

        EXPECT_EQ(form, c.trimmed);
        if (c.stored) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(prompt.Entries().empty());
            EXPECT_EQ(std::string(field.data(), expected.size()), expected);
            // Everything behind the text must be zero, not just the first byte after it.
            EXPECT_EQ(std::count(field.begin() + static_cast<long>(expected.size()), field.end(), '\0'),
                      static_cast<long>(field.size() - expected.size()));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(prompt.Entries(), std::vector{ErrorMessage(c.message)});
            // A refusal leaves the field as it was, without a partial text.
            EXPECT_EQ(std::count(field.begin(), field.end(), kUntouched), static_cast<long>(field.size()));
        }
    }
}

TEST(FieldToTextTest, FixedFieldIsZeroPaddedAndBoundsTheMaximum) {
    RecordingPrompt prompt;
    char field[11];
    std::memset(field, kUntouched, sizeof field);

    // A maximum larger than the field: the field's 10 bytes and terminator win.
    std::u16string tooLong(11, u'y');
    EXPECT_FALSE(FieldToText(tooLong, field, 1, 30, u"电话", ReferenceMode::Off, prompt));
    EXPECT_EQ(prompt.Entries(), std::vector{ErrorMessage(u"[电话]长度不得超过 10 字符。")});
    EXPECT_EQ(std::string(field, sizeof field), std::string(sizeof field, kUntouched));

    std::u16string ten(10, u'y');
    EXPECT_TRUE(FieldToText(ten, field, 1, 30, u"电话", ReferenceMode::Off, prompt));
    // The '\0' is appended as a char; as a string literal it would add nothing and the comparison
    // would be one byte short.
    EXPECT_EQ(std::string(field, sizeof field), std::string(10, 'y') + '\0');

    // A shorter text leaves nothing of the earlier one behind its terminator.
    std::u16string shorter = u" 12 ";
    EXPECT_TRUE(FieldToText(shorter, field, 1, 30, u"电话", ReferenceMode::Off, prompt));
    EXPECT_EQ(std::string(field, sizeof field), std::string("12") + std::string(9, '\0'));
    // The one entry is the refusal above; the two successful calls added none.
    EXPECT_EQ(prompt.Entries().size(), 1u);
}

TEST(FieldToTextTest, ReferencesReadBackThroughTheHtmlDecoderRule) {
    // "€100" puts digits right behind a reference, which only the ";" keeps apart from them. The
    // pairs and the lone surrogate go through unit by unit. No text contains "&#" itself, as that
    // could read back as something else.
    const std::u16string texts[] = {
        u"Café 東京", u"a😀b𠀀", u"€100 ¢", u"한국어 Øre", u"Łódź ‰ ™", u"x\xDC00y",
    };
    for (const std::u16string& text : texts) {
        const std::optional<std::string> bytes = ConvertFieldText(text, ReferenceMode::On);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(DecodeReferences(*bytes), text) << CodePage::Utf16ToUtf8(text);
    }
}

TEST(FieldToTextTest, FoldsExactlyTheAccentedLetters) {
    // Each letter folds to exactly one letter, also Æ, Œ, ß and Þ, so folding never changes the
    // length. The sets are not symmetric: ø folds but Ø does not, hence "?re" for "Øre" in the
    // table above.
    const std::map<char16_t, std::u16string_view> folds = {
        {u'A', u"ÀÁÂÃÄÅÆĄ"}, {u'C', u"ÇĆ"}, {u'E', u"ÈÉÊËĘŒ"}, {u'I', u"ÌÍÎÏ"}, {u'D', u"Ð"},
        {u'N', u"ÑŃ"}, {u'O', u"ÒÓÔÕÖ"}, {u'U', u"ÙÚÛÜ"}, {u'Y', u"ÝŸ"}, {u'P', u"Þ"}, {u'B', u"ß"},
        {u'a', u"àáâãäåæāąǎɑ"}, {u'c', u"çć"}, {u'e', u"èéêëēęěœ"}, {u'i', u"ìíîïīǐ"}, {u'd', u"ð"},
        {u'n', u"ñńňǹ"}, {u'o', u"òóôõöøōőǒ"}, {u'u', u"ùúûüūǔǖǘǚǜ"}, {u'y', u"ýÿ"}, {u'p', u"þ"},
        {u'L', u"Ł"}, {u'l', u"ł"}, {u'S', u"ŚŠ"}, {u's', u"śš"}, {u'Z', u"ŹŻ"}, {u'z', u"ż"},
        {u'f', u"ƒ"}, {u'g', u"ɡ"},
    };
    std::map<char16_t, char16_t> expected;
    for (const auto& [letter, accented] : folds)
        for (char16_t c : accented) expected[c] = letter;
    // A character listed twice would collapse into one map entry, and the count would fall short.
    ASSERT_EQ(expected.size(), 101u);

    int folded = 0;
    // The counter is wider than char16_t, which would wrap to 0 after 0xFFFF and never end the
    // loop.
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const auto c = static_cast<char16_t>(u);
        const auto it = expected.find(c);
        // Units outside the map must come back unchanged, so an extra fold fails as surely as a
        // missing one. ASSERT stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(FoldAccentedLetter(c), it == expected.end() ? c : it->second) << std::hex << u;
        folded += it != expected.end();
    }
    EXPECT_EQ(folded, 101);
}

TEST(FieldToTextTest, LineBreaksAreCrLfInRecordsAndLfInEditors) {
    const struct {
        std::u16string_view editor, record, shownAgain;
    } cases[] = {
        {u"a\nb", u"a\r\nb", u"a\nb"},
        {u"a\r\nb", u"a\r\nb", u"a\nb"},    // already CR LF: not doubled
        {u"a\rb", u"a\r\nb", u"a\nb"},       // a lone CR is a break too
        {u"\n\n", u"\r\n\r\n", u"\n\n"},
        {u"a\r\n\nb", u"a\r\n\r\nb", u"a\n\nb"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToRecordLineBreaks(c.editor), c.record);
        // Starts from the expected record and not from the result above, so each direction is
        // checked on its own. The way back is not an exact inverse: "a\rb" in the editor returns
        // as "a\nb".
        EXPECT_EQ(ToEditorLineBreaks(c.record), c.shownAgain);
    }
    // Records stored with bare LF before still show as lines.
    EXPECT_EQ(ToEditorLineBreaks(u"a\nb"), u"a\nb");
}

} // namespace
} // namespace orvik
