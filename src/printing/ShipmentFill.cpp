/*
 * Turns shipments and a template into a printed waybill or label sheet in two phases, planning and
 * carrying out. A Planner gathers cell texts and pictures in one CellPlan and finds their cells
 * through a Placer, which answers either for the waybill or for one label slot. FillWaybill and
 * FillLabelSheet then open a working copy of the workbook, hand the plan to CarryOut and print, in
 * that order, and the first step that fails ends the fill with its result. Template names stand
 * here as UTF-8 literals and are looked up in GBK, while cell texts are UTF-16.
 */
#include "printing/ShipmentFill.h"


#include "common/ExcelAutomation.h"
#include "common/FieldEncoding.h"
#include "common/NumberText.h"
#include "platform/CodePage.h"
#include "printing/Copies.h"
#include "printing/FillParts.h"
#include "shipment/GoodsDictionary.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

template <std::size_t N>
std::u16string Gbk(const char (&field)[N]) {
    return CodePage::GbkToUtf16(FieldText(field));
}

// One barcode a template may place: the anchor names its cell, the stem and variant select its
// size options, and the part string for the sheet type goes into the planned picture's part. The
// source also indexes groupAnchored in Pictures, so it must stay within 0 to 3.
struct PictureGroup {
    const char* anchor;  // UTF-8
    const char* stem;    // key stem, UTF-8
    int variant;
    int source;          // 0 cnum, 1 cno, 2 crno, 3 ccno
    const char* labelPart;   // nullptr: not on labels
    const char* waybillPart;
};

// Order matters: Pictures walks the table once, so variant 1 of a source must stand before its
// variants 2 to 4, or these would be skipped. With the two nullptr entries a label can carry eight
// of these barcodes and a waybill ten.
constexpr PictureGroup kPictures[] = {
    {"内单条码位图", "内单条码", 1, 0, "_N1", "_N1"},   {"内单条码位图2", "内单条码", 2, 0, "_N2", "_N2"},
    {"内单条码位图3", "内单条码", 3, 0, "_N3", "_N3"},  {"内单条码位图4", "内单条码", 4, 0, nullptr, "_N4"},
    {"转单条码位图", "转单条码", 1, 1, "_Z1", "_1"},    {"转单条码位图2", "转单条码", 2, 1, "_Z2", "_2"},
    {"转单条码位图3", "转单条码", 3, 1, "_Z3", "_3"},   {"转单条码位图4", "转单条码", 4, 1, nullptr, "_4"},
    {"参考号条码位图", "参考号条码", 1, 2, "_R8", "_R1"}, {"报关号条码位图", "报关号条码", 1, 3, "_C9", "_C1"},
};

// A piece's place in its record's sequence: "2/3".
std::u16string PieceText(int piece, int pieces) { return NumberText(piece) + u"/" + NumberText(pieces); }

// Where a name goes: on a waybill its own cell, on a label moved to the slot.
struct Placer {
    const CPrintTemplate& t;
    // Null means a waybill, and the slot is then ignored.
    const CLabelSheetLayout* layout; // labels only
    int slot;
    bool Cell(std::string_view gbkName, int& row, int& column) const {
        if (layout != nullptr)
            return layout->NamedCell(gbkName, column, row, slot);
        // The lookups take column before row, the reverse of this method's own parameters. A field
        // found with a row or column below 1 counts as not placed.
        return t.FindField(gbkName, column, row) && row >= 1 && column >= 1;
    }
};

