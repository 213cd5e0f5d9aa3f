/*
 * Holds the fixed tables of names that print templates may use, and recognises those names in GBK
 * text. The tables are written in UTF-8 and exposed through plain accessors; on first use they are
 * converted into one shared, read-only set of GBK strings, so matching compares GBK bytes with GBK
 * bytes. One function answers whether a placed name is known at all, the other turns an invoice
 * template line into a field number, row and column. A name's position in its table is its number,
 * so the order of entries is part of the contract with callers.
 */
#include "printing/PrintVocabulary.h"

#include <vector>

#include "platform/CodePage.h"

namespace orvik {

namespace {

using P = PrintedOn;

// The index is the field number: "发件人" is 0 and "收件人" is 8. Inserting or removing an entry
// renumbers everything after it. Too few entries would still compile and leave empty names at the
// end.
constexpr std::array<PrintField, kPrintFieldCount> kPrintFields = {{
    {"发件人", P::Both},       {"发件单位", P::Both},     {"发件地址", P::Both},     {"发件电话", P::Both},
    {"发件城市", P::Both},     {"发件邮编", P::Both},     {"发件省州", P::Both},     {"发件国家", P::Both},
    {"收件人", P::Both},       {"收件单位", P::Both},     {"收件地址", P::Both},     {"收件电话", P::Both},
    {"收件城市", P::Both},     {"收件邮编", P::Both},     {"收件省州", P::Both},     {"收件国家", P::Both},
    {"入重", P::Both},         {"业务日期", P::Both},     {"出发地", P::Both},       {"目的地", P::Both},
    {"发件单位简称", P::Neither}, {"备注1", P::Neither},  {"备注2", P::Neither},     {"备注3", P::Neither},
    {"备注4", P::Neither},     {"备注5", P::Neither},     {"物品描述", P::Both},     {"物品包装", P::Both},
    {"托运备注", P::Both},     {"声明价值", P::Both},     {"投保价值", P::Both},     {"件数", P::Both},
    {"到付运费", P::Both},     {"代收货款", P::Both},     {"客户帐号", P::Both},     {"物品名称数量", P::Neither},
    {"服务商", P::Neither},    {"出重", P::Neither},      {"标价", P::Neither},      {"报关费", P::Neither},
    {"标价-报关费", P::Neither}, {"收客户费", P::Label},  {"内部单号", P::Both},     {"转运单号", P::Both},
    {"参考号", P::Both},       {"标签", P::Both},         {"收件地址1", P::Both},    {"收件地址2", P::Both},
    {"收件地址3", P::Both},    {"发件地址1", P::Both},    {"发件地址2", P::Both},    {"发件地址3", P::Both},
    {"快件类型", P::Waybill},  {"文件√", P::Both},        {"包裹√", P::Waybill},     {"防水袋√", P::Waybill},
    {"记录ID", P::Neither},    {"来自ID", P::Neither},    {"报关单号", P::Both},     {"所属部门", P::Both},
    {"发件邮箱", P::Both},     {"收件邮箱", P::Both},     {"收件短信", P::Both},     {"发送日期", P::Neither},
    {"留用串", P::Both},       {"发送批次号", P::Neither}, {"物品描述外文", P::Neither}, {"留用数", P::Both},
    {"所属站点", P::Neither},  {"检查点", P::Neither},    {"操作员", P::Neither},    {"基础运费", P::Neither},
    {"燃附费", P::Neither},    {"提货费", P::Neither},    {"送货费", P::Neither},    {"保险费", P::Neither},
    {"包装费", P::Neither},    {"杂费", P::Neither},      {"结算指示", P::Both},     {"称重", P::Both},
    {"月结√", P::Both},        {"现付√", P::Waybill},     {"到付√", P::Waybill},     {"1件品名", P::Neither},
    {"1件转单号", P::Neither}, {"1件参考号", P::Neither}, {"1件称重", P::Neither},   {"1件尺寸", P::Neither},
    {"2件品名", P::Neither},   {"2件转单号", P::Neither}, {"2件参考号", P::Neither}, {"2件称重", P::Neither},
    {"2件尺寸", P::Neither},   {"3件品名", P::Neither},   {"3件转单号", P::Neither}, {"3件参考号", P::Neither},
    {"3件称重", P::Neither},   {"3件尺寸", P::Neither},   {"目的地编码", P::Both},   {"目的地英文", P::Both},
    {"发件短信", P::Both},     {"物品数量", P::Both},     {"物品单价", P::Both},     {"备用一", P::Both},
    {"备用二", P::Both},       {"备用三", P::Both},       {"备用四", P::Both},       {"备用五", P::Both},
}};

constexpr std::array<std::string_view, 15> kDirectNames = {
    "发件人姓名", "收件人姓名", "网络渠道", "付款方式", "内单号39码", "转单号39码", "物品别名", "物品甲码",
    "物品乙码",   "物品丙码",   "物品关税", "物品税率", "备注",       "分单序",     "物品明细备注",
};

// Stems only: a template writes them with a number behind, such as "物品名称1".
constexpr std::array<std::string_view, 4> kLabelGoodsDetailNames = {"物品名称", "物品编码", "物品数量", "物品价格"};

constexpr std::array<std::string_view, 11> kPictureAnchors = {
    "内单条码位图",  "转单条码位图",  "参考号条码位图", "报关号条码位图", "二维码位图",   "内单条码位图2",
    "内单条码位图3", "内单条码位图4", "转单条码位图2",  "转单条码位图3",  "转单条码位图4",
};

constexpr std::array<std::string_view, 2> kInvoicePictureAnchors = {"参考条码位图", "报关条码位图"};

// The closing bracket belongs to the marker, which keeps "[代收货款]" from matching the start of
// "[代收货款返回]".
constexpr std::array<std::string_view, kQrMarkerCount> kQrMarkers = {
    "[运单号]",   "[目的地]",   "[网络渠道]", "[类型]",     "[件数]",     "[重量]",     "[发件人]",
    "[发件单位]", "[发件地址]", "[发件电话]", "[发件邮编]", "[发件国家]", "[发件省州]", "[发件城市]",
    "[发件邮箱]", "[短信电话]", "[收件人]",   "[收件单位]", "[收件地址]", "[收件电话]", "[收件邮编]",
    "[收件国家]", "[收件省州]", "[收件城市]", "[收件邮箱]", "[收件短信]", "[物品描述]", "[物品数量]",
    "[物品单价]", "[物品包装]", "[托运备注]", "[声明价值]", "[投保价值]", "[计价货币]", "[原产地]",
    "[代收货款]", "[代收货款返回]", "[付款方式]", "[目的地编码]", "[目的地英文]", "[标签]", "[备注]",
};

// Numbered from 0, and "物品描述" must stay at kInvoiceDescriptionField (21). No name here begins
// another one; a longer name added after its own beginning would never be found, since the first
// match wins.
constexpr std::array<std::string_view, kInvoiceFieldCount> kInvoiceFields = {
    "运单号",     "快件重量",   "快件尺寸",   "寄件日期",   "打印日期",   "收件人单位", "收件人姓名",
    "收件人地址", "收件人电话", "收件人邮编", "收件人城市", "收件人省州", "收件人国家", "寄件人单位",
    "寄件人姓名", "寄件人地址", "寄件人电话", "寄件人邮编", "寄件人城市", "寄件人省州", "寄件人国家",
    "物品描述",   "物品数量",   "物品单价",   "原产地",     "小计金额",   "总计金额",   "快件件数",
    "标签",       "包装",       "托运备注",   "留用串",     "留用数",     "内单号",     "转单号",
    "参考号",     "报关号",     "声明价",     "备用一",     "备用二",     "备用三",     "备用四",
    "备用五",     "物品别名",   "物品甲码",   "物品乙码",   "物品丙码",   "物品关税",   "物品税率",
    "件称重",     "件长宽高",   "件内单号",   "件转单号",   "件参考号",   "总计关税",   "总计称重",
};

// Keeps the order, so an index into the table is also valid for the GBK list.
template <std::size_t N>
std::vector<std::string> GbkOf(const std::array<std::string_view, N>& names) {
    std::vector<std::string> out;
    out.reserve(N);
    for (std::string_view n : names)
        out.push_back(CodePage::Utf8ToGbk(n));
    return out;
}

struct GbkNames {
    std::vector<std::string> printFields;
    std::vector<std::string> direct = GbkOf(kDirectNames);
    std::vector<std::string> anchors = GbkOf(kPictureAnchors);
    std::vector<std::string> invoiceAnchors = GbkOf(kInvoicePictureAnchors);
    std::vector<std::string> goodsDetail = GbkOf(kLabelGoodsDetailNames);
    std::vector<std::string> invoiceFields = GbkOf(kInvoiceFields);
    std::string description = CodePage::Utf8ToGbk("物品描述");
    // The print fields are structs rather than bare names, so GbkOf cannot convert them.
    GbkNames() {
        for (const PrintField& f : kPrintFields)
            printFields.push_back(CodePage::Utf8ToGbk(f.name));
    }
};

// Built on the first call, once even with several threads, and never changed afterwards;
// references into it stay valid until the program ends.
const GbkNames& Names() {
    static const GbkNames names;
    return names;
}

// Finds `word` in `text` starting on a character boundary.
bool ContainsAligned(std::string_view text, std::string_view word) {
    // Stepping by whole characters matters because the second byte of one GBK character and the
    // first byte of the next can together equal a byte pair of the word.
    for (std::size_t at = 0; at + word.size() <= text.size(); at = CodePage::NextCharEnd(text, at))
        if (text.compare(at, word.size(), word) == 0)
            return true;
    return false;
}

} // namespace

const std::array<PrintField, kPrintFieldCount>& PrintFields() { return kPrintFields; }

// A number outside 0-107 throws std::out_of_range; a negative one becomes a huge index and throws
// too.
const std::string& PrintFieldGbk(int number) { return Names().printFields.at(static_cast<std::size_t>(number)); }

const std::array<std::string_view, 15>& DirectNames() { return kDirectNames; }
const std::array<std::string_view, 4>& LabelGoodsDetailNames() { return kLabelGoodsDetailNames; }
const std::array<std::string_view, 11>& PictureAnchors() { return kPictureAnchors; }
const std::array<std::string_view, 2>& InvoicePictureAnchors() { return kInvoicePictureAnchors; }
const std::array<std::string_view, kQrMarkerCount>& QrMarkers() { return kQrMarkers; }
const std::array<std::string_view, kInvoiceFieldCount>& InvoiceFields() { return kInvoiceFields; }

// Compares exact bytes and does not look at printedOn, so fields marked Neither count as known as
// well.
bool IsKnownPlacedName(std::string_view gbkName) {
    const GbkNames& n = Names();
    for (const auto* list : {&n.printFields, &n.direct, &n.anchors, &n.invoiceAnchors})
        for (const std::string& name : *list)
            if (name == gbkName)
                return true;
    // Numbered goods details of labels: "物品名称1", ...
    for (const std::string& stem : n.goodsDetail) {
        // The size test comes first: it ensures a character after the stem, which the last test
        // reads. "物品名称1" and "物品名称10" pass; "物品名称", "物品名称0" and "物品名称01" do not.
        if (gbkName.size() > stem.size() && gbkName.compare(0, stem.size(), stem) == 0 &&
            gbkName.find_first_not_of("0123456789", stem.size()) == std::string_view::npos &&
            gbkName[stem.size()] != '0')
            return true;
    }
    return false;
}

std::optional<InvoiceLine> ParseInvoiceLine(std::string_view gbkLine) {
    // The length test also covers the empty line before its first byte is read.
    if (gbkLine.size() <= 7 || gbkLine.size() >= 254 || gbkLine[0] == '#' || gbkLine[0] == '!')
        return std::nullopt;
    // Upper case for single-byte characters only: a GBK trail byte may be a
    // lower-case letter, and changing it would change the character.
    std::string line(gbkLine);
    for (std::size_t at = 0; at < line.size();) {
        std::size_t next = CodePage::NextCharEnd(line, at);
        // A step of one byte marks a single-byte character. This lets "=b12" count as "=B12".
        if (next == at + 1 && line[at] >= 'a' && line[at] <= 'z')
            line[at] = static_cast<char>(line[at] - 'a' + 'A');
        at = next;
    }
    std::size_t eq = std::string_view::npos;
    for (std::size_t at = 0; at < line.size(); at = CodePage::NextCharEnd(line, at)) {
        if (line[at] == '=') {
            eq = at;
            break;
        }
    }
    // Only the first "=" is considered. At least two bytes must follow it, which makes the reads
    // of the letter and the first digit valid.
    if (eq == std::string_view::npos || eq + 2 >= line.size() || line[eq + 1] < 'A' || line[eq + 1] > 'Z')
        return std::nullopt;
    long long row = 0;
    std::size_t at = eq + 2;
    // A digit must follow the letter directly, so "=AB5" is refused and columns end at Z.
    if (line[at] < '0' || line[at] > '9')
        return std::nullopt;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        // The cap keeps a long run of digits from overflowing while still leaving the row above
        // the limit tested below. Text after the digits is ignored.
        row = std::min<long long>(row * 10 + (line[at] - '0'), 1LL << 31);
        ++at;
    }
    if (row < 1 || row > 65536)
        return std::nullopt; // beyond the sheet: placed nowhere
    InvoiceLine placed;
    placed.row = static_cast<int>(row);
    // Columns count from 1: A gives 1, B gives 2, Z gives 26.
    placed.column = line[eq + 1] - 'A' + 1;
    const GbkNames& n = Names();
    // Tested before the other names and anywhere in the line, so "收件人姓名 物品描述=C5" gives field 21,
    // not 6.
    if (ContainsAligned(line, n.description)) {
        placed.field = kInvoiceDescriptionField;
        return placed;
    }
    for (int i = 0; i < kInvoiceFieldCount; ++i) {
        const std::string& name = n.invoiceFields[static_cast<std::size_t>(i)];
        // Other text may stand between the name and "=". The line is upper-cased by now, so a
        // field name with lower-case Latin letters could not match.
        if (line.compare(0, name.size(), name) == 0) {
            placed.field = i;
            return placed;
        }
    }
    return std::nullopt;
}

} // namespace orvik
