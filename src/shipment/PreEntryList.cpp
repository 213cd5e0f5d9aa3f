/*
 * Turns shipment records into list rows and carries out the list's actions on the shipment file.
 * The row, filter and question-mark functions change nothing, and the print selection works on ids
 * and numbers already taken from the list. The mark, kind and price changes look records up by id
 * under the store lock and flush before releasing it. The pricing callback takes the same lock
 * later, each time a request is built.
 */
#include "shipment/PreEntryList.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "common/NumberText.h"
#include "platform/CodePage.h"
#include "server/Envelope.h"
#include "server/Pricing.h"
#include "shipment/EntryForm.h"
#include "shipment/WaybillNumbers.h"
#include "shipment/WaybillService.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

using L = ListAlign;

// The order is shared with PreEntryRow, which fills its cells by position, and with the column
// constants in the header: kAmountColumn is 8 because 金额 stands ninth here. Moving a column means
// changing all three places.
const std::array<ListColumn, kPreEntryColumnCount> kColumns = {{
    {u"序号", 40, L::Left},      {u"记", 25, L::Left},        {u"*检查*", 60, L::Left},
    {u"业务日期", 80, L::Left},  {u"运单号", 100, L::Left},   {u"类别", 40, L::Centre},
    {u"件", 25, L::Centre},      {u"重量", 60, L::Right},     {u"金额", 60, L::Right},
    {u"目的地", 100, L::Left},   {u"快递类别", 80, L::Left},  {u"付款", 40, L::Left},
    {u"发件人", 60, L::Left},    {u"所属部门", 70, L::Left},  {u"收件人", 60, L::Left},
    {u"收件地址", 150, L::Left}, {u"收件国家", 90, L::Left},  {u"收件省州", 90, L::Left},
    {u"收件城市", 90, L::Left},  {u"收件邮编", 70, L::Left},  {u"标签", 60, L::Left},
    {u"品名", 150, L::Left},     {u"托运备注", 100, L::Left}, {u"数量", 40, L::Right},
    {u"转单号", 100, L::Left},   {u"参考号", 100, L::Left},   {u"报关号", 100, L::Left},
    {u"留用串", 80, L::Left},    {u"备注", 150, L::Left},     {u"备用一", 100, L::Left},
    {u"备用二", 100, L::Left},   {u"备用三", 100, L::Left},   {u"备用四", 100, L::Left},
    {u"备用五", 150, L::Left},
}};

// Widens byte by byte, which is right only for ASCII; it is used here for numbers and dates, while
// record texts go through the two converters below.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

template <std::size_t N>
std::u16string Gbk(const char (&field)[N]) {
    return CodePage::GbkToUtf16(FieldText(field));
}

template <std::size_t N>
std::u16string Foreign(const char (&field)[N]) {
    return DecodeFieldText(FieldText(field));
}

// An index read from a record may lie outside the name table; the cell is then left blank instead
// of reading past the table.
std::u16string Item(std::span<const std::u16string_view> names, int index) {
    return index >= 0 && index < static_cast<int>(names.size()) ? std::u16string(names[static_cast<std::size_t>(index)])
                                                                 : std::u16string();
}

// A '?' of its own, not the trail byte of a double-byte character.
template <std::size_t N>
bool HasQuestionMark(const char (&field)[N]) {
    // NextCharEnd steps over whole characters, so the test looks at the first byte of each one and
    // never at a trail byte.
    std::string_view text = FieldText(field);
    for (std::size_t i = 0; i < text.size(); i = CodePage::NextCharEnd(text, i))
        if (text[i] == '?')
            return true;
    return false;
}

} // namespace

const std::array<ListColumn, kPreEntryColumnCount>& PreEntryColumns() { return kColumns; }

