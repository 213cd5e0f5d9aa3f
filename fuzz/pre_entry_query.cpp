// The uploaded pre-entry query's reply readers: the operation 8 list into
// rows, and the operation 10 reply; the keys read (and more from the input)
// go through the split of a deletion into statements.
//
// Input: flags byte (bit 0: base data knows kind E01; bits 1-2: the exchange
// result is the length, 0, or -5), then the list reply, the delete reply and
// further keys (4 bytes each) separated by "\xff\xfe".

#include <cstring>
#include <string>
#include <vector>

#include "queries/PreEntryQuery.h"
#include "queries/RecordQuery.h"
#include "server/BaseData.h"
#include "server/Envelope.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

const CBaseData& Kinds() {
    static const CBaseData data = [] {
        CBaseData d;
        // E01 is the one kind listed, and the row check on cell 13 compares with its name KIND, so
        // the two must change together.
        d.LoadText("CD\nEMB\nE01\tKIND\nEME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", {});
        return d;
    }();
    return data;
}

// Both replies are read with the same flags. Values 0 and 3 of the two bits give the length: flags
// 0x04 yield 2 and so -5, flags 0x06 yield 3 and so the length.
int Result(std::uint8_t flags, std::string_view reply) {
    switch ((flags >> 1) & 3) {
    case 1: return 0;
    case 2: return -5;
    default: return static_cast<int>(reply.size());
    }
}

// Widens byte by byte, which is right for ASCII only; here it gets decimal numbers.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const auto parts = fuzz::SplitInput(fuzz::AsText(data + 1, size - 1), "\xff\xfe", 3);
    const CBaseData* kinds = (flags & 1) ? &Kinds() : nullptr;
    const CColumnLayout layout(PreEntryQueryColumns());

    std::vector<int> keys;
    const int listResult = Result(flags, parts[0]);
    const PreEntryListReply list = ReadPreEntryListReply(listResult, parts[0], kinds);
    if (!list.page) {
        FUZZ_CHECK(!list.message.empty());
    } else {
        const PreEntryListPage& page = *list.page;
        FUZZ_CHECK(listResult >= 1 && page.total >= 0);
        // Pages of 1,000, rounded up: a total of 1000 gives 1 page, 1001 gives 2, 0 gives none.
        // The sum is made in long long because a total near INT_MAX would overflow an int.
        FUZZ_CHECK(page.pageCount == static_cast<int>((static_cast<long long>(page.total) + 999) / 1000));
        if (page.total == 0)
            FUZZ_CHECK(page.rows.empty() && list.message == kNoRecordsText);
        else
            FUZZ_CHECK(list.message.empty() || list.message == kIncompleteReplyText);
        // Rows are bounded by the BELs that came: three rows need at least four, so a claimed
        // total alone cannot produce rows.
        std::size_t bels = 0;
        for (char c : parts[0])
            bels += c == '\a';
        FUZZ_CHECK(page.rows.size() < bels || page.rows.empty());
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            const PreEntryRow& row = page.rows[i];
            // Rows are numbered through all pages: the first row of page 2 is 2000 - 999 + 0 =
            // 1001.
            const long long number = 1000LL * page.page - 999 + static_cast<long long>(i);
            FUZZ_CHECK(row.cells[0] == Ascii(std::to_string(number)));
            // A kind code names a kind of the base data or leaves its cell empty.
            FUZZ_CHECK(row.cells[13].empty() || (kinds != nullptr && row.cells[13] == u"KIND"));
            for (int type = 1; type < kColumnSlots; ++type)
                if (!layout.Shows(type))
                    FUZZ_CHECK(row.cells[static_cast<std::size_t>(type)].empty());
            keys.push_back(row.key);
        }
        if (page.total > 0) {
            FUZZ_CHECK(!PreEntryListCaption(page).empty());
            FUZZ_CHECK(!PagingText(page.page, page.pageCount).empty());
        }
    }

    const int deleteResult = Result(flags, parts[1]);
    const PreEntryDeleteReply removed = ReadPreEntryDeleteReply(deleteResult, parts[1]);
    FUZZ_CHECK(removed.ok == (deleteResult > 0 && LeadingInt(parts[1]) >= 0));
    FUZZ_CHECK(removed.ok == removed.message.empty());

    // Whole groups of four bytes become keys and a shorter tail is dropped: 10 bytes give two.
    // Keys may be negative or repeat.
    for (std::size_t at = 0; at + 4 <= parts[2].size(); at += 4) {
        int key = 0;
        std::memcpy(&key, parts[2].data() + at, 4);
        keys.push_back(key);
    }
    std::string named;
    std::size_t counted = 0;
    for (const PreEntryDeletion& d : PreEntryDeleteStatements(keys)) {
        FUZZ_CHECK(d.count > 0 && d.statement.size() <= kPreEntryDeleteStatementMost);
        FUZZ_CHECK(d.statement.rfind("DELETE orvik.dbo.rec_pre_input WHERE iid IN(", 0) == 0);
        FUZZ_CHECK(d.statement.back() == ')');
        // The opening checked above is 44 characters long and the closing bracket one more, so
        // "...IN(7,12)" with 49 characters leaves "7,12".
        const std::string list = d.statement.substr(44, d.statement.size() - 45);
        for (char c : list)
            FUZZ_CHECK((c >= '0' && c <= '9') || c == '-' || c == ',');
        named += (named.empty() ? "" : ",") + list;
        counted += static_cast<std::size_t>(d.count);
        const std::string envelope = PreEntryDeleteEnvelope(LoginState{}, d);
        // The first BEL has exactly eight bytes after it, so the statement brings in none of its
        // own.
        FUZZ_CHECK(envelope.find('\a') == envelope.size() - 9);
    }
    std::string expected;
    for (const int key : keys)
        expected += (expected.empty() ? "" : ",") + std::to_string(key);
    // Joined again, the lists must equal the keys in their order, so a split that loses, repeats
    // or moves a key fails. Without keys there may be no statement at all.
    FUZZ_CHECK(named == expected && counted == keys.size());
    return 0;
}
