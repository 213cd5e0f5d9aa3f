#include "printing/FillParts.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "common/ExcelAutomation.h"
#include "printing/barcode/Code128Picture.h"
#include "printing/barcode/ScaledPicture.h"
#include "storage/RecordText.h"

namespace orvik {

std::string UniqueWorkingStem(std::string_view prefix) {
    static std::atomic<unsigned> counter{0};
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    char stem[96];
    std::snprintf(stem, sizeof stem, "_%d_%u_%lld", static_cast<int>(::getpid()), ++counter,
                  static_cast<long long>(ticks % 1000000007));
    return std::string(prefix) + stem;
}

WorkingFiles::WorkingFiles(const std::filesystem::path& programFolder, std::string_view prefix)
    : m_folder(programFolder / "DATA_TEMP"), m_stem(UniqueWorkingStem(prefix)) {
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    m_workbook = m_folder / (m_stem + ".xls");
}

WorkingFiles::~WorkingFiles() {
    std::error_code ec;
    if (!m_keepWorkbook)
        std::filesystem::remove(m_workbook, ec);
    for (const std::filesystem::path& p : m_pictures)
        std::filesystem::remove(p, ec);
}

std::filesystem::path WorkingFiles::Picture(std::string_view gbkNumber, const std::string& part) {
    std::filesystem::path p = m_folder / (m_stem + "_" + SafeFileStem(gbkNumber) + part + ".bmp");
    m_pictures.push_back(p);
    return p;
}

CellFits FitsOf(const std::vector<CellText>& cells) {
    CellFits fits;
    for (const CellText& cell : cells) {
        if (cell.text.find_first_of(u"\r\n") != std::u16string::npos)
            continue;
        fits.shrink.emplace_back(cell.row, cell.column);
        // Chinese text breaks between any two characters; a run of Latin letters and digits only at a blank.
        if (std::all_of(cell.text.begin(), cell.text.end(), [](char16_t c) { return c > u' ' && c < 0x7F; }))
            fits.unwrap.emplace_back(cell.row, cell.column);
    }
    return fits;
}

std::string_view BarcodeSourceText(const ShipmentRecord& s, int source) {
    switch (source) {
    case 0: return FieldText(s.cnum);
    case 1: return FieldText(s.cno);
    case 2: return FieldText(s.crno);
    default: return FieldText(s.ccno);
    }
}

BarcodePlacement PlaceBarcode(CExcelAutomation& xl, std::string_view gbkText, const BarcodeSize& size, bool noText,
                              const std::filesystem::path& file, int row, int column) {
    CCode128Picture picture;
    if (!picture.Encode(gbkText, size.pixelHeight, size.pixelWidth, noText, 0, nullptr, size.direction))
        return BarcodePlacement::LeftOut;
    if (!SaveScaledMonoBmp(picture.Image(), static_cast<std::size_t>(picture.FileSize()), kPrintedPixelsPerModule,
                           file))
        return BarcodePlacement::LeftOut;
    // The printed size fixes the length along the bars' run; the other side follows.
    double width = -1;
    double height = -1;
    if (size.printedSize > 0) {
        if (size.direction == 1 || size.direction == 3)
            height = size.printedSize;
        else
            width = size.printedSize;
    }
    return xl.AddPictureAt(file, row, column, width, height) ? BarcodePlacement::Placed : BarcodePlacement::Failed;
}

} // namespace orvik
