#include "printing/InvoiceFill.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "common/ExcelAutomation.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/FillParts.h"
#include "printing/InvoiceValues.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

struct InvoiceBarcode {
    const char* anchor; // UTF-8
    const char* stem;   // key stem, UTF-8
    int source;         // 0 cnum, 1 cno, 2 crno, 3 ccno
    const char* part;   // picture name after the number
};

constexpr InvoiceBarcode kBarcodes[] = {
    {"内单条码位图", "内单条码", 0, "_N1"},
    {"转单条码位图", "转单条码", 1, "_N2"},
    {"参考条码位图", "参考条码", 2, "_N3"},
    {"报关条码位图", "报关条码", 3, "_N4"},
};

// An invoice picture's size: the 宽 key is both its pixel width and its
// printed length (150 pixels and its own size below 50).
BarcodeSize InvoiceBarcodeSize(const CPrintTemplate& t, const char* stem) {
    BarcodeSize size = ReadBarcodeSize(t, stem, 1);
    const int width = t.GetIntOption(G((std::string(stem) + "宽").c_str()));
    size.pixelWidth = width < 50 ? 150 : width;
    return size;
}

} // namespace

std::filesystem::path SavedInvoicePath(const std::filesystem::path& programFolder, std::string_view gbkNumber) {
    return programFolder / "DATA_TEMP" / ("INVOICE_" + SafeFileStem(gbkNumber) + ".xls");
}

CellPlan PlanInvoice(const ShipmentToPrint& shipment, const CInvoiceLayout& layout, const FillServices& services,
                     const InvoiceFillOptions& options) {
    CellPlan plan;
    if (!layout.Usable())
        return plan;
    const CPrintTemplate& t = *layout.Template();
    const ShipmentRecord& s = shipment.record;
    const InvoiceGoodsTable goods = InvoiceGoods(s, shipment.goods, shipment.pieces, layout.GoodsFromPieces(),
                                                 layout.Language(), services.goods);

    // The goods table: placed columns only, from one row below its first row.
    int firstRow = 0;
    int column = 0;
    if (!layout.FieldCell(kInvoiceDescriptionField, firstRow, column)) {
        for (int field : {43, 44, 45, 46, 51, 52, 53})
            if (layout.FieldCell(field, firstRow, column))
                break;
    }
    // More lines than the template's goods rows (those down to the next thing it places): whole rows
    // are inserted, so that the totals, merges and print area below move down and nothing is
    // written over.
    if (firstRow >= 1) {
        int below = 0; // the first row below the table that holds anything placed
        auto consider = [&](int row) {
            if (row > firstRow && (below == 0 || row < below))
                below = row;
        };
        for (int field = 0; field < kInvoiceFieldCount; ++field) {
            int row = 0;
            int col = 0;
            if (layout.FieldCell(field, row, col))
                consider(row);
        }
        for (const InvoiceBarcode& b : kBarcodes) {
            int row = 0;
            int col = 0;
            if (t.FindField(G(b.anchor), col, row))
                consider(row);
        }
        const int lines = static_cast<int>(std::min<std::size_t>(goods.rows.size(), kSheetRows));
        if (below > 0 && lines > below - firstRow - 1) {
            plan.insertBefore = below;
            plan.insertCount = std::max(0, std::min(lines - (below - firstRow - 1), kSheetRows - below));
        }
    }
    // Where a placed cell is once the rows are in.
    auto moved = [&plan](int row) {
        return plan.insertCount > 0 && row >= plan.insertBefore ? row + plan.insertCount : row;
    };

    // Header and totals: each value behind the caption its cell holds.
    auto append = [&](int field, const std::u16string& value) {
        int row = 0;
        int col = 0;
        if (!value.empty() && layout.FieldCell(field, row, col))
            plan.appends.push_back({moved(row), col, value});
    };
    const std::array<std::u16string, kInvoiceFieldCount> header = InvoiceHeaderValues(s, options.today);
    for (int field = 0; field < kInvoiceFieldCount; ++field)
        append(field, header[static_cast<std::size_t>(field)]);
    for (const InvoiceTotal& total : InvoiceTotals(s, goods))
        append(total.field, total.text);

    if (firstRow >= 1) {
        std::array<int, kInvoiceGoodsFields.size()> columns{};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            int row = 0;
            if (!layout.FieldCell(kInvoiceGoodsFields[c], row, columns[c]))
                columns[c] = 0;
        }
        int row = firstRow;
        for (const InvoiceGoodsRow& line : goods.rows) {
            if (++row > kSheetRows)
                break;
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (columns[c] >= 1 && !line[c].empty())
                    plan.texts.push_back({row, columns[c], line[c]});
        }
    }

    // Barcodes, where the list definitions anchor them.
    const bool noText = t.GetIntOption(G("条码不要字符")) == 1;
    for (const InvoiceBarcode& b : kBarcodes) {
        int row = 0;
        int col = 0;
        const std::string_view text = BarcodeSourceText(s, b.source);
        if (text.empty() || !t.FindField(G(b.anchor), col, row) || row < 1 || col < 1)
            continue;
        PlannedPicture picture;
        picture.row = moved(row);
        picture.column = col;
        picture.text = std::string(text);
        picture.size = InvoiceBarcodeSize(t, b.stem);
        picture.noText = noText;
        picture.number = std::string(FieldText(s.cnum));
        picture.part = b.part;
        plan.pictures.push_back(std::move(picture));
    }
    return plan;
}

FillResult FillInvoice(const ShipmentToPrint& shipment, const std::shared_ptr<const CInvoiceLayout>& layout,
                       const FillServices& services, const InvoiceFillOptions& options) {
    if (services.office == nullptr || services.prompt == nullptr || !layout || !layout->Usable())
        return FillResult::Fail(std::u16string(kNoInvoiceTemplateText));
    const ShipmentRecord& s = shipment.record;
    const CellPlan plan = PlanInvoice(shipment, *layout, services, options);
    // Saves too work on files of their own and replace the saved invoice only once it is whole;
    // the pictures go with the working workbook.
    WorkingFiles files(services.programFolder, "INVOICE", u"形式发票 " + CodePage::GbkToUtf16(FieldText(s.cnum)));
    CExcelAutomation xl(*services.office, *services.prompt);
    if (FillResult opened = OpenWorkbook(xl, *layout->Template(), files.Workbook(), u"Invoice"); !opened)
        return opened;
    if (FillResult done = CarryOut(plan, xl, files); !done)
        return done;
    if (options.toFile) {
        if (!xl.SaveAndClose())
            return FillResult::Fail(xl.GetErrorText());
        const std::filesystem::path saved = SavedInvoicePath(services.programFolder, FieldText(s.cnum));
        std::error_code ec;
        std::filesystem::rename(files.Workbook(), saved, ec);
        if (ec)
            return FillResult::Fail(u"形式发票文件保存失败: " + saved.u16string());
        return {};
    }
    const int copies = InvoiceCopies(options.copiesCode, services.baseData, std::string(FieldText(s.czefkind)));
    // A printed invoice is not kept: closed without saving, its working file removed. Every page goes:
    // a long invoice runs on over more than one.
    return PrintFilled(xl, services, copies, 0);
}

} // namespace orvik
