/*
 * Converts shipment entry texts to a ShipmentRecord and back, stores and removes shipments with
 * their goods and piece lines, and asks the server for a fee. The table kSpecs ties each text to
 * its control, label, limits and record field, and both directions walk it. A save calls
 * BuildShipmentRecord first, which checks the form and may correct its texts, then StoreShipment
 * with the record it returned. EntryForm::currentId links the steps: -1 means a new shipment,
 * another value the stored one being edited. Failed checks are reported through Prompt and end the
 * operation.
 */
#include "shipment/EntryForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/FieldEncoding.h"
#include "common/FieldToText.h"
#include "common/NumberText.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/Envelope.h"
#include "shipment/ShipmentRules.h"
#include "shipment/WaybillService.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

// Offset and size are taken from the record member itself, so a field that changes its length
// needs no edit here beyond its maximum. The maximum counts bytes without the terminating zero.
#define ORVIK_TEXT(name, control, label, minimum, maximum, field, store)                                        \
    EntryTextSpec {                                                                                          \
        EntryText::name, control, label, minimum, maximum, offsetof(ShipmentRecord, field),                  \
            sizeof(ShipmentRecord::field), TextStore::store                                                  \
    }
// These rows have no place in the record's text fields: offset and size are 0, and
// BuildShipmentRecord reads their texts as numbers one by one.
#define ORVIK_VALUE(name, control, label, store)                                                                \
    EntryTextSpec { EntryText::name, control, label, 0, 0, 0, 0, TextStore::store }

// Rows that are copied into character fields come first, then the date and the numbers. The loops
// up to kConvertedTextCount depend on that grouping, because the later rows carry no usable
// offset.
constexpr std::array<EntryTextSpec, kEntryTextCount> kSpecs = {{
    ORVIK_TEXT(Number, 1024, u"运单号", 7, 30, cnum, Plain),
    ORVIK_TEXT(Origin, 1022, u"出发地", 0, 62, caddrfrom, Plain),
    ORVIK_TEXT(Department, 1059, u"部门", 0, 30, cdepart, Plain),
    ORVIK_TEXT(Destination, 1023, u"目的地", 0, 62, cdes, Plain),
    ORVIK_TEXT(Kind, 1025, u"快递类别", 0, 15, czefkind, Plain),
    ORVIK_TEXT(Goods, 1065, u"物品名称", 0, 254, cgoods, Plain),
    ORVIK_TEXT(Tag, 1039, u"标签", 0, 15, cmark, Plain),
    ORVIK_TEXT(Memo, 1016, u"备注", 0, 254, cmemo, Plain),
    ORVIK_TEXT(Money, 1041, u"货币", 0, 3, cmoney, Plain),
    ORVIK_TEXT(GoodsOrigin, 1070, u"原产地", 0, 3, corigin, Plain),
    ORVIK_TEXT(Pack, 1040, u"包装", 0, 15, cpack, Plain),
    ORVIK_TEXT(TransNote, 1180, u"托运备注", 0, 63, ctransnote, Plain),
    ORVIK_TEXT(PayDir, 1069, u"结算指示", 0, 3, cpaydir, Plain),
    ORVIK_TEXT(RecipientAddress, 1035, u"收件地址", 5, 254, craddr, Foreign),
    ORVIK_TEXT(RecipientCity, 1038, u"收件城市", 0, 126, crcity, Foreign),
    ORVIK_TEXT(RecipientCountry, 1036, u"收件国家", 0, 126, crcountry, Foreign),
    ORVIK_TEXT(RecipientName, 1029, u"收件人", 1, 62, crname, Foreign),
    ORVIK_TEXT(RecipientEmail, 1032, u"收件E-Mail", 0, 62, cremail, Plain),
    ORVIK_TEXT(RecipientPhone, 1031, u"收件电话", 7, 62, crphone, Plain),
    ORVIK_TEXT(RecipientPostcode, 1030, u"收件邮编", 0, 15, crpost, Plain),
    ORVIK_TEXT(RecipientProvince, 1037, u"收件省州", 0, 62, crprovince, Foreign),
    ORVIK_TEXT(RecipientSms, 1034, u"收件短信", 0, 22, crsms, Plain),
    ORVIK_TEXT(RecipientCompany, 1033, u"收件单位", 0, 254, crunit, Foreign),
    ORVIK_TEXT(SenderAddress, 1049, u"发件地址", 0, 126, csaddr, Plain),
    ORVIK_TEXT(SenderCity, 1052, u"发件城市", 0, 63, cscity, Plain),
    ORVIK_TEXT(SenderCountry, 1050, u"发件国家", 0, 62, cscountry, Plain),
    ORVIK_TEXT(SenderName, 1054, u"发件人", 0, 30, csname, Plain),
    ORVIK_TEXT(SenderEmail, 1057, u"发件E-Mail", 0, 62, csemail, Plain),
    ORVIK_TEXT(SenderPhone, 1056, u"发件电话", 0, 62, csphone, Plain),
    ORVIK_TEXT(SenderPostcode, 1055, u"发件邮编", 0, 15, cspost, Plain),
    ORVIK_TEXT(SenderProvince, 1051, u"发件省州", 0, 30, csprovince, Plain),
    ORVIK_TEXT(SenderSms, 1053, u"发件短信", 0, 22, cssms, Plain),
    ORVIK_TEXT(SenderCompany, 1058, u"发件单位", 0, 126, csunit, Plain),
    ORVIK_TEXT(Transfer, 1134, u"转单号", 0, 30, cno, Plain),
    ORVIK_TEXT(Reference, 1135, u"参考号", 0, 30, crno, Plain),
    ORVIK_TEXT(Customs, 1136, u"报关号", 0, 30, ccno, Plain),
    ORVIK_TEXT(ReserveText, 1137, u"留用串", 0, 30, creserve, Plain),
    ORVIK_TEXT(Spare1, 1213, u"备用一", 0, 62, cby1, Plain),
    ORVIK_TEXT(Spare2, 1215, u"备用二", 0, 62, cby2, Plain),
    ORVIK_TEXT(Spare3, 1217, u"备用三", 0, 62, cby3, Plain),
    ORVIK_TEXT(Spare4, 1219, u"备用四", 0, 62, cby4, Plain),
    ORVIK_TEXT(Spare5, 1221, u"备用五", 0, 254, cby5, Plain),
    ORVIK_TEXT(GoodsAlias, 1234, u"物品别名", 0, 254, cgoodsa, Plain),
    ORVIK_TEXT(CodeA, 1235, u"物品甲码", 0, 62, cgcodea, Plain),
    ORVIK_TEXT(CodeB, 1236, u"物品乙码", 0, 62, cgcodeb, Plain),
    ORVIK_TEXT(CodeC, 1237, u"物品丙码", 0, 62, cgcodec, Plain),
    EntryTextSpec{EntryText::Date, 1003, u"业务日期", 8, 30, 0, 31, TextStore::Date},
    ORVIK_VALUE(Items, 1020, u"件数", Number),
    ORVIK_VALUE(Weight, 1027, u"重量", Number),
    ORVIK_VALUE(Amount, 1028, u"费用", Number),
    ORVIK_VALUE(Duty, 1238, u"关税", Number),
    ORVIK_VALUE(TaxRate, 1239, u"税率", Number),
    ORVIK_VALUE(Quantity, 1067, u"数量", Number),
    ORVIK_VALUE(UnitPrice, 1068, u"单价", Number),
    ORVIK_VALUE(Declared, 1071, u"申明价", Number),
    ORVIK_VALUE(Insured, 1064, u"保价", Number),
    ORVIK_VALUE(ReserveNumber, 1138, u"留用数", Number),
}};