// Decides what a label sheet or a waybill puts where, from the template and
// the shipments alone: no office is asked anything.
class Planner {
public:
    // Template and services are held by reference and must outlive the planner; the options are
    // copied, since the default argument is a temporary that ends with the constructor call.
    Planner(const CPrintTemplate& t, const FillServices& services, bool label, const WaybillFillOptions& options = {})
        : m_template(t), m_services(services), m_label(label), m_options(options) {
        m_upperCase = t.GetIntOption(G("全部转换大写")) == 1;
        m_lineBreaks = m_label && t.GetIntOption(G("换行转空格")) == 1;
        m_noText = t.GetIntOption(G("条码不要字符")) == 1;
        // Below 1 means no goods lines: a waybill then gets no goods table, and a label falls back
        // to the goods fields of the record itself.
        m_maxGoods = t.GetIntOption(G("物品明细打印最大条数"));
        m_language = t.GetIntOption(G("物品名称语言选择"));
        m_names = m_label ? ItemNames() : WaybillItemNames(t);
    }

    // Handed out by reference so that one planner can gather several labels and the caller can
    // move the result out at the end; the planner is not to be used after that.
    CellPlan& Plan() { return m_plan; }

    // An empty text, or one that is only the apostrophe, adds nothing to the plan, so the
    // template's cell is not touched.
    void Write(int row, int column, const std::u16string& text) {
        // A leading apostrophe asks the spreadsheet to keep a value as text;
        // the cell is written as text anyway, and this office would print the mark.
        std::u16string_view value = text;
        // Only one mark is removed: "''5" is planned as "'5".
        if (!value.empty() && value.front() == u'\'')
            value.remove_prefix(1);
        if (!value.empty())
            m_plan.texts.push_back({row, column, std::u16string(value)});
    }

    // A name the template does not place is silently skipped; this is how a template chooses what
    // it shows.
    void WriteNamed(const Placer& at, const char* utf8Name, const std::u16string& text) {
        int row = 0;
        int column = 0;
        if (!text.empty() && at.Cell(G(utf8Name), row, column))
            Write(row, column, text);
    }

    // The print fields and the directly looked-up names of one shipment.
    void Values(const ShipmentToPrint& shipment, const Placer& at, const LabelSlot* slot, int slotIndex = -1) {
        const ShipmentRecord& s = shipment.record;
        PrintSetup setup;
        setup.kind = m_label ? FillKind::Label : FillKind::Waybill;
        setup.baseData = m_services.baseData;
        setup.account = m_services.account;
        setup.names = m_names;
        setup.parties.upperCase = m_upperCase;
        setup.parties.lineBreaksToBlanks = m_lineBreaks;
        setup.senderSection = m_template.GetSection(G("发件人定义"));
        setup.recipientSection = m_template.GetSection(G("收件人定义"));
        std::array<std::u16string, kPrintFieldCount> values = PrintFieldValues(s, setup);
        // The options act after the values are computed and before they are written, so a cleared
        // field simply drops out in Write. Labels ignore them.
        if (!m_label) {
            // The range check keeps a number outside the print fields from indexing past the
            // array.
            for (int field : m_options.emptyFields)
                if (field >= 0 && field < kPrintFieldCount)
                    values[static_cast<std::size_t>(field)].clear();
            // Set after the clearing loop, so a given date prints even if field 17 is listed as
            // empty. The 255 units include a leading apostrophe, which leaves 254 for the date
            // itself.
            if (m_options.date)
                values[17] = m_options.date->substr(0, 255);
        }
        for (int field = 0; field < kPrintFieldCount; ++field) {
            int row = 0;
            int column = 0;
            if (at.Cell(PrintFieldGbk(field), row, column))
                Write(row, column, values[static_cast<std::size_t>(field)]);
        }
        PartyTexts sender = SenderTexts(s, setup.parties);
        PartyTexts recipient = RecipientTexts(s, setup.parties);
        WriteNamed(at, "发件人姓名", sender.name);
        WriteNamed(at, "收件人姓名", recipient.name);
        WriteNamed(at, "网络渠道", Gbk(s.czefkind));
        // Code 39 uses the asterisk as its start and stop character, so EC12 becomes "*EC12*". An
        // empty number has to be caught here, because "**" is not empty and WriteNamed would write
        // it.
        if (!FieldText(s.cnum).empty())
            WriteNamed(at, "内单号39码", u"*" + Gbk(s.cnum) + u"*");
        if (!m_label) {
            WriteNamed(at, "付款方式", m_names.Payment(s.npayway));
            if (m_options.transferCode39 && !FieldText(s.cno).empty())
                WriteNamed(at, "转单号39码", u"*" + Gbk(s.cno) + u"*");
        }
        // Labels write these names whatever the goods option says; only a waybill can switch them
        // off.
        if (m_label || m_options.goods) {
            WriteNamed(at, "物品别名", Gbk(s.cgoodsa));
            WriteNamed(at, "物品甲码", Gbk(s.cgcodea));
            WriteNamed(at, "物品乙码", Gbk(s.cgcodeb));
            WriteNamed(at, "物品丙码", Gbk(s.cgcodec));
            WriteNamed(at, "物品关税", FixedText(s.fgcustom, 2));
            WriteNamed(at, "物品税率", FixedText(s.fgcrate, 4));
        }
        if (m_label) {
            WriteNamed(at, "备注", Gbk(s.cmemo));
            // A piece below 1 means the label has no place in a sequence. A waybill passes no
            // slot, as FillWaybill writes its piece text page by page.
            if (slot != nullptr && slot->piece >= 1)
                WriteNamed(at, "分单序", PieceText(slot->piece, slot->pieces));
            LabelGoods(shipment, at);
        }
        Pictures(s, at, slotIndex);
    }