// Builds exactly one cell per entry of kColumns, in the same order. Most recipient texts (name,
// address, country, province, city) go through DecodeFieldText, but the postcode is converted as
// plain GBK like the other fields.
std::vector<std::u16string> PreEntryRow(const ShipmentRecord& s, const CBaseData& baseData, int row) {
    char date[32];
    // Month and day are padded to two digits, so 5 March 2024 reads 2024-03-05. The fields are 16
    // and 8 bits wide, so the text stays far below the 32 bytes.
    std::snprintf(date, sizeof date, "%d-%02d-%02d", s.ddate.year, s.ddate.month, s.ddate.day);
    return {
        Ascii(std::to_string(row).c_str()),
        s.bmark == 1 ? u"√" : u"",
        std::u16string(WaybillStatus(s, baseData)),
        Ascii(date),
        Gbk(s.cnum),
        Item(kItemTypeNames, s.nitemtype),
        Ascii(std::to_string(s.iitem).c_str()),
        FixedText(s.fweight, 3),
        FixedText(s.famount, 2),
        Gbk(s.cdes),
        Gbk(s.czefkind),
        Item(kPaywayNames, s.npayway),
        Gbk(s.csname),
        Gbk(s.cdepart),
        Foreign(s.crname),
        Foreign(s.craddr),
        Foreign(s.crcountry),
        Foreign(s.crprovince),
        Foreign(s.crcity),
        Gbk(s.crpost),
        Gbk(s.cmark),
        Gbk(s.cgoods),
        Gbk(s.ctransnote),
        Ascii(std::to_string(s.iquantity).c_str()),
        Gbk(s.cno),
        Gbk(s.crno),
        Gbk(s.ccno),
        Gbk(s.creserve),
        Gbk(s.cmemo),
        Gbk(s.cby1),
        Gbk(s.cby2),
        Gbk(s.cby3),
        Gbk(s.cby4),
        Gbk(s.cby5),
    };
}

// Any filter value other than 0 and 1 lets every shipment through.
bool PassesFilter(const ShipmentRecord& shipment, int filter) {
    if (filter == 0)
        return shipment.bmark == 0;
    if (filter == 1)
        return shipment.bmark == 1;
    return true;
}

std::u16string_view QuestionMarkField(const ShipmentRecord& s) {
// The return inside the macro leaves QuestionMarkField itself, so the order of the lines below
// decides which field is reported when several hold a '?'.
#define ORVIK_CHECK(field, name)                                                                                  \
    if (HasQuestionMark(s.field))                                                                              \
        return name;
    ORVIK_CHECK(czefkind, u"?类别")
    ORVIK_CHECK(caddrfrom, u"?出发")
    ORVIK_CHECK(cdes, u"?目的")
    ORVIK_CHECK(cnum, u"?运单号")
    ORVIK_CHECK(cdepart, u"?部门")
    ORVIK_CHECK(csname, u"?发姓名")
    ORVIK_CHECK(csunit, u"?发单位")
    ORVIK_CHECK(csaddr, u"?发地址")
    ORVIK_CHECK(csphone, u"?发电话")
    ORVIK_CHECK(cspost, u"?发邮编")
    ORVIK_CHECK(cscountry, u"?发国家")
    ORVIK_CHECK(csprovince, u"?发省州")
    ORVIK_CHECK(cscity, u"?发城市")
    ORVIK_CHECK(csemail, u"?发邮件")
    ORVIK_CHECK(cssms, u"?发短信")
    ORVIK_CHECK(crname, u"?收姓名")
    ORVIK_CHECK(crunit, u"?收单位")
    ORVIK_CHECK(craddr, u"?收地址")
    ORVIK_CHECK(crphone, u"?收电话")
    ORVIK_CHECK(crpost, u"?收邮编")
    ORVIK_CHECK(crcountry, u"?收国家")
    ORVIK_CHECK(crprovince, u"?收省州")
    ORVIK_CHECK(crcity, u"?收城市")
    ORVIK_CHECK(cremail, u"?收邮件")
    ORVIK_CHECK(crsms, u"?收短信")
    ORVIK_CHECK(cmark, u"?标签")
    ORVIK_CHECK(cmemo, u"?备注")
    ORVIK_CHECK(cgoods, u"?品名")
    ORVIK_CHECK(cno, u"?转单号")
    ORVIK_CHECK(ccno, u"?报关号")
    ORVIK_CHECK(creserve, u"?留用串")
    ORVIK_CHECK(cby1, u"?备一")
    ORVIK_CHECK(cby2, u"?备二")
    ORVIK_CHECK(cby3, u"?备三")
    ORVIK_CHECK(cby4, u"?备四")
    ORVIK_CHECK(cby5, u"?备五")
#undef ORVIK_CHECK
    return u"ok";
}