#undef ORVIK_TEXT
#undef ORVIK_VALUE

// SpecOf uses the enum value as an index, so a row in the wrong place would apply another field's
// limits and offset. A forgotten row is caught too: the array's last element would be
// zero-initialised and its text would not match its index.
constexpr bool SpecsInOrder() {
    for (int i = 0; i < kEntryTextCount; ++i)
        if (static_cast<int>(kSpecs[static_cast<std::size_t>(i)].text) != i)
            return false;
    return true;
}
static_assert(SpecsInOrder(), "the table follows the order of EntryText");

// Valid for the Plain and Foreign rows alone; a number row has offset 0 and would point at the
// start of the record.
char* FieldAt(ShipmentRecord& record, const EntryTextSpec& spec) {
    return reinterpret_cast<char*>(&record) + spec.offset;
}
const char* FieldAt(const ShipmentRecord& record, const EntryTextSpec& spec) {
    return reinterpret_cast<const char*>(&record) + spec.offset;
}

// Copies byte by byte, which is right for ASCII such as formatted numbers; GBK text has to go
// through Gbk instead.
std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::u16string Gbk(std::string_view gbk) { return CodePage::GbkToUtf16(gbk); }

// Changes a to z and leaves other characters, Chinese or full-width ones included, as they are.
void UpperAscii(std::u16string& text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
}

void ShowError(Prompt& prompt, std::u16string_view text) { prompt.Message(text, kFieldErrorCaption, PromptIcon::Error); }

// The foreign-text conversion of the six recipient fields, with FieldToText's limits and messages.
bool ForeignFieldToText(std::u16string& formText, const EntryTextSpec& spec, char* field, Prompt& prompt) {
    // Trims the form's own text, so the operator sees what was measured.
    TrimBlanks(formText);
    // One byte of the field is kept for the terminating zero even if the table's maximum were as
    // large as the field.
    const int limit = std::min<int>(spec.maximum, static_cast<int>(spec.size) - 1);
    // The whole converted text is checked: the foreign form only when it fits
    // the limit, else GBK with "?"; either one too long is refused, not cut.
    std::string bytes = EncodeFieldText(formText, static_cast<std::size_t>(limit) + 1);
    // Lengths are in encoded bytes, not characters. Both refusals come before the first write, so
    // a refused text leaves the record's field untouched.
    if (static_cast<int>(bytes.size()) < spec.minimum) {
        RefuseFieldLength(prompt, spec.label, true, spec.minimum);
        return false;
    }
    if (static_cast<int>(bytes.size()) > limit) {
        RefuseFieldLength(prompt, spec.label, false, limit);
        return false;
    }
    std::memcpy(field, bytes.data(), bytes.size());
    // Clears the whole tail: it terminates the text and leaves no bytes of an earlier value behind
    // it. At least one byte remains, since the size is at most limit.
    std::memset(field + bytes.size(), 0, spec.size - bytes.size());
    return true;
}

bool ConvertText(EntryForm& form, const EntryTextSpec& spec, ShipmentRecord& record, Prompt& prompt) {
    std::u16string& text = form[spec.text];
    char* field = FieldAt(record, spec);
    if (spec.store == TextStore::Foreign)
        return ForeignFieldToText(text, spec, field, prompt);
    return FieldToText(text, std::span<char>(field, spec.size), spec.minimum, spec.maximum, spec.label,
                       ReferenceMode::Off, prompt);
}

