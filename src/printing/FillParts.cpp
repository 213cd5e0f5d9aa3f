/*
 * Carries a CellPlan out in an open workbook and looks after the files this needs on disk. A fill
 * makes its WorkingFiles first, opens the template's bytes at their workbook path, hands the plan
 * to CarryOut, then prints or saves. An office call that fails ends the step there and becomes a
 * FillResult with the office's error text. Picture files are written to disk before the office
 * inserts them, and the WorkingFiles destructor removes them with the workbook.
 */
#include "printing/FillParts.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "common/ExcelAutomation.h"
#include "platform/CodePage.h"
#include "printing/ShipmentFill.h"
#include "printing/barcode/Code128Picture.h"
#include "printing/barcode/QrSymbol.h"
#include "printing/barcode/ScaledPicture.h"
#include "storage/RecordText.h"

namespace orvik {

// The counter separates fills within one process and is atomic, so two threads cannot draw the
// same number. The process id separates programs running at once, and the clock helps when an id
// is used again.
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
    // create_directory returns true only when it made the folder. Otherwise m_ownFolder stays
    // empty, the destructor leaves any such folder alone, and the workbook keeps its stem name in
    // DATA_TEMP.
    if (!title.empty() && std::filesystem::create_directory(m_folder / m_stem, ec)) {
        m_ownFolder = m_folder / m_stem;
        m_workbook = m_ownFolder / (JobFileName(title) + ".xls");
    }
}

WorkingFiles::~WorkingFiles() {
    // The error_code overloads keep a failed removal from throwing out of the destructor. A file
    // already gone, such as a workbook renamed to a saved invoice, is no error.
    std::error_code ec;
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
        // Steps back from byte 200 to where a character begins: 67 Chinese characters of 3 bytes
        // make 201, bytes 200 and 199 are continuation bytes, so the cut falls at 198 and 66
        // characters stay.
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
    // Recorded before anything is written there, so a half-written picture is removed too.
    // Pictures of one fill with the same number need different parts, or they would share a path.
    std::filesystem::path p = m_folder / (m_stem + "_" + SafeFileStem(gbkNumber) + part + ".bmp");
    m_pictures.push_back(p);
    return p;
}

FillResult OpenWorkbook(CExcelAutomation& xl, const CPrintTemplate& t, const std::filesystem::path& file,
                        std::u16string_view sheetName) {
    xl.SetAskReplace(false);
    const std::vector<std::uint8_t>& book = t.Workbook();
    if (xl.OpenFromBytes(sheetName, file, book.data(), book.size(), false))
        return {};
    // Only the error text tells the two failures apart here, so it is compared with the constant
    // for an office that did not start.
    const bool noOffice = xl.GetErrorText() == kOfficeStartFailed;
    return FillResult::Fail(xl.GetErrorText(), noOffice ? FillResult::Status::TargetFailed : FillResult::Status::Failed);
}

FillResult CarryOut(const CellPlan& plan, CExcelAutomation& xl, WorkingFiles& files) {
    auto failed = [&xl] {
        return FillResult::Fail(xl.GetErrorText().empty() ? std::u16string(u"打印内容未能写入。") : xl.GetErrorText());
    };
    // Rows go in first: PlanInvoice gives its cells as they stand after the insertion, so captions
    // read or texts written earlier would meet the wrong rows.
    if (plan.insertCount > 0 && !xl.InsertRows(plan.insertBefore, plan.insertCount))
        return failed();
    std::vector<CellText> writes = plan.texts;
    if (!plan.appends.empty()) {
        std::vector<std::pair<int, int>> cells;
        for (const CellText& append : plan.appends)
            cells.emplace_back(append.row, append.column);
        std::vector<std::u16string> captions;
        if (!xl.GetCellTexts(cells, captions))
            return failed();
        for (std::size_t i = 0; i < plan.appends.size() && i < captions.size(); ++i)
            writes.push_back({plan.appends[i].row, plan.appends[i].column, captions[i] + plan.appends[i].text});
    }
    if (!writes.empty()) {
        // Taken before the texts are moved into SetCellTexts, which may leave the vector empty.
        const CellFits fits = FitsOf(writes);
        if (!xl.SetCellTexts(std::move(writes)) || !xl.FitCells(fits.shrink, fits.unwrap))
            return failed();
    }
    for (const PlannedPicture& picture : plan.pictures) {
        const std::filesystem::path file = files.Picture(picture.number, picture.part);
        if (picture.kind == PlannedPicture::Kind::Code128) {
            if (PlaceBarcode(xl, picture.text, picture.size, picture.noText, file, picture.row, picture.column) ==
                BarcodePlacement::Failed)
                return failed();
            continue;
        }
        CQrSymbol qr;
        if (!qr.Encode(1, 0, true, 0, picture.text.data(), static_cast<int>(picture.text.size())) ||
            !qr.Save(file, 16))
            continue; // left out, as a picture that cannot be drawn
        if (!xl.AddPictureAt(file, picture.row, picture.column, picture.side, picture.side))
            return failed();
    }
    return {};
}

FillResult PrintFilled(CExcelAutomation& xl, const FillServices& services, int copies, int lastPage) {
    if (!services.print || !services.print(xl, copies, lastPage))
        return FillResult::Fail({}, FillResult::Status::TargetFailed);
    return {};
}

// "EC123" goes into both lists, "12 Main St" only into shrink because of its blanks, and a text
// with a line break into neither.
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
    // With printedSize 150, direction 0 gives width 150 and height -1, direction 1 the reverse. A
    // size of 0 or less leaves both at -1.
    if (size.printedSize > 0) {
        if (size.direction == 1 || size.direction == 3)
            height = size.printedSize;
        else
            width = size.printedSize;
    }
    return xl.AddPictureAt(file, row, column, width, height) ? BarcodePlacement::Placed : BarcodePlacement::Failed;
}

} // namespace orvik
