#pragma once
// The shipment entry form without its window: what the operator typed, the
// conversion and checks that turn it into a shipment record, the local save
// and deletion under the store lock, the reset and the loading, and the
// helpers behind the clickable labels (destination split, goods summary,
// business dates, fee query). The panel widget only moves texts between its
// controls and an EntryForm.

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/BaseData.h"
#include "server/Http.h"
#include "server/LoginState.h"
#include "shipment/LineRules.h"
#include "shipment/ShipmentRecords.h"

namespace orvik {

class Prompt;
struct WaybillNumbering;

// The texts of the form. The first block is converted by the save in exactly
// this order (its messages come in this order); the rest are read as numbers.
enum class EntryText : int {
    Number,
    Origin,
    Department,
    Destination,
    Kind,
    Goods,
    Tag,
    Memo,
    Money,
    GoodsOrigin,
    Pack,
    TransNote,
    PayDir,
    RecipientAddress,
    RecipientCity,
    RecipientCountry,
    RecipientName,
    RecipientEmail,
    RecipientPhone,
    RecipientPostcode,
    RecipientProvince,
    RecipientSms,
    RecipientCompany,
    SenderAddress,
    SenderCity,
    SenderCountry,
    SenderName,
    SenderEmail,
    SenderPhone,
    SenderPostcode,
    SenderProvince,
    SenderSms,
    SenderCompany,
    Transfer,
    Reference,
    Customs,
    ReserveText,
    Spare1,
    Spare2,
    Spare3,
    Spare4,
    Spare5,
    GoodsAlias,
    CodeA,
    CodeB,
    CodeC,
    // Not a record text: checked on its own before the conversions.
    Date,
    // Numbers.
    Items,
    Weight,
    Amount,
    Duty,
    TaxRate,
    Quantity,
    UnitPrice,
    Declared,
    Insured,
    ReserveNumber,
    Count
};
inline constexpr int kEntryTextCount = static_cast<int>(EntryText::Count);
inline constexpr int kConvertedTextCount = static_cast<int>(EntryText::Date);

// How a text reaches its record field.
enum class TextStore : std::uint8_t {
    Plain,   // FieldToText: folded, GBK with '?'
    Foreign, // EncodeFieldText: GBK, or the Base64 form for text GBK lacks
    Number,
    Date,
};

struct EntryTextSpec {
    EntryText text;
    int control;           // the control's number on the panel
    std::u16string_view label; // in the save's messages
    int minimum;
    int maximum;           // GBK bytes
    std::size_t offset;    // of the record field; 0 for numbers and the date
    std::size_t size;
    TextStore store;
};

const EntryTextSpec& SpecOf(EntryText text);

inline constexpr std::array<std::u16string_view, 3> kItemTypeNames = {u"文件", u"包裹", u"防水袋"};
inline constexpr std::array<std::u16string_view, 3> kLanguageNames = {u"大陆", u"华语", u"外语"};
inline constexpr std::array<std::u16string_view, 3> kPaywayNames = {u"月结", u"现付", u"到付"};
inline constexpr std::array<std::u16string_view, 4> kPayDirNames = {u"PP", u"CC", u"COD", u"DP"};
inline constexpr std::array<std::u16string_view, 20> kCurrencyCodes = {
    u"CNY", u"USD", u"EUR", u"JPY", u"HKD", u"MOP", u"TWD", u"RUB", u"CAD", u"AUD",
    u"SGD", u"INR", u"KRW", u"PHP", u"NZD", u"THB", u"VND", u"MNT", u"GBP", u"CHF"};

// Fields that a ◇ label locks, in the order of their labels.
enum class EntryLock : int { Origin, RecipientName, RecipientPostcode, SenderName, SenderPostcode, Number, Count };
inline constexpr int kEntryLockCount = static_cast<int>(EntryLock::Count);
EntryText LockedText(EntryLock lock);

inline constexpr std::u16string_view kBadDateText = u"业务日期数据不合法。";
inline constexpr std::u16string_view kDuplicateNumberText = u"相同运单号的记录已经存在。";
inline constexpr std::u16string_view kShipmentGoneText = u"该业务记录已经不存在（可能已上传或被删除），未保存。\r\n输入的数据仍在面板上。";
inline constexpr std::u16string_view kSaveFailedText = u"业务记录写入失败，未保存。";
inline constexpr std::u16string_view kDeleteQuestion =
    u"记录数据删除后不能恢复！\r\n━━━━━━━━━━━━\r\n想好了要删除吗？请确认！";
inline constexpr std::u16string_view kDeleteCaption = u"确认提示";
inline constexpr std::u16string_view kUnknownKindText = u"快递类别不存在。";
inline constexpr std::u16string_view kFeeResultCaption = u"报价查询结果";

// The default sender and origin of the program settings, as the reset uses them.
struct EntryDefaults {
    std::u16string origin;
    std::u16string department;
    std::u16string senderName, senderPhone, senderPostcode, senderCompany, senderAddress, senderCountry,
        senderProvince, senderCity, senderEmail, senderSms;
};

struct EntryForm {
    std::array<std::u16string, kEntryTextCount> texts;
    int itemType = 1; // 包裹
    int language = 0;
    int payway = 1;   // 现付
    bool marked = false;
    CollectAmounts collect;
    std::vector<GoodsRecord> goods;
    std::vector<PieceRecord> pieces;
    bool piecesChanged = false;
    int currentId = -1;
    std::array<bool, kEntryLockCount> locks{};
    bool keepGoods = false; // "固定物品信息"