    // Barcodes and the QR code of one shipment.
    void Pictures(const ShipmentRecord& s, const Placer& at, int slot) {
        const CPrintTemplate& t = m_template;
        // One flag per source, set as soon as variant 1 has a cell, even when its number then
        // turns out to be empty or too short to draw.
        bool groupAnchored[4] = {false, false, false, false};
        for (const PictureGroup& p : kPictures) {
            const char* part = m_label ? p.labelPart : p.waybillPart;
            if (part == nullptr)
                continue;
            int row = 0;
            int column = 0;
            if (!at.Cell(G(p.anchor), row, column))
                continue;
            // The numbered variants only beside the first of their group.
            if (p.variant == 1)
                groupAnchored[p.source] = true;
            else if (!groupAnchored[p.source])
                continue;
            std::string_view text = BarcodeSourceText(s, p.source);
            // The number of source 0 is drawn from one character up, the others from four: "A17"
            // as cno gives no barcode, "A170" does.
            if (text.empty() || (p.source != 0 && text.size() < 4))
                continue;
            PlannedPicture picture;
            picture.kind = PlannedPicture::Kind::Code128;
            picture.row = row;
            picture.column = column;
            picture.text = std::string(text);
            picture.size = ReadBarcodeSize(t, p.stem, p.variant);
            picture.noText = m_noText;
            // Always cnum, even when the barcode itself encodes another of the shipment's numbers.
            picture.number = std::string(FieldText(s.cnum));
            // Several labels share one sheet, so the slot is appended to keep their parts apart:
            // "_Z1" in slot 2 becomes "_Z12". The label parts are all three characters long, so
            // the slot's digits cannot be mistaken for part of the stem.
            picture.part = std::string(part) + (m_label ? std::to_string(slot) : std::string());
            m_plan.pictures.push_back(std::move(picture));
        }
        int row = 0;
        int column = 0;
        std::u16string section = t.GetSection(G("二维码定义"));
        // The QR code needs both its definition section and a cell; with either one absent, only
        // the barcodes are planned.
        if (section.empty() || !at.Cell(G("二维码位图"), row, column))
            return;
        PlannedPicture picture;
        picture.kind = PlannedPicture::Kind::Qr;
        picture.row = row;
        picture.column = column;
        picture.text = QrText(section, s, m_services.baseData);
        const int qrSize = t.GetIntOption(G("二维码宽"));
        // A width below 50 is not used as given: 49 becomes -1, while 120 stays 120.
        picture.side = qrSize >= 50 ? qrSize : -1;
        picture.number = std::string(FieldText(s.cnum));
        picture.part = "_qr" + (m_label ? std::to_string(slot) : std::string());
        m_plan.pictures.push_back(std::move(picture));
    }