// A number field: empty is 0; refused (with the field named) when it is not
// a number, negative, or, for the integer fields, not a whole number in range.
std::optional<double> ReadNumber(EntryForm& form, EntryText text, bool integer, Prompt& prompt) {
    const EntryTextSpec& spec = SpecOf(text);
    std::optional<double> value = ParseAmount(form[text]);
    std::u16string name = u"[" + std::u16string(spec.label) + u"]";
    // Infinity and NaN have to go here: a NaN is not below 0 and would pass the next test as a
    // valid amount.
    if (!value || !std::isfinite(*value)) {
        ShowError(prompt, name + std::u16string(kNotANumberText));
        return std::nullopt;
    }
    if (*value < 0) {
        ShowError(prompt, name + std::u16string(kNegativeValueText));
        return std::nullopt;
    }
    // The upper bound is 2,147,483,647, so the casts to 32 bits in BuildShipmentRecord cannot
    // overflow. A value such as 2.5 is refused rather than rounded.
    if (integer && (*value != std::floor(*value) || *value > std::numeric_limits<std::int32_t>::max())) {
        ShowError(prompt, name + u"请输入整数。");
        return std::nullopt;
    }
    return value;
}

// Reads an amount that the record keeps as an integer in hundredths: 12.50 becomes 1250. The
// 32-bit range ends at 21,474,836.47, and a larger amount gets its own message because it is a
// proper number that merely does not fit.
std::optional<std::int32_t> ReadScaled(EntryForm& form, EntryText text, Prompt& prompt) {
    std::optional<double> value = ReadNumber(form, text, false, prompt);
    if (!value)
        return std::nullopt;
    std::optional<std::int32_t> scaled = ToScaledInt(*value, kMoneyScale);
    if (!scaled)
        ShowError(prompt, u"[" + std::u16string(SpecOf(text).label) + u"]数值过大。");
    return scaled;
}

// Works on a copy, for places that test or compare a text without changing the form.
std::u16string Trimmed(std::u16string text) {
    TrimBlanks(text);
    return text;
}

// GBK text cut to `limit` bytes on a character boundary with "..." when it is
// longer than `longest`, so that a summary always fits its field.
std::string CutSummary(std::string text, std::size_t longest, std::size_t keep) {
    if (text.size() <= longest)
        return text;
    text.resize(CodePage::CutAtCharBoundary(text, keep));
    return text + "...";
}

// Compares GBK bytes; both texts begin on a character boundary, so equal bytes mean equal
// characters.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The longest of `names` that `text` begins with (one name may begin another:
// 印度尼西亚 and 印度); empty when none.
std::string_view LongestPrefix(std::string_view text, std::span<const std::string> names) {
    std::string_view best;
    for (const std::string& name : names)
        if (name.size() > best.size() && StartsWith(text, name))
            best = name;
    return best;
}

// The destination table's names are GBK, so the literals are converted once here and then compared
// as bytes.
std::vector<std::string> GbkList(std::initializer_list<std::u16string_view> names) {
    std::vector<std::string> out;
    for (std::u16string_view name : names)
        out.push_back(CodePage::Utf16ToGbk(name));
    return out;
}

// Cities such as 北京 stand in the list as provinces of their own; ApplyDestination then uses the
// same name for the city.
const std::vector<std::string>& Provinces() {
    static const std::vector<std::string> names = GbkList({
        u"安徽", u"福建", u"甘肃", u"广东", u"广西", u"贵州", u"海南", u"河北", u"河南", u"黑龙江", u"湖北", u"湖南",
        u"吉林", u"江苏", u"江西", u"辽宁", u"内蒙古", u"宁夏", u"青海", u"山东", u"山西", u"陕西", u"四川", u"西藏",
        u"新疆", u"云南", u"浙江", u"重庆", u"北京", u"天津", u"上海", u"台湾", u"香港", u"澳门"});
    return names;
}

