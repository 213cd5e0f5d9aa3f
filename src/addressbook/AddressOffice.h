#pragma once
// The address book's work in the office: the empty workbook with the column
// titles ("名录格式.xls"), and the import of a workbook (.xls, .xlsx, .ods:
// the office reads them all), its used block read a few thousand rows per
// office call.

#include <filesystem>
#include <optional>
#include <string>

#include "addressbook/AddressImport.h"

namespace orvik {

class CExcelAutomation;
class OfficeService;
class Prompt;

// The used area and blocks of an open workbook's first sheet.
class CWorkbookSheet : public SheetSource {
public:
    explicit CWorkbookSheet(CExcelAutomation& workbook) : m_workbook(workbook) {}
    bool UsedArea(int& lastRow, int& lastColumn) override;
    bool ReadRows(int firstRow, int lastRow, int lastColumn, std::vector<std::vector<std::u16string>>& rows) override;
    std::u16string ErrorText() const override;

private:
    CExcelAutomation& m_workbook;
};

// Writes the eleven titles (not "备注") into row 1 of a new workbook `file`
// with the sheet name "名录格式" and the titles' widths, asking before an
// existing file is replaced. Empty when written; else the office's error text.
std::optional<std::u16string> ExportAddressHeader(OfficeService& office, Prompt& prompt,
                                                  const std::filesystem::path& file);

struct WorkbookImport {
    bool opened = false;
    std::u16string openError; // when it did not open
    ImportResult result;
};

// Opens the workbook and imports its first sheet.
WorkbookImport ImportAddressWorkbook(OfficeService& office, Prompt& prompt, const std::filesystem::path& file,
                                     AddressStore& store, const ImportObserver& observer);

} // namespace orvik
