// The conditions read by the stand-in server's own parser (an independent
// reader of the tails): hostile operator text in any field stays one value
// of its own condition and never adds one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "queries/QueryConditions.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// What the parser tool printed: the first line is the condition, each line after it the value of
// one parameter. ok only says that the tool exited with status 0; when it is false, the assertions
// print where to show what came out instead.
struct Parsed {
    bool ok = false;
    std::string where;
    std::vector<std::string> params; // UTF-8
};

// The tail travels as GBK bytes in a binary file, so neither the shell nor a line end conversion
// can change a byte of it. table, join and the paths do go on the command line and must be plain
// words without a quote.
Parsed ParseTail(const std::string& gbkTail, const char* table, const char* join) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "tail.txt";
    std::ofstream(file, std::ios::binary) << gbkTail;
    const std::string devserver = std::filesystem::path(ORVIK_DEVSERVER).parent_path().string();
    int status = 0;
    const std::string out = test::RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS +
                                                 "/query_tail.py '" + devserver + "' " + table + " " + join + " '" +
                                                 file.string() + "'",
                                             &status);
    Parsed parsed;
    parsed.ok = status == 0;
    std::istringstream lines(out);
    std::getline(lines, parsed.where);
    for (std::string line; std::getline(lines, line);)
        parsed.params.push_back(line);
    return parsed;
}

// The search moves on by one character after each hit; "a AND b AND c" gives 2 for the word with
// its spaces.
std::size_t Count(const std::string& text, std::string_view word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

const char* const kHostile[] = {
    "x' OR '1'='1",
    "'; DELETE FROM client_rec --",
    "a'') OR 1=1 /*",
    "\xe7\x8e\x8b'\xe4\xba\x94",   // 王'五
    "\xe8\xa1\xa8'",               // 表 with a quote behind its trail byte
};

TEST(QueryTailParseTest, HostileTextStaysOneValue) {
    LoginState login;
    login.clientNumber = 42;
    const QueryDates dates{u"2013.07.01 0:0:0.0", u"2013.07.15 23:59:59.998"};
    for (const char* hostile : kHostile) {
        // The forms hold UTF-16, the tail is GBK and the parsed values are UTF-8, so a value that
        // compares equal to hostile has come through these conversions as well as the quoting.
        const std::u16string text = CodePage::Utf8ToUtf16(hostile);
        {
            RecordQueryForm form;
            form.waybill = text;
            form.sender = text;
            const Parsed p = ParseTail(RecordQueryCondition(form, dates, login, nullptr), "client_rec", "client_rec_pic");
            ASSERT_TRUE(p.ok) << hostile << ": " << p.where;
            EXPECT_EQ(Count(p.where, " AND "), 4u) << p.where; // icid, dates, waybill, sender
            ASSERT_EQ(p.params.size(), 5u) << hostile;
            // The waybill comes back between percent signs, to match a part of the column, while
            // the sender comes back just as typed.
            EXPECT_EQ(p.params[3], "%" + std::string(hostile) + "%");
            EXPECT_EQ(p.params[4], hostile);
        }
        {
            SettlementQueryForm form;
            form.handler = text;
            const Parsed p = ParseTail(SettlementQueryCondition(form, dates, login), "client_fee", "-");
            ASSERT_TRUE(p.ok) << hostile << ": " << p.where;
            // Three values stand ahead of the handler, and its text may add exactly one more.
            ASSERT_EQ(p.params.size(), 4u) << hostile;
            EXPECT_EQ(p.params[3], hostile);
        }
        {
            PreEntryQueryForm form;
            form.recipient = text;
            form.recipientPhone = text;
            const Parsed p = ParseTail(PreEntryQueryCondition(form, login, nullptr), "rec_pre_input", "-");
            ASSERT_TRUE(p.ok) << hostile << ": " << p.where;
            ASSERT_EQ(p.params.size(), 4u) << hostile; // icid, irid, recipient, phone
            EXPECT_EQ(p.params[2], hostile);
            EXPECT_EQ(p.params[3], "%" + std::string(hostile) + "%");
        }
    }
}

} // namespace
} // namespace orvik
