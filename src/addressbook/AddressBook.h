#pragma once
// The address book without its windows: the entry form's texts and their
// conversion into an AddressRecord (name, code, phone, then the rest, each
// through FieldToText with its limits), the unique code made from the
// pinyin initials of a name, the save, load and deletion under the store
// lock, and the texts of the page's list.
//
// Every change of the address file happens under the store lock and is
// followed, under the same lock, by RebuildIndexes: the indexes hold record
// positions, which a removal moves.

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/AddressRecord.h"

namespace orvik {

class CAddressFile;
class Prompt;

// The twelve texts of the entry form, in the order of the form's members.
enum class AddressText : int { Address, City, Country, Email, Remark, Name, Phone, Postcode, Province, Sms, Company, Code, Count };
inline constexpr int kAddressTextCount = static_cast<int>(AddressText::Count);

struct AddressTextRule {
    AddressText text;
    std::u16string_view label; // in the messages
    int minimum;               // GBK bytes, as the form saves it
    int maximum;
    std::size_t offset;        // of the record field
    std::size_t size;
};

// The save's order: name, code, phone, address, company, postcode, country,
// province, city, e-mail, SMS, remark.
const std::array<AddressTextRule, kAddressTextCount>& AddressSaveOrder();
const AddressTextRule& RuleOf(AddressText text);
// The record field of a text.
std::span<char> FieldOf(AddressRecord& record, AddressText text);
std::string_view FieldOf(const AddressRecord& record, AddressText text);

// Messages of the form.
inline constexpr std::u16string_view kSameNameText = u"相同姓名的记录已经存在。";
inline constexpr std::u16string_view kCodeTakenText = u"编码重复，不能保存。";
inline constexpr std::u16string_view kSamePhoneText = u"相同电话号码的记录已经存在。";
inline constexpr std::u16string_view kAddressGoneText =
    u"该名录记录已经不存在（可能已被删除），未保存。\r\n输入的数据仍在表单上。";
inline constexpr std::u16string_view kAddressWriteFailedText = u"名录记录写入失败，未保存。";
inline constexpr std::u16string_view kNothingSelectedText = u"没有选择需要删除的记录。";
inline constexpr std::u16string_view kDeleteOneQuestion =
    u"记录数据删除后不能恢复！\r\n━━━━━━━━━━━━\r\n想好了要删除吗？请确认！";
inline constexpr std::u16string_view kDeleteOneCaption = u"确认提示";
inline constexpr std::u16string_view kDeleteRowsCaption = u"删除记录确认提示";
// "选中的 %d 条记录删除后不能恢复！..." with the number of rows.
std::u16string DeleteRowsQuestion(int rows);

inline constexpr std::u16string_view kNewEntryStatus = u"添加新收/发件人信息记录";
// "修改信息记录:%d"
std::u16string EditEntryStatus(int id);

// ---- unique codes ----

// The pinyin initial of one GB2312 character from its region-position number
// ((first - 160) * 100 + (second - 160)); 0 outside the table (1601-5589).
char InitialOfRegionPosition(int regionPosition);
// The initials of the GB2312 characters of a GBK name, single-byte characters
// skipped, ending at the first double-byte character without an initial; at
// most 11 letters.
std::string PinyinInitials(std::string_view gbkName);

// Whether a code is in use (by another entry than the one being saved).
using CodeTaken = std::function<bool(const std::string& code)>;
// A code for a name that is not taken: the initials; else the initials cut so
// that a number 0-99999 fits 11 letters, with the first free number (the last
// one after 99999); for a name without initials, a random number of 0 to
// 3,309,467 (the range of rand() * 100 + rand() with a 15-bit rand()) that is
// not taken.
std::string MakeUniqueCode(std::string_view gbkName, const CodeTaken& taken, std::mt19937& random);
// The generator of the random codes, seeded from the clock.
std::mt19937& CodeRandom();
// A stored code is lower case: the ASCII letters of the GBK field are folded
// after its conversion (which may itself make capitals, folding "Á" to "A"),
// leaving the trail bytes of double-byte characters alone.
void LowerCaseCode(char* gbkCode, std::size_t size);

// ---- the form ----

struct AddressForm {
    // Editor texts: the address and the remark with bare LF line breaks.
    std::array<std::u16string, kAddressTextCount> texts;
    int currentId = -1; // -1: a new entry