std::optional<std::vector<int>> WaybillPrintSelection(std::span<const int> selectedIds,
                                                      std::span<const std::u16string> numbers,
                                                      std::u16string& message) {
    if (selectedIds.empty()) {
        message = kNothingToPrintText;
        return std::nullopt;
    }
    std::vector<int> ids;
    // Counting down with the test before the decrement ends cleanly at 0 although the index is
    // unsigned. Ids 11, 12, 13 come out as 13, 12, 11. The numbers must run parallel to the ids,
    // at least one for each.
    for (std::size_t i = selectedIds.size(); i-- > 0;) {
        const std::u16string& number = numbers[i];
        std::string bytes = CodePage::Utf16ToGbk(number);
        // One unfit number refuses the whole selection, including ids already collected. The
        // length is counted in UTF-16 units, the other two tests look at the GBK bytes.
        if (number.size() < 8 || HasPlaceholder(bytes) || bytes.find("XXXX") != std::string::npos) {
            message = kUntidiedPrintText;
            return std::nullopt;
        }
        ids.push_back(selectedIds[i]);
    }
    return ids;
}

std::vector<int> SetShipmentMarks(ShipmentStore& store, std::span<const int> ids, bool marked) {
    std::vector<int> changed;
    std::lock_guard lock(store.lock);
    for (int id : ids) {
        ShipmentRecord* s = store.shipments.RecordById(id);
        // A shipment already in the wanted state is left out of the result, so the caller gets
        // only rows whose mark really changed.
        if (s == nullptr || (s->bmark == 1) == marked)
            continue;
        s->bmark = marked ? 1 : 0;
        changed.push_back(id);
    }
    store.shipments.Flush();
    return changed;
}

std::optional<std::vector<int>> ChangeShipmentKind(ShipmentStore& store, std::span<const int> ids,
                                                   std::string_view kindName) {
    // The field is 16 bytes with its terminator, so names of up to 15 GBK bytes pass. Checking
    // before the loop means a name that is too long changes no shipment at all.
    if (kindName.size() >= sizeof ShipmentRecord::czefkind)
        return std::nullopt;
    std::vector<int> changed;
    std::lock_guard lock(store.lock);
    for (int id : ids) {
        ShipmentRecord* s = store.shipments.RecordById(id);
        if (s == nullptr)
            continue;
        SetFieldText(s->czefkind, kindName);
        // Unlike the marks, an id is reported even when the shipment already had this kind.
        changed.push_back(id);
    }
    store.shipments.Flush();
    return changed;
}

CTransferJob::Builder MakePriceBuilder(ShipmentStore& store, const LoginState& login, const CBaseData& baseData) {
    // Looks up the kind's code by its name; a name absent from the base data gives an empty
    // optional.
    ExpressKindCode code = [&baseData](std::string_view name) -> std::optional<std::string> {
        const ExpressKind* kind = baseData.FindKindByName(name);
        return kind != nullptr ? std::optional<std::string>(kind->code) : std::nullopt;
    };
    // The store's members, the login state and the base data are held by reference, so all of them
    // must outlive the returned builder. Only the small lookup function is copied into it, and
    // that still refers to the base data.
    return [&shipments = store.shipments, &lock = store.lock, &login, code](CTransferJob&, int record,
                                                                           std::string& envelope) {
        std::lock_guard guard(lock);
        return BuildPriceEnvelope(shipments, record, login, code, envelope);
    };
}

bool ApplyShipmentPrice(ShipmentStore& store, int id, int hundredths) {
    if (hundredths <= 0)
        return false;
    std::lock_guard lock(store.lock);
    ShipmentRecord* s = store.shipments.RecordById(id);
    if (s == nullptr)
        return false;
    // The fee is kept in whole units, so a price of 1234 hundredths is stored as 12.34.
    s->famount = hundredths * 0.01;
    store.shipments.Flush();
    return true;
}

} // namespace orvik