    void LabelGoods(const ShipmentToPrint& shipment, const Placer& at) {
        const ShipmentRecord& s = shipment.record;
        const CGoodsDictionary* dictionary = m_services.goods;
        // Without a dictionary the name is only converted from GBK, and the code below comes back
        // empty, which WriteNamed skips.
        auto translate = [&](std::string_view gbk) {
            return dictionary ? TranslateGoodsName(gbk, m_language, *dictionary) : CodePage::GbkToUtf16(gbk);
        };
        auto code = [&](std::string_view gbk) { return dictionary ? GoodsCode(gbk, *dictionary) : std::u16string(); };
        auto numbered = [](const char* stem, int k) { return std::string(stem) + std::to_string(k); };
        if (shipment.goods.empty() || m_maxGoods < 1) {
            WriteNamed(at, "物品名称1", translate(FieldText(s.cgoods)));
            WriteNamed(at, "物品编码1", code(FieldText(s.cgoods)));
            WriteNamed(at, "物品数量1", NumberText(s.iquantity));
            // The record's price is divided by 100 here, so 1250 prints as 12.50; the goods lines
            // further down print fprice without scaling.
            WriteNamed(at, "物品价格1", Gbk(s.cmoney) + FixedText(s.igprice / 100.0, 2));
            return;
        }
        int k = 0;
        for (const GoodsRecord& line : shipment.goods) {
            ++k;
            // Goes on instead of stopping, because k must end as the number of all lines for the
            // total below.
            if (k > m_maxGoods)
                continue;
            WriteNamed(at, numbered("物品名称", k).c_str(), translate(FieldText(line.cgoods)));
            WriteNamed(at, numbered("物品编码", k).c_str(), code(FieldText(line.cgoods)));
            WriteNamed(at, numbered("物品数量", k).c_str(), NumberText(line.iquantity));
            WriteNamed(at, numbered("物品价格", k).c_str(), Gbk(s.cmoney) + FixedText(line.fprice, 2));
        }
        // The remark appears only when lines were left out: with a maximum of 3 and five lines,
        // three are written and the remark reads "Total:5.".
        if (k > m_maxGoods)
            WriteNamed(at, "物品明细备注", u"Total:" + NumberText(k) + u".");
    }

