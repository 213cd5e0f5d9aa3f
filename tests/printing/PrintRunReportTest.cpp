// What the operator reads at the end of a print run: nothing when all went,
// else why it ended, the counts, and each record left out (ten at most).

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "printing/PrintJob.h"

namespace orvik {
namespace {

// The id is ten times the place, so record 4 carries 40 and a text that showed the id where the
// place belongs would not match.
PrintRunReport::Skip Skip(int position, std::u16string number, std::u16string reason) {
    return {position * 10, position, std::move(number), std::move(reason)};
}

TEST(PrintRunReportTest, SaysOnceWhatBecameOfTheRun) {
    std::vector<PrintRunReport::Skip> eleven;
    for (int i = 1; i <= 11; ++i)
        eleven.push_back(Skip(i, {}, u"记录已不存在。"));
    std::u16string elevenLines;
    for (int i = 1; i <= 10; ++i)
        elevenLines += u"\r\n第 " + CodePage::Utf8ToUtf16(std::to_string(i)) + u" 条记录: 记录已不存在。";
    // Sets the two counts and leaves the other members at their defaults; the reports below add
    // what their case needs.
    auto report = [](int records, int printed) {
        PrintRunReport r;
        r.records = records;
        r.printed = printed;
        return r;
    };
    // One of one was printed, so the expected text is just the path of the saved preview, without
    // a line of counts.
    PrintRunReport unseen = report(1, 1);
    unseen.preview = "/p/DATA_TEMP/PRINT_x.pdf";
    unseen.previewShown = false;
    PrintRunReport noPrinter = report(50, 0);
    noPrinter.error = u"找不到打印机: Office-A4";
    // Record 2 has a number and its line starts with it; record 4 has none and goes by its place.
    // The unprinted count is 4 - 2 = 2.
    PrintRunReport skips = report(4, 2);
    skips.skipped = {Skip(2, u"EC1", u"没有选择可用的面单模版。"), Skip(4, {}, u"没有符合条件的记录。")};
    PrintRunReport stopped = report(5, 1);
    stopped.stopped = true;
    // Ten of the eleven skips get a line; the closing line counts the remaining 11 - 10 = 1.
    PrintRunReport many = report(11, 0);
    many.skipped = eleven;
    struct Case {
        const char* what;
        PrintRunReport report;
        std::u16string text;
    };
    const Case cases[] = {
        {"all printed", report(3, 3), u""},
        {"nothing asked for", report(0, 0), u""},
        {"a preview no viewer took", unseen, u"打印预览已保存到: /p/DATA_TEMP/PRINT_x.pdf"},
        {"the printer is unknown", noPrinter, u"找不到打印机: Office-A4\r\n已打印 0 条，未打印 50 条。"},
        {"skips by number or by place", skips,
         u"已打印 2 条，未打印 2 条。\r\nEC1: 没有选择可用的面单模版。\r\n第 4 条记录: 没有符合条件的记录。"},
        {"stopped", stopped, u"打印已停止。\r\n已打印 1 条，未打印 4 条。"},
        {"more skips than are listed", many, u"已打印 0 条，未打印 11 条。" + elevenLines + u"\r\n……另有 1 条未打印。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CodePage::Utf16ToUtf8(PrintRunReportText(c.report)), CodePage::Utf16ToUtf8(c.text));
    }
}

} // namespace
} // namespace orvik
