#pragma once
// The import of address book entries from a workbook: the titles of row 1
// name the columns (any order, unknown titles ignored; "姓名", "电话" and
// "地址" must be there), and every row from 2 on becomes an entry unless it
// lacks a name, phone or address, or its name, code or phone is in use
// already (in the book or in an earlier row), or a text of it holds
// characters GBK lacks (the book keeps GBK only: such a row is refused and
// named in the report, never stored with "?"). An empty name ends the import
// above row 10 and is passed over up to it. A text that does not fit its
// field ends the import with the field's message.
//
// The sheet is read in blocks through a SheetSource (the office in the
// program, tables in the tests and the fuzz target); each entry is appended
// under the store lock by a writer thread while the next rows are checked,
// and the next block is read while a block's rows are checked. The file's key
// indexes are rebuilt once at the end: the import keeps its own sets of the
// names, codes and phones in use, so that a row's checks see the rows before
// it without a rebuild per row (the sets can be made while the office opens
// the workbook).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "addressbook/AddressBook.h"

namespace orvik {

inline constexpr std::u16string_view kMissingTitlesText =
    u"缺少基本数据,不能导入!\r\n基本数据为:\r\n姓名\r\n电话\r\n地址\r\n";
// A cell text of this many characters or more counts as empty.
inline constexpr std::size_t kLongCellText = 255;
// Rows up to this one may have an empty name; above it an empty name ends the import.
inline constexpr int kLastRowWithoutName = 10;

// The workbook as the import reads it: rows and columns from 1.
class SheetSource {
public:
    virtual ~SheetSource() = default;
    // The last used row and column; false when it could not be read.
    virtual bool UsedArea(int& lastRow, int& lastColumn) = 0;
    // The texts of rows firstRow..lastRow, columns 1..lastColumn (one vector per row).
    virtual bool ReadRows(int firstRow, int lastRow, int lastColumn, std::vector<std::vector<std::u16string>>& rows) = 0;
    // Why the last call failed.
    virtual std::u16string ErrorText() const = 0;
};

// The column (from 1) of each of the twelve titles, 0 when the sheet has none.
using ImportColumns = std::array<int, 12>;
// Matches the trimmed texts of row 1 with the titles (the first column with a title wins).
ImportColumns MatchImportTitles(const std::vector<std::u16string>& titleRow);
// Whether the three titles every entry needs are there.
bool HasRequiredTitles(const ImportColumns& columns);

// Why a row was not written.
enum class RowSkip : int { NoName, Missing, NameTaken, CodeTaken, PhoneTaken, NotHeld, Count };

// At most this many rows with a text the book cannot hold are named in the report.
inline constexpr std::size_t kListedRefusals = 10;

struct ImportResult {
    bool started = false;     // the titles were there and rows were read
    int written = 0;
    std::array<int, static_cast<int>(RowSkip::Count)> skipped{};
    int lastRow = 0;          // the last row looked at
    int stopRow = 0;          // the row where a failure or an empty name ended it; 0 at the sheet's end
    bool stopped = false;     // the operator stopped it
    std::u16string failure;   // the message that ended it (a field's, or the sheet's reading error)
    // Rows not written because a text has characters the book's GBK fields cannot hold (a Korean name,
    // say): "第 N 行 [title]", the first such field of each row, in order.
    std::vector<std::u16string> refusals;
    int Skipped() const;
};

// The message of the end: what was written, what was passed over and why, and where it stopped.
std::u16string ImportReport(const ImportResult& result);

struct ImportObserver {
    // After each written entry (a copy), outside the store lock.
    std::function<void(const AddressRecord&)> written;
    // Rows looked at so far, of the used area's.
    std::function<void(int row, int lastRow)> progress;
    // Polled between rows: true ends the import there.
    std::function<bool()> stopRequested;
};

// Rows read per office call.
inline constexpr int kImportBlockRows = 2000;

// The names, codes and phones in use in the book.
struct ImportKeys {
    std::unordered_set<std::string> names, codes, phones;
};
ImportKeys LoadImportKeys(AddressStore& store);

// Runs the import over the sheet; the result says what happened (the caller
// shows ImportReport, or kMissingTitlesText when !started and no failure).
// ImportRows and FinishImport in turn.
ImportResult ImportAddresses(SheetSource& sheet, AddressStore& store, const ImportObserver& observer,
                             int blockRows = kImportBlockRows);
// The rows: the sheet is not read after it returns, so the caller may close
// the workbook while FinishImport writes the file through and rebuilds the
// key indexes (until then the indexes lack the new entries).
// `keys` from LoadImportKeys, made after the book's last change.
ImportResult ImportRows(SheetSource& sheet, AddressStore& store, ImportKeys keys, const ImportObserver& observer,
                        int blockRows = kImportBlockRows);
void FinishImport(AddressStore& store, const ImportResult& result);

} // namespace orvik