// A country missing here is no error: ApplyDestination then keeps the destination's English name
// as the country.
const std::vector<std::string>& Countries() {
    static const std::vector<std::string> names = GbkList({
        u"日本", u"韩国", u"印度尼西亚", u"马来西亚", u"印度", u"巴基斯坦", u"越南", u"泰国", u"菲律宾", u"柬埔寨",
        u"蒙古", u"美国", u"加拿大", u"巴西", u"墨西哥", u"阿根廷", u"智利", u"古巴", u"澳大利亚", u"新西兰",
        u"英国", u"法国", u"德国", u"意大利", u"西班牙", u"俄罗斯", u"葡萄牙", u"希腊", u"荷兰", u"爱尔兰",
        u"奥地利", u"丹麦", u"挪威", u"比利时", u"瑞典", u"瑞士", u"土耳其", u"罗马尼亚", u"乌克兰", u"匈牙利"});
    return names;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; ParseBusinessDate tests it first in the same
// condition. February 2024 gives 29 and February 2023 gives 28.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

const EntryTextSpec& SpecOf(EntryText text) { return kSpecs[static_cast<std::size_t>(text)]; }

// Number is also the answer for a value outside the listed locks, so a new lock needs its own case
// here.
EntryText LockedText(EntryLock lock) {
    switch (lock) {
    case EntryLock::Origin: return EntryText::Origin;
    case EntryLock::RecipientName: return EntryText::RecipientName;
    case EntryLock::RecipientPostcode: return EntryText::RecipientPostcode;
    case EntryLock::SenderName: return EntryText::SenderName;
    case EntryLock::SenderPostcode: return EntryText::SenderPostcode;
    default: return EntryText::Number;
    }
}

std::u16string AmountText(double value, int decimals) { return FixedText(value, decimals); }

// Sets the currency, which ResetEntryForm does not touch; a currency changed by the operator
// therefore carries over from one shipment to the next.
EntryForm InitialEntryForm() {
    EntryForm form;
    form[EntryText::Money] = u"USD";
    form[EntryText::PayDir] = u"PP";
    form[EntryText::GoodsOrigin] = u"CN";
    form[EntryText::Items] = u"1";
    form[EntryText::Quantity] = u"1";
    form[EntryText::UnitPrice] = AmountText(1, 2);
    form.itemType = 1;
    form.payway = 1;
    return form;
}

// Prepares the form for a new shipment: clears it, applies the defaults and then puts the locked
// texts back. The express kind and the currency are not touched and carry over.
void ResetEntryForm(EntryForm& form, const EntryDefaults& defaults, std::u16string_view today) {
    // Locked fields keep what they hold; the number's lock keeps it empty.
    std::array<std::u16string, kEntryLockCount> kept;
    // Saved before anything is cleared and whether locked or not; the loop at the end decides
    // which texts return.
    for (int i = 0; i < kEntryLockCount; ++i)
        kept[static_cast<std::size_t>(i)] = form[LockedText(static_cast<EntryLock>(i))];

    // From here on StoreShipment appends a new shipment instead of overwriting the one shown
    // before.
    form.currentId = -1;
    form.goods.clear();
    form.pieces.clear();
    form.piecesChanged = false;
    form.collect = {};
    form.language = 0;
    form.itemType = 1;
    form[EntryText::PayDir] = u"PP";
    form[EntryText::Amount] = AmountText(0, 2);

    // A date already in the form stays, so a batch can be entered for another day; today fills in
    // only for a blank one.
    if (Trimmed(form[EntryText::Date]).empty())
        form[EntryText::Date] = std::u16string(today);

    form[EntryText::Destination].clear();
    // keepGoods spares the goods texts for a run of similar parcels. The detailed goods lines were
    // dropped above in either case.
    if (!form.keepGoods) {
        form[EntryText::Goods].clear();
        form[EntryText::Declared] = AmountText(0, 2);
        form[EntryText::Insured] = AmountText(0, 2);
        form[EntryText::Pack].clear();
        form[EntryText::GoodsOrigin] = u"CN";
        form[EntryText::UnitPrice] = AmountText(1, 2);
        form[EntryText::Quantity] = u"1";
        form[EntryText::CodeA].clear();
        form[EntryText::CodeB].clear();
        form[EntryText::CodeC].clear();
        form[EntryText::Duty] = AmountText(0, 2);
        form[EntryText::TaxRate] = AmountText(0, 4);
        form[EntryText::GoodsAlias].clear();
    }

    form[EntryText::Items] = u"1";
    form[EntryText::Tag].clear();
    form[EntryText::Memo].clear();
    form[EntryText::Number].clear();
    for (EntryText t : {EntryText::RecipientName, EntryText::RecipientPostcode, EntryText::RecipientPhone,
                        EntryText::RecipientEmail, EntryText::RecipientSms, EntryText::RecipientCompany,
                        EntryText::RecipientAddress, EntryText::RecipientCountry, EntryText::RecipientProvince,
                        EntryText::RecipientCity})
        form[t].clear();
    form[EntryText::TransNote].clear();
    form[EntryText::Weight] = AmountText(0, 3);
    form.marked = false;

    form[EntryText::Origin] = defaults.origin;
    form[EntryText::Department] = defaults.department;
    form[EntryText::SenderName] = defaults.senderName;
    form[EntryText::SenderPhone] = defaults.senderPhone;
    form[EntryText::SenderPostcode] = defaults.senderPostcode;
    form[EntryText::SenderCompany] = defaults.senderCompany;
    form[EntryText::SenderAddress] = defaults.senderAddress;
    form[EntryText::SenderCountry] = defaults.senderCountry;
    form[EntryText::SenderProvince] = defaults.senderProvince;
    form[EntryText::SenderCity] = defaults.senderCity;
    form[EntryText::SenderEmail] = defaults.senderEmail;
    form[EntryText::SenderSms] = defaults.senderSms;

    for (EntryText t : {EntryText::Transfer, EntryText::Reference, EntryText::Customs, EntryText::ReserveText,
                        EntryText::Spare1, EntryText::Spare2, EntryText::Spare3, EntryText::Spare4, EntryText::Spare5})
        form[t].clear();
    form[EntryText::ReserveNumber] = u"0";

    // Must follow the defaults, which would otherwise overwrite a locked origin or sender. The
    // number is left out because a repeated one would be refused as a duplicate.
    for (int i = 0; i < kEntryLockCount; ++i) {
        auto lock = static_cast<EntryLock>(i);
        if (lock != EntryLock::Number && form.Locked(lock))
            form[LockedText(lock)] = kept[static_cast<std::size_t>(i)];
    }
}

// Fills the form from a stored record; the goods and piece lines are taken over by value and moved
// in.
void LoadEntryForm(EntryForm& form, const ShipmentRecord& s, std::vector<GoodsRecord> goods,
                   std::vector<PieceRecord> pieces) {
    for (int i = 0; i < kConvertedTextCount; ++i) {
        const EntryTextSpec& spec = kSpecs[static_cast<std::size_t>(i)];
        const char* field = FieldAt(s, spec);
        // strnlen stops at the field's size, so a field filled to its last byte without a zero is
        // still read within its bounds.
        std::string_view bytes(field, strnlen(field, spec.size));
        // Only the Foreign fields may hold the foreign form written by EncodeFieldText; the others
        // are plain GBK.
        form.texts[static_cast<std::size_t>(i)] =
            spec.store == TextStore::Foreign ? DecodeFieldText(bytes) : Gbk(bytes);
    }
    form[EntryText::Date] = FormatBusinessDate(s.ddate);
    form[EntryText::Items] = Widen(std::to_string(s.iitem));
    form[EntryText::Weight] = AmountText(s.fweight, 3);
    form[EntryText::Amount] = AmountText(s.famount, 2);
    form[EntryText::Duty] = AmountText(s.fgcustom, 2);
    form[EntryText::TaxRate] = AmountText(s.fgcrate, 4);
    form[EntryText::Quantity] = Widen(std::to_string(s.iquantity));
    // Dividing by 100.0 keeps the hundredths: 1250 gives 12.50, where an integer division would
    // give 12.
    form[EntryText::UnitPrice] = AmountText(s.igprice / 100.0, 2);
    form[EntryText::Declared] = AmountText(s.idvalue / 100.0, 2);
    form[EntryText::Insured] = AmountText(s.iivalue / 100.0, 2);
    form[EntryText::ReserveNumber] = Widen(std::to_string(s.ireserve));
    // The form knows the choices 0 to 2 for these three values; a larger stored number is shown as
    // 2.
    form.itemType = std::min<int>(s.nitemtype, 2);
    form.language = std::min<int>(s.nlanguage, 2);
    form.payway = std::min<int>(s.npayway, 2);
    form.marked = s.bmark == 1;
    form.collect = {s.fsettle, s.fgoodst, s.fgoodsc};
    form.goods = std::move(goods);
    form.pieces = std::move(pieces);
    // The lines now equal the stored ones, so a save without further changes leaves the piece
    // table alone.
    form.piecesChanged = false;
    form.currentId = s.iid;
}

std::optional<RecordDate> ParseBusinessDate(std::u16string_view text) {
    std::array<int, 3> parts{};
    std::size_t part = 0;
    std::size_t i = 0;
    while (part < parts.size() && i < text.size()) {
        if (text[i] < u'0' || text[i] > u'9') {
            ++i;
            continue;
        }
        long long value = 0;
        // The cap stops a long run of digits from overflowing; a capped value lies far outside the
        // valid ranges and is refused below.
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            value = std::min<long long>(value * 10 + (text[i] - u'0'), 1'000'000);
        parts[part++] = static_cast<int>(value);
    }
    auto [year, month, day] = parts;
    // Two-digit years are a calendar date but never a business date.
    if (year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    return RecordDate{static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month),
                      static_cast<std::uint8_t>(day)};
}

// Gives 2024.03.05, ten characters, which meets the date's minimum of eight and is read back by
// ParseBusinessDate unchanged.
std::u16string FormatBusinessDate(const RecordDate& date) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d.%02d.%02d", date.year, date.month, date.day);
    return Widen(buffer);
}

