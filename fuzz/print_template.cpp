// A template's definition text as a file or the server hands it over: both
// definition sections, every option the fills read, the label sheet layout,
// the invoice lines and the invoice layout.
//
// Input: the bytes of the .txt file.

#include "platform/CodePage.h"
#include "printing/InvoiceLayout.h"
#include "printing/LabelSheetLayout.h"
#include "printing/PrintTemplate.h"
#include "printing/PrintVocabulary.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

// Rows and columns count from 1, and both limits are still on the sheet.
bool OnSheet(const CellRef& cell) {
    return cell.row >= 1 && cell.row <= kSheetRows && cell.column >= 1 && cell.column <= kSheetColumns;
}

const std::vector<std::string>& Keys() {
    // The lookups get their keys as GBK bytes, so the literals are converted, once for all inputs.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const char* k : {"横向标签个数", "纵向标签个数", "横向每标签占有栏数", "纵向每标签占有行数",
                              "标签横向间隔栏数", "标签纵向间隔行数", "物品明细打印最大条数", "物品名称语言选择",
                              "物品第二组右移列数", "物品名称首行", "物品数量首行", "条码不要字符", "全部转换大写",
                              "内单条码宽", "内单条码宽2", "文件", "包裹", "月结", "二维码宽"})
            out.push_back(CodePage::Utf8ToGbk(k));
        return out;
    }();
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::AsText(data, size);
    auto loaded = std::make_shared<CPrintTemplate>(TemplateKind::Label, u"fuzz");
    loaded->SetContents(std::string(text), {1});
    for (const ListDefinition& d : loaded->ListDefinitions()) {
        FUZZ_CHECK(OnSheet(d.cell));
        FUZZ_CHECK(d.name.size() <= CPrintTemplate::kMaxDefinitionText);
        FUZZ_CHECK(text.find(d.name) != std::string_view::npos);
        int column = 0;
        int row = 0;
        // Only success is checked, not that the cell equals d.cell, so a name defined twice passes
        // whichever of its cells comes back.
        FUZZ_CHECK(loaded->FindField(d.name, column, row));
    }
    for (const HeaderDefinition& d : loaded->HeaderDefinitions()) {
        FUZZ_CHECK(OnSheet(d.cell));
        FUZZ_CHECK(d.text.size() <= CPrintTemplate::kMaxDefinitionText);
    }
    // Each key goes through every getter, whatever kind of value it is meant to have; results
    // without a rule to check are dropped.
    for (const std::string& key : Keys()) {
        (void)loaded->GetIntOption(key);
        std::u16string value = loaded->GetTextOption(key);
        FUZZ_CHECK(value.empty() || (value.front() != u' ' && value.back() != u' '));
        int row = 0;
        int column = 0;
        // A negative result means no cell, and row and column are then not looked at.
        if (loaded->GetCellOption(key, row, column) >= 0)
            FUZZ_CHECK(OnSheet(CellRef{row, column}));
        (void)loaded->GetSection(key);
        (void)loaded->HasFlag(key);
    }

    CLabelSheetLayout layout;
    // Binding must succeed even for an empty text, unlike the invoice layout below, which refuses
    // one.
    FUZZ_CHECK(layout.BindTemplate(loaded));
    FUZZ_CHECK(layout.LabelsPerSheet() >= 1 && layout.LabelsPerSheet() <= 200);
    for (int field = 0; field < kPrintFieldCount; ++field) {
        // The first, second and last label. With one label per sheet these are slots 0, 1 and 0,
        // so slot 1 is then past the end, and a cell given for it must still be on the sheet.
        for (int slot : {0, 1, layout.LabelsPerSheet() - 1}) {
            int column = 0;
            int row = 0;
            if (layout.FieldCell(field, column, row, slot))
                FUZZ_CHECK(OnSheet(CellRef{row, column}));
        }
    }

    // The invoice layout places only what some line of the text places.
    CInvoiceLayout invoice;
    FUZZ_CHECK(invoice.BindInvoiceLayout(loaded) == !text.empty());
    for (int field = 0; field < kInvoiceFieldCount; ++field) {
        int column = 0;
        int row = 0;
        // Row comes before column here, while the label layout's FieldCell takes column first;
        // swapped arguments would still compile. The column limit is 26, not kSheetColumns.
        if (invoice.FieldCell(field, row, column)) {
            FUZZ_CHECK(column >= 1 && column <= 26);
            FUZZ_CHECK(row >= 1 && row <= kSheetRows);
        }
    }

    // Every line as an invoice template line.
    for (std::size_t at = 0; at < text.size();) {
        // Either character ends a line, so "a\r\nb" gives "a", an empty line and "b". The start
        // moves past the end found, or to the end of the text, so the loop finishes.
        std::size_t end = text.find_first_of("\r\n", at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (std::optional<InvoiceLine> placed = ParseInvoiceLine(line)) {
            FUZZ_CHECK(placed->field >= 0 && placed->field < kInvoiceFieldCount);
            FUZZ_CHECK(placed->column >= 1 && placed->column <= 26);
            FUZZ_CHECK(placed->row >= 1 && placed->row <= kSheetRows);
        }
    }
    return 0;
}
