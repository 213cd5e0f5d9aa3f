#pragma once
// Pieces the fills share: a working file name no other fill uses, and a
// Code 128 picture drawn, saved so that it scans from paper, and inserted.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/ExcelAutomation.h"
#include "printing/CellPlan.h"
#include "printing/PrintValues.h"

namespace orvik {

// "<prefix>_<process>_<counter>_<clock>": unique per fill, so that two fills
// (a batch and a single waybill, a save and a print) never share a name.
std::string UniqueWorkingStem(std::string_view prefix);

// The working files of one fill in DATA_TEMP: a workbook and the pictures it
// takes, all named after one unique stem, and all removed whatever way the
// fill ends. With a title the workbook is named
// after it (and ".xls"), in a folder of the fill's own: the spooler names a
// print job after the file printed, and the operator reads "面单 EC…" in the
// queue.
class WorkingFiles {
public:
    WorkingFiles(const std::filesystem::path& programFolder, std::string_view prefix, std::u16string_view title = {});
    ~WorkingFiles();
    WorkingFiles(const WorkingFiles&) = delete;
    WorkingFiles& operator=(const WorkingFiles&) = delete;

    const std::filesystem::path& Workbook() const { return m_workbook; }
    // A picture's path: the fill's stem, the waybill number's safe form and the part's name.
    std::filesystem::path Picture(std::string_view gbkNumber, const std::string& part);

private:
    std::filesystem::path m_folder;
    std::string m_stem;
    std::filesystem::path m_workbook;
    std::vector<std::filesystem::path> m_pictures;
    std::filesystem::path m_ownFolder; // empty without a title
};

// A print job's title as a file name: every character kept but '/' (a
// division slash instead) and control characters (blanks); at most 200
// bytes; "print" when nothing is left.
std::string JobFileName(std::u16string_view title);

// How printed values keep every character in cells narrower than they are:
// a value of one line is shrunk to fit its cell rather than cut; a run of
// Latin letters, digits and signs with no blank to break at (a phone number,
// a postcode, an amount, a waybill number) is not wrapped either. Other
// values keep the template's wrapping, a value of several lines its lines.
struct CellFits {
    std::vector<std::pair<int, int>> shrink;  // (row, column)
    std::vector<std::pair<int, int>> unwrap;
};
CellFits FitsOf(const std::vector<CellText>& cells);

struct FillResult;
struct FillServices;
class CPrintTemplate;

// Opens a copy of the template's workbook as `file` (its first sheet named
// `sheetName`). An office that does not start fails the target: every later
// fill of the run would fail alike.
FillResult OpenWorkbook(CExcelAutomation& xl, const CPrintTemplate& t, const std::filesystem::path& file,
                        std::u16string_view sheetName);

// Carries out `plan` in the open workbook: the rows inserted, the captions
// read and appended to, the texts written in one batch and fitted, the
// pictures drawn into `files` and inserted. A picture that cannot be drawn is
// left out; one the office refuses fails the fill.
FillResult CarryOut(const CellPlan& plan, CExcelAutomation& xl, WorkingFiles& files);

// Prints pages 1 to `lastPage` (0: all) through the run's target. A target
// that fails says why through the run; its text is not the fill's to know.
FillResult PrintFilled(CExcelAutomation& xl, const FillServices& services, int copies, int lastPage);

// The text a barcode draws: source 0 the waybill number, 1 the transfer
// number, 2 the reference number, 3 the customs number.
std::string_view BarcodeSourceText(const ShipmentRecord& s, int source);

enum class BarcodePlacement { Placed, LeftOut, Failed };

// Draws `text` as a Code 128 picture of `size` (without its text when
// `noText`), saves it to `file` at the printed resolution and inserts it with
// its corner at (row, column), sized as `size` says along the bars' run.
// LeftOut when the text cannot be drawn or the picture not saved (the fill
// goes on without it); Failed when the office refused the picture.
BarcodePlacement PlaceBarcode(CExcelAutomation& xl, std::string_view gbkText, const BarcodeSize& size, bool noText,
                              const std::filesystem::path& file, int row, int column);

} // namespace orvik