// Checks the form field by field and returns the finished record, or nothing after the first
// refusal, so the operator gets one message at a time. Corrections such as an assigned number or
// capital letters stay in the form even when a later field is refused.
std::optional<ShipmentRecord> BuildShipmentRecord(EntryForm& form, const EntryContext& context, Prompt& prompt) {
    ShipmentRecord record{};
    // This is -1 for a new shipment; StoreShipment replaces it before appending.
    record.iid = form.currentId;

    // The date: its length like a text, then a real day.
    {
        std::u16string& date = form[EntryText::Date];
        char scratch[31];
        // The scratch text serves the length check alone; the record receives the parsed day
        // instead.
        if (!FieldToText(date, scratch, 8, 30, SpecOf(EntryText::Date).label, ReferenceMode::Off, prompt))
            return std::nullopt;
        std::optional<RecordDate> day = ParseBusinessDate(date);
        if (!day) {
            ShowError(prompt, kBadDateText);
            return std::nullopt;
        }
        record.ddate = *day;
    }

    // Short numbers are placeholders for an assigned one.
    {
        std::u16string& number = form[EntryText::Number];
        TrimBlanks(number);
        // Seven characters is also the table's minimum for the number. If no numbering is
        // supplied, a shorter one stays as typed and goes on to that check.
        if (number.size() > 6) {
            UpperAscii(number);
        } else if (context.numbering != nullptr) {
            std::string kind = CodePage::Utf16ToGbk(Trimmed(form[EntryText::Kind]));
            // Written into the form and not straight into the record, so that the loop below
            // converts it like a typed number and the operator sees it.
            number = Gbk(MakeWaybillNumber(*context.numbering, kind, form.currentId, true));
        }
        // Done before the conversion loop, which copies the texts into the record.
        UpperAscii(form[EntryText::RecipientPostcode]);
        UpperAscii(form[EntryText::SenderPostcode]);
    }

    for (int i = 0; i < kConvertedTextCount; ++i) {
        const EntryTextSpec& spec = kSpecs[static_cast<std::size_t>(i)];
        if (spec.text == EntryText::Transfer)
            UpperAscii(form[EntryText::Transfer]);
        // The record is local until it is returned, so a refusal halfway leaves no partly filled
        // one with the caller.
        if (!ConvertText(form, spec, record, prompt))
            return std::nullopt;
    }

    // Both report the error themselves, so the checks below just return.
    auto real = [&](EntryText t) { return ReadNumber(form, t, false, prompt); };
    auto whole = [&](EntryText t) { return ReadNumber(form, t, true, prompt); };
    std::optional<double> duty = real(EntryText::Duty);
    if (!duty) return std::nullopt;
    std::optional<double> rate = real(EntryText::TaxRate);
    if (!rate) return std::nullopt;
    std::optional<double> reserve = whole(EntryText::ReserveNumber);
    if (!reserve) return std::nullopt;
    std::optional<double> amount = real(EntryText::Amount);
    if (!amount) return std::nullopt;
    std::optional<double> weight = real(EntryText::Weight);
    if (!weight) return std::nullopt;
    // The weight travels in whole grams (pricing, upload): one beyond that
    // (a damaged piece list, a fetched pre-entry) is refused here.
    if (!GramsFromKilograms(*weight)) {
        ShowError(prompt, u"[" + std::u16string(SpecOf(EntryText::Weight).label) + u"]数值过大。");
        return std::nullopt;
    }
    std::optional<std::int32_t> declared = ReadScaled(form, EntryText::Declared, prompt);
    if (!declared) return std::nullopt;
    std::optional<std::int32_t> insured = ReadScaled(form, EntryText::Insured, prompt);
    if (!insured) return std::nullopt;
    std::optional<std::int32_t> price = ReadScaled(form, EntryText::UnitPrice, prompt);
    if (!price) return std::nullopt;
    std::optional<double> items = whole(EntryText::Items);
    if (!items) return std::nullopt;
    // An empty field reads as 0 and is stopped here too; a shipment has at least one piece.
    if (*items < 1) {
        ShowError(prompt, u"[件数]不得小于 1。");
        return std::nullopt;
    }
    std::optional<double> quantity = whole(EntryText::Quantity);
    if (!quantity) return std::nullopt;

    record.fgcustom = *duty;
    record.fgcrate = *rate;
    record.ireserve = static_cast<std::int32_t>(*reserve);
    record.famount = *amount;
    record.fsettle = form.collect.settle;
    record.fgoodst = form.collect.goodsTotal;
    record.fgoodsc = form.collect.goodsReturned;
    record.fweight = *weight;
    record.idvalue = *declared;
    record.iivalue = *insured;
    record.igprice = *price;
    record.iitem = static_cast<std::int32_t>(*items);
    record.nlanguage = static_cast<std::uint8_t>(form.language);
    record.iquantity = static_cast<std::int32_t>(*quantity);
    record.nitemtype = static_cast<std::uint8_t>(form.itemType);
    record.npayway = static_cast<std::uint8_t>(form.payway);

    // Comes after the form's values have been copied, as it works on the filled record together
    // with the piece lines, the count of goods lines and the mark.
    DeriveShipmentFields(record, form.pieces, static_cast<int>(form.goods.size()), context.volumeLetter, form.marked);
    return record;
}

