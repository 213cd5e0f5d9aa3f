#include "printing/FillParts.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "common/ExcelAutomation.h"
#include "platform/CodePage.h"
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

WorkingFiles::WorkingFiles(const std::filesystem::path& programFolder, std::string_view prefix,
                           std::u16string_view title)
    : m_folder(programFolder / "DATA_TEMP"), m_stem(UniqueWorkingStem(prefix)) {
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    m_workbook = m_folder / (m_stem + ".xls");
    if (!title.empty() && std::filesystem::create_directory(m_folder / m_stem, ec)) {
        m_ownFolder = m_folder / m_stem;
        m_workbook = m_ownFolder / (JobFileName(title) + ".xls");
    }
}

WorkingFiles::~WorkingFiles() {
    std::error_code ec;
    if (!m_keepWorkbook)
        std::filesystem::remove(m_workbook, ec);
    for (const std::filesystem::path& p : m_pictures)
        std::filesystem::remove(p, ec);
    if (!m_ownFolder.empty())
        std::filesystem::remove_all(m_ownFolder, ec);
}

std::string JobFileName(std::u16string_view title) {
    std::u16string name;
    for (char16_t c : title)
        name += c == u'/' ? u'\u2215' : c < u' ' || c == 0x7F ? u' ' : c;
    std::string utf8 = CodePage::Utf16ToUtf8(name);
    if (utf8.size() > 200) {
        std::size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        utf8.resize(cut);
    }
    if (utf8.empty() || utf8 == "." || utf8 == "..")
        return "print";
    return utf8;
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
