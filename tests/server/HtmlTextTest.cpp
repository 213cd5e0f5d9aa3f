/*
 * Checks the steps that turn a fetched web page into plain text: entity decoding, the reading of
 * table cells, conversion to GBK and simple replacing. Cells are read one after another, each
 * search starting where the last one reported its end. Page conversion works in place on the
 * caller's buffer. Most tests are tables of input and expected output, and the entity test takes
 * its list from Python.
 */
#include "server/HtmlText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/CodePage.h"
#include "support/RunCommand.h"

namespace orvik {
namespace {

std::string Gbk(std::u16string_view text) { return CodePage::Utf16ToGbk(text); }

TEST(HtmlTextTest, DecodeHtmlText) {
    // Decoding is a single pass: "&amp;#20013;" becomes the text "&#20013;" and is not decoded
    // again. A numeric reference works without its semicolon, while 9, 65536 and the hexadecimal
    // form stay as written.
    const struct {
        std::string text;
        int codePage;
        std::u16string decoded;
    } cases[] = {
        {"&#20013;&amp;", 936, u"中&"},
        {"&#20013&#9;&#65536;&#x41;", 936, u"中&#9;&#65536;&#x41;"},
        {"&amp;#20013; &amp;amp;", 936, u"&#20013; &amp;"},
        {"&eacute;&Eacute;&apos;&euro;&thetasym;&nbsp;&lt;b&gt;&quot;", 936, u"éÉ'€ϑ\u00A0<b>\""},
        {"&unknown; &amp &;", 936, u"&unknown; &amp &;"},
        {"\xD6\xD0\xCE\xC4&copy;", 936, u"中文©"},
        {"\xE4\xB8\xAD&hellip;", 65001, u"中…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecodeHtmlText(c.text, c.codePage), c.decoded);
    }
}

// Every entity of the HTML 4.01 set, as Python's own table has it.
TEST(HtmlTextTest, EveryHtml401EntityDecodes) {
    std::string listing = test::RunCommand(std::string(ORVIK_PYTHON) +
                                           " -c \"import html.entities as h; "
                                           "[print(n, c) for n, c in sorted(h.name2codepoint.items())]\"");
    std::istringstream in(listing);
    std::string name;
    int code = 0;
    int count = 0;
    // The command prints one name and its code point per line, so the two can be read in pairs.
    while (in >> name >> code) {
        SCOPED_TRACE(name);
        // All these code points lie below 65536, so one UTF-16 unit is enough for each.
        EXPECT_EQ(DecodeHtmlText("&" + name + ";"), std::u16string(1, static_cast<char16_t>(code)));
        ++count;
    }
    // If the command failed, the listing would be empty and the loop would check nothing; the
    // fixed count catches that.
    EXPECT_EQ(count, 252);
}

TEST(HtmlTextTest, NextTableCell) {
    // A cell ends at its closing tag, at the same tag written with a backslash, at the next
    // opening td or at the end of the text. The reported end lies before that tag and not behind
    // it. Inner tags count as a blank, runs of blanks shrink to one, and the GBK wide space A1 A1
    // is trimmed too.
    const struct {
        std::string text;
        std::optional<std::string> cell;
        std::string rest; // where the next search starts
    } cases[] = {
        {"<tr><TD class=\"x\">a&nbsp;b</td><td>2</td>", "a b", "</td><td>2</td>"},
        {"<td>x<br>y<BR/>z</td>", "x y z", "</td>"},
        {"<td><!-- c <b> --><script type=x>var a='<b>';</SCRIPT>v</td>", "v", "</td>"},
        {"<td>  a \t\r\n  b  </td>", "a b", "</td>"},
        {"<td>\xA1\xA1 " + Gbk(u"中") + " </td>", Gbk(u"中"), "</td>"},
        {"<td>&lt;&gt;&quot;&amp;lt;</td>", "<>\"&lt;", "</td>"},
        {"<td>one<td>two</td>", "one", "<td>two</td>"},
        {"<td>a<\\/td>", "a", "<\\/td>"},
        {"<td><b>bold</b>text</td>", "bold text", "</td>"},
        {"<td>to the end", "to the end", ""},
        {"no cell here", std::nullopt, ""},
        {"<td no closing bracket", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t end = 0;
        EXPECT_EQ(NextTableCell(c.text, &end), c.cell);
        // Without a cell there is no agreed end position, so it is left unchecked.
        if (c.cell) {
            EXPECT_EQ(c.text.substr(end), c.rest);
        }
    }
}

TEST(HtmlTextTest, ConvertPageToGbk) {
    // With folding, é becomes e and Ł becomes L. Without it, é stays because GBK has it, and Ł
    // turns into a question mark. The emoji takes two UTF-16 units but gives a single question
    // mark.
    const struct {
        std::string utf8;
        bool fold;
        std::string gbk;
    } cases[] = {
        {"Ha\xC3\xA9 \xC5\x81" "odz \xE4\xB8\xAD", true, "Hae Lodz " + Gbk(u"中")},
        {"Ha\xC3\xA9 \xC5\x81" "odz \xE4\xB8\xAD", false, "Ha" + Gbk(u"é") + " ?odz " + Gbk(u"中")},
        {"smile \xF0\x9F\x98\x80!", true, "smile ?!"},
        {"plain", false, "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string page = c.utf8 + '\x7F'; // a byte past the text that must become the terminator or stay
        // The terminator is written behind the converted text, so the buffer needs one byte more
        // than the text: "plain" has 5 bytes and its NUL lands at index 5, where 0x7F stood.
        std::size_t length = ConvertPageToGbk(page.data(), c.utf8.size(), c.fold);
        EXPECT_EQ(std::string(page.data(), length), c.gbk);
        EXPECT_EQ(page[length], '\0');
    }
}

TEST(HtmlTextTest, ReplaceAndDelete) {
    std::u16string text = u"a-b--c 中-";
    ReplaceAll(text, u"--", u"=");
    EXPECT_EQ(text, u"a-b=c 中-");
    // This overload takes the search text in GBK and the replacement in UTF-16.
    ReplaceAll(text, Gbk(u"中"), u"文字");
    EXPECT_EQ(text, u"a-b=c 文字-");
    DeleteAll(text, u'-');
    EXPECT_EQ(text, u"ab=c 文字");
    DeleteAll(text, u"文字");
    EXPECT_EQ(text, u"ab=c ");
    // An empty search text would match at every position, so it has to leave the text alone.
    ReplaceAll(text, u"", u"x");
    EXPECT_EQ(text, u"ab=c ");
}

} // namespace
} // namespace orvik