// Appends or overwrites the shipment and its lines, and returns true when it is stored. A new
// shipment's id is then in record.iid, while form.currentId remains -1. The outcome is only noted
// under the lock and reported after its release.
bool StoreShipment(ShipmentStore& store, EntryForm& form, ShipmentRecord& record, Prompt& prompt) {
    enum class Outcome { Stored, Duplicate, Gone, Failed } outcome = Outcome::Stored;
    {
        // One lock spans the duplicate check and the write, so no other holder of it can add the
        // same number in between.
        std::lock_guard lock(store.lock);
        const ShipmentRecord* same = store.shipments.FindByWaybill(record.cnum);
        // A shipment saved again under its own number finds itself, which is no duplicate.
        if (same != nullptr && same->iid != form.currentId) {
            outcome = Outcome::Duplicate;
        } else if (form.currentId == -1) {
            // Replaces the -1 from the form; the lines below take their owner from the id the
            // record has after Append.
            record.iid = 0;
            if (store.shipments.Append(&record) < 0) {
                outcome = Outcome::Failed;
            } else {
                // Lines follow their shipment so that its id is known; a failed
                // line takes the whole shipment back rather than leave half of it.
                bool linesStored = true;
                std::vector<int> goodsIds;
                std::vector<int> pieceIds;
                for (GoodsRecord& line : form.goods) {
                    line.id = 0;
                    line.ownerId = record.iid;
                    if (store.goods.Append(&line) < 0) { linesStored = false; break; }
                }
                for (PieceRecord& line : form.pieces) {
                    if (!linesStored) break;
                    line.id = 0;
                    line.ownerId = record.iid;
                    if (store.pieces.Append(&line) < 0) { linesStored = false; break; }
                }
                if (!linesStored) {
                    // Removes by owner, so it does not matter how many lines had been appended
                    // before the failure.
                    store.goods.RemoveByOwner(record.iid);
                    store.pieces.RemoveByOwner(record.iid);
                    store.shipments.RemoveById(record.iid);
                    outcome = Outcome::Failed;
                }
            }
        } else {
            int index = store.shipments.IndexOfId(form.currentId);
            // The shipment may have been removed while it was open in the form; it is reported as
            // gone and not appended anew.
            if (index < 0) {
                outcome = Outcome::Gone;
            } else if (!store.shipments.SetAt(index, &record)) {
                outcome = Outcome::Failed;
            } else if (form.piecesChanged) {
                store.pieces.RemoveByOwner(record.iid);
                for (PieceRecord& line : form.pieces) {
                    line.id = 0;
                    line.ownerId = record.iid;
                    if (store.pieces.Append(&line) < 0) {
                        outcome = Outcome::Failed;
                        break;
                    }
                }
            }
        }
        // Runs for failures as well, so the removal of a half-stored shipment is flushed too.
        store.shipments.Flush();
        store.goods.Flush();
        store.pieces.Flush();
    }
    // Messages wait until the lock is free: an upload must not stall behind a dialog.
    switch (outcome) {
    case Outcome::Stored: return true;
    case Outcome::Duplicate: ShowError(prompt, kDuplicateNumberText); break;
    case Outcome::Gone: ShowError(prompt, kShipmentGoneText); break;
    case Outcome::Failed: ShowError(prompt, kSaveFailedText); break;
    }
    return false;
}