    std::u16string& operator[](AddressText t) { return texts[static_cast<std::size_t>(t)]; }
    const std::u16string& operator[](AddressText t) const { return texts[static_cast<std::size_t>(t)]; }
};

// A new entry: id -1, every text empty.
void ClearAddressForm(AddressForm& form);
// The twelve texts of a record (line breaks as the editor shows them), and its id.
void LoadAddressForm(AddressForm& form, const AddressRecord& record);

// The eleven texts other than the code, for Copy and Paste.
using AddressCopy = std::array<std::u16string, kAddressTextCount - 1>;
AddressCopy CopyAddressTexts(const AddressForm& form);
void PasteAddressTexts(AddressForm& form, const AddressCopy& copy);

struct AddressStore {
    CAddressFile& file;
    std::mutex& lock;
};

// The look-ups of the name and phone fields: the text converted with the
// field's rules (message shown when refused), then the newest entry with it;
// a found entry is copied. Empty when refused or not found.
std::optional<AddressRecord> LookUpName(AddressStore& store, AddressForm& form, Prompt& prompt);
std::optional<AddressRecord> LookUpPhone(AddressStore& store, AddressForm& form, Prompt& prompt);
// A copy of the entry with that id, if it exists.
std::optional<AddressRecord> CopyAddress(AddressStore& store, int id);

// The save: every step in order, the first failing one shown through
// `prompt`; the form keeps the trimmed texts and the code it was given. The
// checks are made again, with the write, in one hold of the store lock, so
// that an entry written meanwhile (an import) is never duplicated; messages
// wait until the lock is free. A new entry is appended, an existing one
// overwritten; an existing one removed meanwhile is refused with a message
// and nothing is written. Returns the stored record (with its id).
std::optional<AddressRecord> SaveAddress(AddressStore& store, AddressForm& form, Prompt& prompt);

// Removes the entries (ids in any order; gone ones are passed over) under the
// store lock, in one pass over the file, and rebuilds the indexes. Returns
// the number removed.
int RemoveAddresses(AddressStore& store, std::vector<int> ids);

// ---- the list ----

inline constexpr int kAddressListColumns = 13;
struct AddressListColumn {
    std::u16string_view title;
    int width;
};
const std::array<AddressListColumn, kAddressListColumns>& AddressListColumns();
// The cells of a list row: the running number (empty for 0), code, name,
// company, address, phone, postcode, city, province, country, SMS, e-mail,
// remark; line breaks shown as blanks.
std::array<std::u16string, kAddressListColumns> AddressRowTexts(const AddressRecord& record, int rowNumber);

// ---- the spreadsheet titles ----

// The twelve titles of the export and the import, with their widths in pixels.
inline constexpr std::array<std::u16string_view, 12> kAddressTitles = {
    u"编码", u"姓名", u"电话", u"单位", u"地址", u"国家", u"省州", u"城市", u"邮编", u"电子邮箱", u"短信电话", u"备注"};
inline constexpr std::array<int, 12> kAddressTitleWidths = {80, 80, 110, 200, 200, 80, 80, 80, 80, 100, 90, 100};
// The text of each title's record field.
inline constexpr std::array<AddressText, 12> kAddressTitleTexts = {
    AddressText::Code,    AddressText::Name,     AddressText::Phone, AddressText::Company,
    AddressText::Address, AddressText::Country,  AddressText::Province, AddressText::City,
    AddressText::Postcode, AddressText::Email,   AddressText::Sms,   AddressText::Remark};
// The export writes the first eleven (not "备注").
inline constexpr int kExportedTitles = 11;
inline constexpr std::u16string_view kHeaderSheetName = u"名录格式";
inline constexpr std::u16string_view kHeaderFileName = u"名录格式.xls";
// "文件保存在:\r\n" followed by the file.
std::u16string HeaderSavedText(std::u16string_view file);

} // namespace orvik
