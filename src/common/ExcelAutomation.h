#pragma once
// CExcelAutomation: one workbook and its first worksheet in the shared office (OfficeService).
// A job creates a wrapper, opens a file (from a template file, from template bytes, or an existing
// workbook), writes and reads cells, adds pictures, prints, saves and closes. No office exception reaches
// the caller: every failure is a false (or empty) result with its reason in GetErrorText.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ExcelCells.h"

namespace orvik {

class OfficeService;
class Prompt;

inline constexpr std::u16string_view kOfficeStartFailed = u"无法启动Excel服务器!\r\n请在本机上安装Excel !";
inline constexpr std::u16string_view kUserCancelled = u"用户选择放弃操作。";
inline constexpr std::u16string_view kReplaceFailed = u"文件替换失败,可能是共享冲突。";
inline constexpr std::u16string_view kFileMissing = u"文件不存在。";
// An existing file that the office can only read as plain text, not as a workbook.
inline constexpr std::u16string_view kNotWorkbook = u"文件不是Excel工作簿。";

// "文件:\"<file>\"已经存在,\r\n替换掉吗?"
std::u16string ReplaceQuestion(const std::filesystem::path& file);

// Opens a finished document (a print preview, a run's joined PDF) in the desktop's viewer: the office
// settings' openDocument when set (tests record the file there), else xdg-open. With ORVIK_NO_VIEWER set
// (not empty, not "0") nothing is launched and the file counts as shown.
bool ShowDocument(OfficeService& office, const std::filesystem::path& file);

// One text of a batch of cell writes (SetCellTexts); rows and columns from 1.
struct CellText {
    int row = 0;
    int column = 0;
    std::u16string text;
};

class CExcelAutomation {
public:
    // `prompt` asks the replace question.
    CExcelAutomation(OfficeService& office, Prompt& prompt);
    ~CExcelAutomation();  // Close()
    CExcelAutomation(const CExcelAutomation&) = delete;
    CExcelAutomation& operator=(const CExcelAutomation&) = delete;

    // Prepares `file` from the template (copied when given and readable; otherwise a new empty workbook),
    // asking before an existing file is replaced, then opens it. `visible` has no effect: the office runs
    // headless and the file is shown by the caller's own means.
    bool OpenFromTemplate(std::u16string_view sheetName, const std::filesystem::path& file,
                          const std::filesystem::path& templateFile, bool visible);
    // Prepares `file` from the workbook bytes (a new empty workbook when `length` is 0); asks before
    // replacing only when SetAskReplace is on. Shows the start failure in a message box too.
    bool OpenFromBytes(std::u16string_view sheetName, const std::filesystem::path& file, const void* bytes,
                       size_t length, bool visible);
    // Opens a workbook that must exist ("文件不存在。").
    bool OpenExisting(const std::filesystem::path& file);
    void SetAskReplace(bool ask) { m_askReplace = ask; }