// The lock is held over the three tables, so another holder does not meet lines whose shipment is
// already gone. Flushing once after the loop avoids three flushes per id.
void RemoveShipments(ShipmentStore& store, std::span<const int> ids) {
    std::lock_guard lock(store.lock);
    for (int id : ids) {
        store.shipments.RemoveById(id);
        store.goods.RemoveByOwner(id);
        store.pieces.RemoveByOwner(id);
    }
    store.shipments.Flush();
    store.goods.Flush();
    store.pieces.Flush();
}

// Fills the recipient's place from a chosen destination. Regions 0 and 1 count as China, where the
// name is split into province and city; from region 2 on it is split into country and province.
// The postcode is replaced only when the destination has one.
void ApplyDestination(EntryForm& form, const DestinationRecord& destination) {
    form.language = std::min<int>(destination.region, 2);
    if (!destination.postcode.empty())
        form[EntryText::RecipientPostcode] = Gbk(destination.postcode);
    const std::string& name = destination.chineseName;
    if (destination.region <= 1) {
        form[EntryText::RecipientCountry] = u"中国";
        std::string_view province = LongestPrefix(name, Provinces());
        if (!province.empty()) {
            std::string_view rest = std::string_view(name).substr(province.size());
            form[EntryText::RecipientProvince] = Gbk(province);
            // The lengths are GBK bytes, so fewer than 3 means at most one Chinese character. 广东深圳
            // leaves 深圳 as the city; 北京 leaves nothing, and the whole name becomes the city.
            form[EntryText::RecipientCity] = Gbk(rest.size() < 3 ? std::string_view(name) : rest);
        }
    } else {
        // The English name is the fallback. A Chinese name that continues after a known country
        // replaces it: 日本东京 gives the country 日本 and the province 东京, while 日本 alone keeps the
        // English name.
        form[EntryText::RecipientCountry] = Gbk(destination.englishName);
        form[EntryText::RecipientProvince].clear();
        form[EntryText::RecipientCity].clear();
        std::string_view country = LongestPrefix(name, Countries());
        if (!country.empty() && name.size() > country.size()) {
            form[EntryText::RecipientCountry] = Gbk(country);
            form[EntryText::RecipientProvince] = Gbk(std::string_view(name).substr(country.size()));
        }
    }
}

// Condenses the goods lines into the form's description, quantity, declared value and unit price,
// and puts the single quantities, such as 2,5,1, into the transport note. At most the first 100
// lines count. Without lines the form stays as typed and the result is false.
bool SummarizeGoods(EntryForm& form) {
    if (form.goods.empty())
        return false;
    std::string description;
    std::string quantities;
    long long quantity = 0;
    double declared = 0;
    const std::size_t lines = std::min<std::size_t>(form.goods.size(), 100);
    for (std::size_t i = 0; i < lines; ++i) {
        const GoodsRecord& line = form.goods[i];
        if (i > 0) {
            description += ',';
            quantities += ',';
        }
        description += FieldText(line.cgoods);
        quantities += std::to_string(line.iquantity);
        quantity += line.iquantity;
        declared += line.iquantity * line.fprice;
    }
    // Keeps the division for the unit price defined when the quantities add up to 0; the form then
    // shows 1.
    if (quantity == 0)
        quantity = 1;
    // Cut in GBK bytes on character boundaries: the save measures bytes, and
    // a summary the save refuses would leave the operator stuck.
    form[EntryText::Goods] = Gbk(CutSummary(description, 254, 250));
    // At most 59 bytes and three dots make 62, within the note's limit of 63.
    form[EntryText::TransNote] = Gbk(CutSummary(quantities, 63, 59));
    form[EntryText::Quantity] = Widen(std::to_string(quantity));
    form[EntryText::Declared] = AmountText(declared, 2);
    // The unit price is an average over the lines: 10.00 for 3 pieces gives 333 hundredths, shown
    // as 3.33. An average too large for the scaled integer is shown as 0.00.
    std::optional<std::int32_t> unit = ToScaledInt(declared / static_cast<double>(quantity), kMoneyScale);
    form[EntryText::UnitPrice] = AmountText(unit ? *unit / 100.0 : 0.0, 2);
    return true;
}

// Steps through the three dates in a circle. The third date, and a typed one that is not in the
// list, lead back to the first.
std::u16string NextBusinessDate(std::u16string_view current, const std::array<std::u16string, 3>& dates) {
    std::u16string shown = Trimmed(std::u16string(current));
    if (shown == dates[0])
        return dates[1];
    if (shown == dates[1])
        return dates[2];
    return dates[0];
}

