// The address book's import of a workbook, over the cell texts the office
// hands over: the input after its first byte is UTF-8, rows split at LF and
// cells at TAB (row 1 the titles). The first byte picks the rows per block
// read (bits 0-1: 1, 3, 7 or 2000) and, with bit 2, puts three entries in the
// book first so that rows collide with them. The same bytes, taken as GBK,
// go through PinyinInitials and MakeUniqueCode.
//
// Properties: every entry in the file fits its fields with the import's
// limits (name 1-30, code 1-11 in lower case, phone 1-62, address 1-126
// bytes), no two entries share a name, a code or a phone, the file holds
// exactly the entries there were plus those written, written and skipped rows
// are no more than the rows read, and the rebuilt code index knows every code.
// Initials are at most 11 lower-case letters; a made code is never taken.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "addressbook/AddressBook.h"
#include "addressbook/AddressImport.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/AddressFile.h"
#include "storage/RecordText.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

using Rows = std::vector<std::vector<std::u16string>>;

class TextSheet : public SheetSource {
public:
    explicit TextSheet(Rows rows) : m_rows(std::move(rows)) {}
    bool UsedArea(int& lastRow, int& lastColumn) override {
        lastRow = static_cast<int>(m_rows.size());
        lastColumn = 1;
        for (const auto& r : m_rows)
            lastColumn = std::max(lastColumn, static_cast<int>(r.size()));
        return true;
    }
    bool ReadRows(int firstRow, int lastRow, int lastColumn, Rows& rows) override {
        FUZZ_CHECK(firstRow >= 1 && firstRow <= lastRow && lastRow <= static_cast<int>(m_rows.size()));
        FUZZ_CHECK(lastColumn >= 1);
        rows.clear();
        for (int r = firstRow; r <= lastRow; ++r) {
            std::vector<std::u16string> row(static_cast<std::size_t>(lastColumn));
            const auto& source = m_rows[static_cast<std::size_t>(r - 1)];
            for (std::size_t c = 0; c < row.size() && c < source.size(); ++c)
                row[c] = source[c];
            rows.push_back(std::move(row));
        }
        return true;
    }
    std::u16string ErrorText() const override { return u"read failed"; }

private:
    Rows m_rows;
};

Rows SplitRows(std::string_view text) {
    Rows rows;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::vector<std::u16string> cells;
        std::size_t cell = 0;
        while (true) {
            std::size_t tab = line.find('\t', cell);
            cells.push_back(CodePage::Utf8ToUtf16(line.substr(cell, tab == std::string_view::npos ? tab : tab - cell)));
            if (tab == std::string_view::npos)
                break;
            cell = tab + 1;
        }
        rows.push_back(std::move(cells));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return rows;
}

bool Fits(std::string_view field, std::size_t minimum, std::size_t maximum) {
    return field.size() >= minimum && field.size() <= maximum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    std::string_view text = fuzz::AsText(data + 1, size - 1);

    // Initials and codes from the bytes as a GBK name.
    std::string initials = PinyinInitials(text.substr(0, 64));
    FUZZ_CHECK(initials.size() <= 11);
    FUZZ_CHECK(std::all_of(initials.begin(), initials.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
    std::mt19937 random(options);
    std::set<std::string> taken = {initials, initials + "0", "0"};
    std::string code = MakeUniqueCode(text.substr(0, 64), [&](const std::string& c) { return taken.count(c) > 0; },
                                      random);
    FUZZ_CHECK(!code.empty() && code.size() <= 11 && taken.count(code) == 0);

    const std::filesystem::path path = fuzz::ScratchDir::Path() / "rsdata.dat";
    std::error_code ec;
    std::filesystem::remove(path, ec);
    CAddressFile file;
    FUZZ_CHECK(file.Open(path) == 0);
    std::mutex lock;
    AddressStore store{file, lock};
    int before = 0;
    if (options & 4) {
        RecordingPrompt prompt;
        const char* entries[3][3] = {{"zs", "张三", "1"}, {"ls", "李四", "2"}, {"a1", "Anna", "13800138000"}};
        for (const auto& e : entries) {
            AddressForm form;
            form[AddressText::Code] = CodePage::Utf8ToUtf16(e[0]);
            form[AddressText::Name] = CodePage::Utf8ToUtf16(e[1]);
            form[AddressText::Phone] = CodePage::Utf8ToUtf16(e[2]);
            form[AddressText::Address] = u"Some street 1";
            FUZZ_CHECK(SaveAddress(store, form, prompt).has_value());
        }
        before = 3;
    }

    static constexpr int kBlocks[] = {1, 3, 7, 2000};
    const Rows rows = SplitRows(text);
    // A "?" in the book comes only from the sheet (or from a control byte barred on purpose), never from
    // a character GBK lacks.
    bool sheetHasQuestion = false;
    for (const auto& row : rows)
        for (const std::u16string& cell : row)
            for (char16_t c : cell)
                sheetHasQuestion = sheetHasQuestion || c == u'?' || c == 0 || c == 6 || c == 7;
    TextSheet sheet(rows);
    ImportResult result = ImportAddresses(sheet, store, {}, kBlocks[options & 3]);
    const std::u16string report = ImportReport(result);
    FUZZ_CHECK(!report.empty());

    FUZZ_CHECK(file.GetCount() == before + result.written);
    if (result.started)
        FUZZ_CHECK(result.written + result.Skipped() <= result.lastRow - 1);
    else
        FUZZ_CHECK(result.written == 0);
    std::set<std::string> names, codes, phones;
    for (int i = 0; i < file.GetCount(); ++i) {
        const AddressRecord* r = file.RecordAt(i);
        FUZZ_CHECK(r->name[sizeof r->name - 1] == '\0' && r->code[sizeof r->code - 1] == '\0');
        std::string_view name = FieldText(r->name), c = FieldText(r->code), phone = FieldText(r->phone);
        FUZZ_CHECK(Fits(name, 1, 30) && Fits(c, 1, 11) && Fits(phone, 1, 62));
        FUZZ_CHECK(Fits(FieldText(r->address), 1, 126) && Fits(FieldText(r->company), 0, 126) &&
                   Fits(FieldText(r->postcode), 0, 15) && Fits(FieldText(r->country), 0, 62) &&
                   Fits(FieldText(r->province), 0, 30) && Fits(FieldText(r->city), 0, 63) &&
                   Fits(FieldText(r->email), 0, 62) && Fits(FieldText(r->sms), 0, 22) &&
                   Fits(FieldText(r->remark), 0, 254));
        // No upper-case letter (a trail byte of a double-byte character may look like one).
        for (std::size_t at = 0; at < c.size(); at = CodePage::NextCharEnd(c, at))
            FUZZ_CHECK(!(c[at] >= 'A' && c[at] <= 'Z'));
        FUZZ_CHECK(names.emplace(name).second);
        FUZZ_CHECK(codes.emplace(c).second);
        FUZZ_CHECK(phones.emplace(phone).second);
        FUZZ_CHECK(file.IsCodeTaken(std::string(c).c_str(), 0));
        if (i >= before && !sheetHasQuestion)
            for (std::string_view field : {name, c, phone, FieldText(r->address), FieldText(r->company),
                                           FieldText(r->remark), FieldText(r->city), FieldText(r->email)})
                for (std::size_t at = 0; at < field.size(); at = CodePage::NextCharEnd(field, at))
                    FUZZ_CHECK(field[at] != '?');
    }
    FUZZ_CHECK(result.refusals.size() == static_cast<std::size_t>(result.skipped[static_cast<int>(RowSkip::NotHeld)]));
    return 0;
}