    // The goods table of a waybill: each value in its own column, placed columns only.
    void WaybillGoods(const ShipmentToPrint& shipment) {
        const CPrintTemplate& t = m_template;
        if (!m_options.goods || m_maxGoods < 1 || shipment.goods.empty())
            return;
        int firstRow = -1;
        // Gives -1 for a key the template does not place, which put below takes as a column to
        // leave out.
        auto column = [&](const char* key) {
            int row = 0;
            int col = 0;
            if (t.GetCellOption(G(key), row, col) < 0)
                return -1;
            return col;
        };
        // All columns share one first row. The loop does not stop at the first hit, so the last
        // placed key in this list decides it. Quantity, price, duty, rate and goods code are not
        // consulted, so a template placing only those gets no table.
        for (const char* key : {"物品名称首行", "物品别名首行", "物品甲码首行", "物品乙码首行", "物品丙码首行"}) {
            int row = 0;
            int col = 0;
            if (t.GetCellOption(G(key), row, col) >= 0)
                firstRow = row;
        }
        if (firstRow < 1)
            return;
        // The shift to a second group applies only when the maximum is even; an odd maximum passes
        // 0.
        const int shift = m_maxGoods % 2 == 0 ? t.GetIntOption(G("物品第二组右移列数")) : 0;
        const int name = column("物品名称首行");
        const int alias = column("物品别名首行");
        const int codeA = column("物品甲码首行");
        const int codeB = column("物品乙码首行");
        const int codeC = column("物品丙码首行");
        const int duty = column("物品关税首行");
        const int rate = column("物品税率首行");
        const int goodsCode = column("物品编码首行");
        const int quantity = column("物品数量首行");
        const int price = column("物品价格首行");
        const CGoodsDictionary* dictionary = m_services.goods;
        int k = 0;
        for (const GoodsRecord& line : shipment.goods) {
            // Can stop at once, unlike the label version, since no total of the lines is printed
            // here.
            if (k >= m_maxGoods)
                break;
            // The line index counts from 0 here, while the label names count from 1.
            GoodsLinePlace place = WaybillGoodsLine(k, m_maxGoods, shift);
            const int row = firstRow + place.rowOffset;
            auto put = [&](int col, const std::u16string& text) {
                // The test is on the column before the shift; otherwise an unplaced column of -1
                // plus a shift of 6 would pass as column 5.
                if (col >= 1)
                    Write(row, col + place.columnShift, text);
            };
            std::string_view goods = FieldText(line.cgoods);
            if (dictionary)
                put(goodsCode, GoodsCode(goods, *dictionary));
            put(name, dictionary ? TranslateGoodsName(goods, m_language, *dictionary) : CodePage::GbkToUtf16(goods));
            put(quantity, NumberText(line.iquantity));
            put(price, FixedText(line.fprice, 2));
            put(alias, Gbk(line.cgoodsa));
            put(codeA, Gbk(line.cgcodea));
            put(codeB, Gbk(line.cgcodeb));
            put(codeC, Gbk(line.cgcodec));
            put(duty, FixedText(line.fgcustom, 2));
            put(rate, FixedText(line.fgcrate, 4));
            ++k;
        }
    }

private:
    const CPrintTemplate& m_template;
    const FillServices& m_services;
    bool m_label;
    WaybillFillOptions m_options;
    CellPlan m_plan;
    ItemNames m_names;
    bool m_upperCase = false;
    bool m_lineBreaks = false;
    bool m_noText = false;
    int m_maxGoods = -1;
    int m_language = 0;
};

} // namespace

CellPlan PlanWaybill(const ShipmentToPrint& shipment, const CPrintTemplate& waybill, const FillServices& services,
                     const WaybillFillOptions& options) {
    Planner planner(waybill, services, false, options);
    // Without a layout the placer looks names up in the template directly.
    Placer at{waybill, nullptr, 0};
    planner.Values(shipment, at, nullptr);
    planner.WaybillGoods(shipment);
    CellPlan plan = std::move(planner.Plan());
    int row = 0;
    int column = 0;
    // Kept out of the ordinary texts because it changes from page to page. A record with an item
    // count below 1 is taken as one piece and prints "1/1".
    if (waybill.FindField(G("分单序"), column, row) && row >= 1 && column >= 1)
        plan.pieceCell = {row, column, shipment.record.iitem < 1 ? 1 : shipment.record.iitem};
    return plan;
}

CellPlan PlanLabelSheet(const std::vector<LabelToPrint>& labels, const CLabelSheetLayout& layout,
                        const FillServices& services) {
    CellPlan plan;
    if (!layout.IsBound())
        return plan;
    const CPrintTemplate& t = *layout.Template();
    // One planner serves the whole sheet, so the texts and pictures of all its labels end up in
    // the same plan.
    Planner planner(t, services, true);
    // Labels beyond the sheet's capacity are not planned, so the caller has to split longer lists
    // into sheets.
    for (std::size_t i = 0; i < labels.size() && static_cast<int>(i) < layout.LabelsPerSheet(); ++i) {
        // A null shipment leaves its slot blank, and the labels after it keep their own positions.
        if (labels[i].shipment == nullptr)
            continue;
        Placer at{t, &layout, static_cast<int>(i)};
        planner.Values(*labels[i].shipment, at, &labels[i].slot, static_cast<int>(i));
    }
    // Plan returns a reference to a member, so without the move the whole plan would be copied.
    return std::move(planner.Plan());
}