// Both boxes ticked and neither ticked give the same code, 2; a single tick gives 0 for unmarked
// or 1 for marked.
int FilterCode(bool unmarked, bool marked) {
    if (unmarked && !marked)
        return 0;
    if (marked && !unmarked)
        return 1;
    return 2;
}

std::u16string_view SettlementForPayway(int payway) { return payway == 2 ? u"CC" : u"PP"; }

// Offers the phone text as the SMS number when its trimmed length is 8 to 22; 22 is the limit of
// the SMS fields in the table. The characters themselves are not checked.
std::optional<std::u16string> SmsFromPhone(std::u16string_view phone) {
    std::u16string text = Trimmed(std::u16string(phone));
    if (text.size() < 8 || text.size() > 22)
        return std::nullopt;
    return text;
}

// Builds the fee request from the form. Missing login, weight or destination ends it silently,
// since there is nothing to ask yet; an unknown kind or a text of wrong length is reported.
std::optional<FeeQuery> BuildFeeQuery(const EntryForm& form, const LoginState& login, const CBaseData& baseData,
                                      Prompt& prompt) {
    if (!login.IsLoggedIn())
        return std::nullopt;
    std::optional<double> weight = ParseAmount(form[EntryText::Weight]);
    // Written as a negated comparison so that a NaN is turned away together with 0 and negative
    // weights.
    if (!weight || !(*weight > 0) || Trimmed(form[EntryText::Destination]).empty())
        return std::nullopt;
    // Copies are converted because the form is const here; a query does not alter the operator's
    // texts.
    std::u16string kindText = form[EntryText::Kind];
    std::u16string destinationText = form[EntryText::Destination];
    char kindField[16];
    char destinationField[64];
    if (!FieldToText(kindText, kindField, 0, 15, SpecOf(EntryText::Kind).label, ReferenceMode::Off, prompt) ||
        !FieldToText(destinationText, destinationField, 1, 63, SpecOf(EntryText::Destination).label,
                     ReferenceMode::Off, prompt))
        return std::nullopt;
    const ExpressKind* kind = baseData.FindKindByName(FieldText(kindField));
    if (kind == nullptr) {
        ShowError(prompt, kUnknownKindText);
        return std::nullopt;
    }
    // The weight goes out in whole grams, so 1.5 kg is sent as 1500.
    std::optional<std::int32_t> grams = ToScaledInt(*weight, kGramsPerKilo);
    if (!grams)
        return std::nullopt;
    // Two lines, each closed by a line feed: the destination's name, then the code of the kind and
    // not the name shown in the form.
    std::string data = PlainFieldText(FieldText(destinationField)) + "\n" + PlainFieldText(kind->code) + "\n";
    return FeeQuery{Envelope(login, 1, 3, form.itemType, *grams, data)};
}

// The first line starts with the fee and the second holds an optional note. From 23.50, a line
// feed and A<BR>B with CR and line feed come the fee 23.5 and the note A and B on two lines. A fee
// of 0 or below leaves the fee unset.
FeeReply ReadFeeReply(std::string_view reply) {
    FeeReply out;
    double fee = LeadingReal(reply);
    if (fee > 0)
        out.fee = fee;
    std::size_t lineEnd = reply.find('\n');
    // A reply that ends with its first line feed has no second line, and the note stays empty.
    if (lineEnd != std::string_view::npos && lineEnd + 1 < reply.size()) {
        std::string_view second = reply.substr(lineEnd + 1);
        std::size_t end = second.find('\n');
        if (end != std::string_view::npos)
            second = second.substr(0, end);
        // The line's last character is its terminator (BEL or CR).
        if (!second.empty())
            second.remove_suffix(1);
        std::string text(second);
        // Ends because each pass removes one <BR> and the inserted CR and line feed cannot form a
        // new one.
        for (std::size_t at; (at = text.find("<BR>")) != std::string::npos;)
            text.replace(at, 4, "\r\n");
        out.note = Gbk(text);
    }
    return out;
}

// Sends the query and writes the fee into the form's amount, without storing the shipment. The
// result is true only when a fee came back; a reply may bring just a note, which is shown, and the
// amount then stays as it was.
bool QueryFee(EntryForm& form, const LoginState& login, const ServerAddress& server, const CBaseData& baseData,
              Prompt& prompt, const HttpTimeouts& timeouts) {
    std::optional<FeeQuery> query = BuildFeeQuery(form, login, baseData, prompt);
    if (!query)
        return false;
    std::vector<char> reply(4096, 0);
    int length = PostTransaction(GetServerHost(server), server.port, kTransactionPath, query->envelope, reply.data(),
                                 static_cast<int>(reply.size()), timeouts);
    // Negative lengths are error codes and must be handled before the cast to an unsigned size
    // below.
    if (length < 0) {
        prompt.Message(TransactionErrorText(length), u"", PromptIcon::Error);
        return false;
    }
    FeeReply answer = ReadFeeReply(std::string_view(reply.data(), static_cast<std::size_t>(length)));
    if (answer.fee)
        form[EntryText::Amount] = AmountText(*answer.fee, 2);
    if (!answer.note.empty())
        prompt.Message(answer.note, kFeeResultCaption, PromptIcon::Information);
    return answer.fee.has_value();
}

} // namespace orvik