    std::u16string& operator[](EntryText t) { return texts[static_cast<std::size_t>(t)]; }
    const std::u16string& operator[](EntryText t) const { return texts[static_cast<std::size_t>(t)]; }
    bool Locked(EntryLock lock) const { return locks[static_cast<std::size_t>(lock)]; }
};

// A new panel before its first reset.
EntryForm InitialEntryForm();

// Back to a new shipment, keeping the last date (or today's when empty), the
// goods fields when they are kept, and the locked fields (the number's lock
// keeps it empty so that every save assigns one).
void ResetEntryForm(EntryForm& form, const EntryDefaults& defaults, std::u16string_view today);

// Fills the form from a stored shipment and its lines.
void LoadEntryForm(EntryForm& form, const ShipmentRecord& shipment, std::vector<GoodsRecord> goods,
                   std::vector<PieceRecord> pieces);

// Year, month and day from the first three runs of digits; empty unless it is
// a calendar date of 2000-2099.
std::optional<RecordDate> ParseBusinessDate(std::u16string_view text);
std::u16string FormatBusinessDate(const RecordDate& date);

// A typed amount for the record, or a message naming the field.
struct EntryContext {
    const WaybillNumbering* numbering = nullptr; // null: numbers are not assigned (server mode)
    char volumeLetter = 0;
};

// Steps of the save that build the record: every check in order, the first
// failing one shown through `prompt`; the form gets the trimmed texts, the
// upper-cased codes and an assigned number.
std::optional<ShipmentRecord> BuildShipmentRecord(EntryForm& form, const EntryContext& context, Prompt& prompt);

struct ShipmentStore {
    CShipmentFile& shipments;
    CGoodsFile& goods;
    CPieceFile& pieces;
    std::mutex& lock;
};

// Stores the record built from `form` (the save's local steps) under the
// store lock: the duplicate check, a new shipment with its lines, or the
// existing one (its pieces when they changed). The record gets its id. False
// (nothing stored, message shown) on a duplicate number, a shipment removed
// meanwhile, or a failed write.
bool StoreShipment(ShipmentStore& store, EntryForm& form, ShipmentRecord& record, Prompt& prompt);

// Removes stored shipments and their lines under the store lock; ids whose
// shipment is gone are passed over.
void RemoveShipments(ShipmentStore& store, std::span<const int> ids);
inline void RemoveShipment(ShipmentStore& store, int id) { RemoveShipments(store, std::span<const int>(&id, 1)); }

// Region, postcode, country, province and city from a taken destination.
void ApplyDestination(EntryForm& form, const DestinationRecord& destination);

// Description, consignment note, quantity, declared value and unit price
// from the goods lines. False when there are none.
bool SummarizeGoods(EntryForm& form);

// The date after `current` among the three business dates.
std::u16string NextBusinessDate(std::u16string_view current, const std::array<std::u16string, 3>& dates);

// 1137's code: 0 unmarked only, 1 marked only, 2 all.
int FilterCode(bool unmarked, bool marked);

// "CC" for collect, "PP" otherwise.
std::u16string_view SettlementForPayway(int payway);

// The phone for the SMS field when it has 8 to 22 characters.
std::optional<std::u16string> SmsFromPhone(std::u16string_view phone);

// The fee query (operation 3): its envelope, or a reason to send nothing.
struct FeeQuery {
    std::string envelope;
};
std::optional<FeeQuery> BuildFeeQuery(const EntryForm& form, const LoginState& login, const CBaseData& baseData,
                                      Prompt& prompt);
struct FeeReply {
    std::optional<double> fee;  // leading number above 0
    std::u16string note;        // second line, "<BR>" as line breaks
};
FeeReply ReadFeeReply(std::string_view reply);
// Sends the query; the fee goes into the form, a note is shown. False when nothing was asked or it failed.
bool QueryFee(EntryForm& form, const LoginState& login, const ServerAddress& server, const CBaseData& baseData,
              Prompt& prompt, const HttpTimeouts& timeouts = kTransactionTimeouts);

// Amount texts as the form shows them.
std::u16string AmountText(double value, int decimals);

} // namespace orvik