FillResult FillWaybill(const ShipmentToPrint& shipment, const std::shared_ptr<const CPrintTemplate>& waybill,
                       const FillServices& services, int copiesCode, const WaybillFillOptions& options) {
    // Tested before anything is dereferenced. A missing office or prompt is reported with the same
    // text as a missing template.
    if (!waybill || !services.office || !services.prompt)
        return FillResult::Fail(std::u16string(kNoWaybillTemplateText));
    const CellPlan plan = PlanWaybill(shipment, *waybill, services, options);
    // Declared before the automation object, so it is destroyed after it: the working files go
    // only once that object is gone.
    WorkingFiles files(services.programFolder, "BILL", u"面单 " + Gbk(shipment.record.cnum));
    CExcelAutomation xl(*services.office, *services.prompt);
    if (FillResult opened = OpenWorkbook(xl, *waybill, files.Workbook(), u"BILL"); !opened)
        return opened;
    if (FillResult done = CarryOut(plan, xl, files); !done)
        return done;
    const int copies = PrintCopies(copiesCode);
    // No piece cell on the template: the page is the same for every piece, so it is printed in a
    // single run.
    if (plan.pieceCell.pieces == 0)
        return PrintFilled(xl, services, copies, 1);
    // A page per piece, each with its place in the sequence.
    for (int piece = 1; piece <= plan.pieceCell.pieces; ++piece) {
        // A record of many pieces prints for long: a stop ends it between two pages.
        if (piece > 1 && services.stopRequested && services.stopRequested())
            return FillResult::Fail({}, FillResult::Status::Stopped);
        // The same open workbook serves all pages; only this cell is rewritten. With three pieces
        // and two copies, "1/3" is printed twice, then "2/3", then "3/3".
        if (!xl.SetCellTexts({{plan.pieceCell.row, plan.pieceCell.column, PieceText(piece, plan.pieceCell.pieces)}}))
            return FillResult::Fail(xl.GetErrorText());
        // A failure ends the sequence here, though earlier pages may already have gone to the
        // print target.
        if (FillResult printed = PrintFilled(xl, services, copies, 1); !printed)
            return printed;
    }
    return {};
}

FillResult FillLabelSheet(const std::vector<LabelToPrint>& labels,
                          const std::shared_ptr<const CLabelSheetLayout>& layout, const FillServices& services,
                          int copiesCode) {
    if (labels.empty() || !layout || !layout->IsBound() || !services.office || !services.prompt)
        return FillResult::Fail(std::u16string(kNoLabelTemplateText));
    const CellPlan plan = PlanLabelSheet(labels, *layout, services);
    // Named after its first label: "标签 EC… 1/3".
    std::u16string title = u"标签";
    // The plan accepts a null first shipment, so the title must too; it then stays the bare word.
    if (labels.front().shipment != nullptr) {
        const LabelSlot& slot = labels.front().slot;
        title += u" " + Gbk(labels.front().shipment->record.cnum);
        if (slot.piece >= 1)
            title += u" " + PieceText(slot.piece, slot.pieces);
    }
    WorkingFiles files(services.programFolder, "BILL", title);
    CExcelAutomation xl(*services.office, *services.prompt);
    if (FillResult opened = OpenWorkbook(xl, *layout->Template(), files.Workbook(), u"BILL"); !opened)
        return opened;
    if (FillResult done = CarryOut(plan, xl, files); !done)
        return done;
    // The whole sheet is one page and one print run, as the piece texts of its labels are already
    // in the plan.
    return PrintFilled(xl, services, PrintCopies(copiesCode), 1);
}

} // namespace orvik