    // Cell operations: rows and columns from 1; false (with the error text) when nothing is open or the
    // cell lies beyond the sheet.
    // A number, a boolean or a text (as SetCellString); an empty value clears the cell.
    bool SetCell(int row, int column, const CellValue& value);
    // Writes a text; a leading "'" marks it as text and is not kept, the rest is kept exactly.
    bool SetCellString(int row, int column, std::u16string_view text);
    // Writes a text that is kept exactly as given, whatever it begins with (never a number, a date, a
    // boolean or a formula).
    bool SetCellText(int row, int column, std::u16string_view text);
    // Writes many texts, each kept exactly as SetCellText keeps it (a later write of the same cell wins),
    // in as few office calls as their places allow: every call to the office costs a round trip of
    // about a millisecond, so cells side by side in a row, and such runs stacked over the same columns,
    // go as one block. A text holding a line break is written on its own (the office keeps it as a text
    // of several lines only that way). False when a cell lies beyond the sheet.
    bool SetCellTexts(std::vector<CellText> cells);
    // Values wider than their cells: the `shrink` cells are shrunk to fit (the office's shrink-to-fit),
    // the `unwrap` cells no longer wrapped (shrink-to-fit works only on a text of one line). False when a
    // cell lies beyond the sheet.
    bool FitCells(const std::vector<std::pair<int, int>>& shrink, const std::vector<std::pair<int, int>>& unwrap);
    // Writes a block of values from (row, column) on, one vector per row; texts are kept exactly.
    bool SetRange(int row, int column, const std::vector<std::vector<CellValue>>& rows);
    // Opens a new workbook for `file` whose first sheet holds `rows` from its
    // first row on: the office reads them in one pass (far faster than cell
    // writes for large lists). Texts stay exactly as given; numbers are numbers.
    bool OpenWithRows(std::u16string_view sheetName, const std::filesystem::path& file,
                      const std::vector<std::vector<CellValue>>& rows);
    CellValue GetCell(int row, int column);
    std::u16string GetCellText(int row, int column);
    // The texts of many cells (rows and columns from 1), as GetCellText gives them, read in one office
    // call when they lie within a moderate block. False (with the error text) when they could not be read.
    bool GetCellTexts(const std::vector<std::pair<int, int>>& cells, std::vector<std::u16string>& texts);
    // The last used row and column of the sheet (1, 1 for an empty sheet), in one office call.
    bool UsedArea(int& lastRow, int& lastColumn);
    // The texts of the block row1..row2 x column1..column2 (from 1), as GetCellText gives them, read in one
    // office call: one vector per row, each of the block's width. With `wholeText` a text cell comes as
    // the office holds it, with the characters GBK lacks (the caller decides what to do with them).
    bool GetRangeText(int row1, int column1, int row2, int column2, std::vector<std::vector<std::u16string>>& rows,
                      bool wholeText = false);
    std::u16string GetCellTextDecoded(int row, int column);
    // Width of the column in characters: ColumnWidthCharacters(pixels).
    bool SetColumnWidth(int column, int pixels);
    bool MergeCells(int row1, int column1, int row2, int column2);
    // Inserts `count` whole rows before `beforeRow`: what lay below moves down with its merges, and the
    // print area grows. False when the sheet has no room.
    bool InsertRows(int beforeRow, int count);
    // Adds the picture (embedded, not linked) with its top left corner at the cell's; width and height
    // in points, -1 keeps the picture's own size in that direction.
    bool AddPictureAt(const std::filesystem::path& picture, int row, int column, double width, double height);

    // Prints pages fromPage..toPage (0, 0: all) of the worksheet to the default printer; with `preview`,
    // writes them to a PDF file beside the workbook and opens it in the desktop's viewer instead. False
    // when the printer or the office reported a failure.
    bool PrintOut(int fromPage, int toPage, int copies, bool preview);
    // As PrintOut without preview, to the printer of that name (UTF-8); an empty name is the default
    // printer. A name the office does not know is a failure, never a silent fall back to the default.
    bool PrintOn(const std::string& printer, int fromPage, int toPage, int copies);
    // Writes pages fromPage..toPage (0, 0: all) of the worksheet to `pdf` (replaced when it exists),
    // without opening it. Pictures keep every pixel (no JPEG, no reduced resolution): barcodes must
    // scan from the file as they would from paper.
    bool ExportPdf(int fromPage, int toPage, const std::filesystem::path& pdf);
    // The PDF file written by the last preview.
    const std::filesystem::path& PreviewFile() const { return m_previewFile; }

    // Saves the workbook in its own format (written beside it, then renamed over it) and closes it.
    bool SaveAndClose();
    // On its first call only: closes the workbook without saving when it is still open. The office
    // itself stays for the next job.
    void Close();
    int CloseCount() const { return m_closeCount; }
    bool IsOpen() const;

    const std::u16string& GetErrorText() const { return m_errorText; }

    struct Document;

private:
    bool Open(std::u16string_view sheetName, const std::filesystem::path& file);
    bool PrepareFromTemplate(const std::filesystem::path& file, const std::filesystem::path& templateFile);
    bool PrepareFromBytes(const std::filesystem::path& file, const void* bytes, size_t length);
    bool CreateEmptyWorkbook(const std::filesystem::path& file);
    bool RemoveExisting(const std::filesystem::path& file, bool ask);
    void Fail(std::u16string_view text);

    OfficeService& m_office;
    Prompt& m_prompt;
    std::unique_ptr<Document> m_doc;
    std::u16string m_sheetName;
    std::filesystem::path m_file;
    std::filesystem::path m_previewFile;
    std::u16string m_errorText;
    bool m_askReplace = true;
    int m_closeCount = 0;
    bool m_closed = false;
};

} // namespace orvik
