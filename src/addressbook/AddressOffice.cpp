#include "addressbook/AddressOffice.h"

#include <future>

#include "common/ExcelAutomation.h"

namespace orvik {

bool CWorkbookSheet::UsedArea(int& lastRow, int& lastColumn) { return m_workbook.UsedArea(lastRow, lastColumn); }

bool CWorkbookSheet::ReadRows(int firstRow, int lastRow, int lastColumn,
                              std::vector<std::vector<std::u16string>>& rows) {
    // Whole: a text GBK lacks is refused by the import, not turned into "?" here.
    return m_workbook.GetRangeText(firstRow, 1, lastRow, lastColumn, rows, true);
}

std::u16string CWorkbookSheet::ErrorText() const { return m_workbook.GetErrorText(); }

std::optional<std::u16string> ExportAddressHeader(OfficeService& office, Prompt& prompt,
                                                  const std::filesystem::path& file) {
    CExcelAutomation xl(office, prompt);
    if (!xl.OpenFromTemplate(kHeaderSheetName, file, {}, false))
        return xl.GetErrorText();
    std::vector<CellText> titles;
    for (int c = 0; c < kExportedTitles; ++c)
        titles.push_back({1, c + 1, std::u16string(kAddressTitles[static_cast<std::size_t>(c)])});
    bool ok = xl.SetCellTexts(std::move(titles));
    for (int c = 0; ok && c < kExportedTitles; ++c)
        ok = xl.SetColumnWidth(c + 1, kAddressTitleWidths[static_cast<std::size_t>(c)]);
    if (!ok || !xl.SaveAndClose())
        return xl.GetErrorText();
    return std::nullopt;
}

WorkbookImport ImportAddressWorkbook(OfficeService& office, Prompt& prompt, const std::filesystem::path& file,
                                     AddressStore& store, const ImportObserver& observer) {
    WorkbookImport out;
    // The keys in use are gathered while the office opens the workbook.
    std::future<ImportKeys> keys = std::async(std::launch::async, [&store] { return LoadImportKeys(store); });
    CExcelAutomation xl(office, prompt);
    if (!xl.OpenExisting(file)) {
        out.openError = xl.GetErrorText();
        return out;
    }
    out.opened = true;
    CWorkbookSheet sheet(xl);
    out.result = ImportRows(sheet, store, keys.get(), observer);
    // The office closes the workbook while the file is written through and its indexes rebuilt.
    std::future<void> closed = std::async(std::launch::async, [&xl] { xl.Close(); });
    FinishImport(store, out.result);
    closed.wait();
    return out;
}

} // namespace orvik
