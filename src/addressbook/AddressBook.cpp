#include "addressbook/AddressBook.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/FieldToText.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/AddressFile.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

using T = AddressText;

#define ORVIK_FIELD(f) offsetof(AddressRecord, f), sizeof(AddressRecord::f)
constexpr std::array<AddressTextRule, kAddressTextCount> kSaveOrder = {{
    {T::Name, u"姓名", 1, 30, ORVIK_FIELD(name)},
    {T::Code, u"编码", 1, 11, ORVIK_FIELD(code)},
    {T::Phone, u"电话号码", 0, 62, ORVIK_FIELD(phone)},
    {T::Address, u"详细地址", 5, 126, ORVIK_FIELD(address)},
    {T::Company, u"单位名称", 0, 126, ORVIK_FIELD(company)},
    {T::Postcode, u"邮编", 0, 15, ORVIK_FIELD(postcode)},
    {T::Country, u"国家", 0, 62, ORVIK_FIELD(country)},
    {T::Province, u"省州", 0, 30, ORVIK_FIELD(province)},
    {T::City, u"城市", 0, 63, ORVIK_FIELD(city)},
    {T::Email, u"电子邮件", 0, 62, ORVIK_FIELD(email)},
    {T::Sms, u"短信号码", 0, 22, ORVIK_FIELD(sms)},
    {T::Remark, u"备注", 0, 254, ORVIK_FIELD(remark)},
}};
#undef ORVIK_FIELD

bool IsMultiLine(AddressText t) { return t == T::Address || t == T::Remark; }

// Initials by region-position number: each letter's range starts where the
// previous one ended.
struct InitialRange {
    int first;
    int last;
    char letter;
};
constexpr InitialRange kInitials[] = {
    {1601, 1636, 'a'}, {1637, 1832, 'b'}, {1833, 2077, 'c'}, {2078, 2273, 'd'}, {2274, 2301, 'e'},
    {2302, 2432, 'f'}, {2433, 2593, 'g'}, {2594, 2786, 'h'}, {2787, 3105, 'j'}, {3106, 3211, 'k'},
    {3212, 3471, 'l'}, {3472, 3634, 'm'}, {3635, 3721, 'n'}, {3722, 3729, 'o'}, {3730, 3857, 'p'},
    {3858, 4026, 'q'}, {4027, 4085, 'r'}, {4086, 4389, 's'}, {4390, 4557, 't'}, {4558, 4683, 'w'},
    {4684, 4924, 'x'}, {4925, 5248, 'y'}, {5249, 5589, 'z'},
};

constexpr std::size_t kMaxCodeLetters = 11;
constexpr int kLastCodeNumber = 99999;
// rand() * 100 + rand() with RAND_MAX 32767.
constexpr int kRandomCodeMax = 32767 * 100 + 32767;

std::u16string EditorText(std::string_view field, AddressText t) {
    std::u16string wide = CodePage::GbkToUtf16(field);
    return IsMultiLine(t) ? ToEditorLineBreaks(wide) : wide;
}

// One text through FieldToText into its field of `record`; the form keeps the trimmed text.
bool ConvertText(AddressForm& form, AddressRecord& record, const AddressTextRule& rule, int minimum, Prompt& prompt) {
    std::u16string& text = form[rule.text];
    if (!IsMultiLine(rule.text))
        return FieldToText(text, FieldOf(record, rule.text), minimum, rule.maximum, rule.label, ReferenceMode::Off,
                           prompt);
    std::u16string recordText = ToRecordLineBreaks(text);
    bool ok = FieldToText(recordText, FieldOf(record, rule.text), minimum, rule.maximum, rule.label,
                          ReferenceMode::Off, prompt);
    text = ToEditorLineBreaks(recordText);
    return ok;
}

int IdOf(const AddressRecord* record) {
    if (record == nullptr)
        return -1;
    std::int32_t id;
    std::memcpy(&id, record, sizeof id);
    return id;
}

// Whether another entry than `id` has the name (phone).
bool NameTakenByOther(const CAddressFile& file, const char* name, int id) {
    const AddressRecord* found = file.FindByName(name);
    return found != nullptr && IdOf(found) != id;
}
bool PhoneTakenByOther(const CAddressFile& file, const char* phone, int id) {
    const AddressRecord* found = file.FindByPhone(phone);
    return found != nullptr && IdOf(found) != id;
}

void ShowError(Prompt& prompt, std::u16string_view text) { prompt.Message(text, kFieldErrorCaption, PromptIcon::Error); }

std::optional<AddressRecord> LookUp(AddressStore& store, AddressForm& form, Prompt& prompt, AddressText t) {
    AddressRecord probe{};
    const AddressTextRule& rule = RuleOf(t);
    if (!ConvertText(form, probe, rule, rule.minimum, prompt))
        return std::nullopt;
    std::lock_guard lock(store.lock);
    const AddressRecord* found = t == T::Name ? store.file.FindByName(probe.name) : store.file.FindByPhone(probe.phone);
    if (found == nullptr)
        return std::nullopt;
    return *found;
}

} // namespace

const std::array<AddressTextRule, kAddressTextCount>& AddressSaveOrder() { return kSaveOrder; }

const AddressTextRule& RuleOf(AddressText text) {
    for (const AddressTextRule& rule : kSaveOrder)
        if (rule.text == text)
            return rule;
    return kSaveOrder[0];
}

std::span<char> FieldOf(AddressRecord& record, AddressText text) {
    const AddressTextRule& rule = RuleOf(text);
    return {reinterpret_cast<char*>(&record) + rule.offset, rule.size};
}

std::string_view FieldOf(const AddressRecord& record, AddressText text) {
    const AddressTextRule& rule = RuleOf(text);
    const char* field = reinterpret_cast<const char*>(&record) + rule.offset;
    return {field, strnlen(field, rule.size)};
}

std::u16string DeleteRowsQuestion(int rows) {
    return u"选中的 " + CodePage::Utf8ToUtf16(std::to_string(rows)) +
           u" 条记录删除后不能恢复！\r\n━━━━━━━━━━━━━━━━━\r\n想好了要删除记录吗？请确认！";
}

std::u16string EditEntryStatus(int id) { return u"修改信息记录:" + CodePage::Utf8ToUtf16(std::to_string(id)); }

std::u16string HeaderSavedText(std::u16string_view file) { return u"文件保存在:\r\n" + std::u16string(file); }

// ---- unique codes ----

char InitialOfRegionPosition(int regionPosition) {
    for (const InitialRange& range : kInitials)
        if (regionPosition >= range.first && regionPosition <= range.last)
            return range.letter;
    return 0;
}

std::string PinyinInitials(std::string_view gbkName) {
    std::string initials;
    std::size_t i = 0;
    while (i < gbkName.size() && initials.size() < kMaxCodeLetters) {
        auto first = static_cast<unsigned char>(gbkName[i]);
        if (!CodePage::IsLeadByte(first)) {
            ++i;
            continue;
        }
        // A double-byte character: GB2312 ones (both bytes above 0xA0) have a
        // region-position number; any other ends the initials, as one outside the table does.
        if (i + 1 >= gbkName.size())
            break;
        auto second = static_cast<unsigned char>(gbkName[i + 1]);
        if (first <= 0xA0 || second <= 0xA0)
            break;
        char letter = InitialOfRegionPosition((first - 160) * 100 + (second - 160));
        if (letter == 0)
            break;
        initials += letter;
        i += 2;
    }
    return initials;
}

std::mt19937& CodeRandom() {
    thread_local std::mt19937 random(
        static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
    return random;
}

void LowerCaseCode(char* gbkCode, std::size_t size) {
    const std::string_view text(gbkCode, ::strnlen(gbkCode, size));
    for (std::size_t at = 0; at < text.size(); at = CodePage::NextCharEnd(text, at))
        if (gbkCode[at] >= 'A' && gbkCode[at] <= 'Z')
            gbkCode[at] = static_cast<char>(gbkCode[at] + 32);
}

std::string MakeUniqueCode(std::string_view gbkName, const CodeTaken& taken, std::mt19937& random) {
    std::string candidate = PinyinInitials(gbkName);
    if (candidate.empty()) {
        std::uniform_int_distribution<int> draw(0, kRandomCodeMax);
        for (;;) {
            std::string code = std::to_string(draw(random));
            if (!taken(code))
                return code;
        }
    }
    if (!taken(candidate))
        return candidate;
    std::string code;
    for (int i = 0; i <= kLastCodeNumber; ++i) {
        std::string number = std::to_string(i);
        code = candidate.substr(0, kMaxCodeLetters - number.size()) + number;
        if (!taken(code))
            return code;
    }
    return code;
}

// ---- the form ----

void ClearAddressForm(AddressForm& form) {
    for (std::u16string& text : form.texts)
        text.clear();
    form.currentId = -1;
}

void LoadAddressForm(AddressForm& form, const AddressRecord& record) {
    for (const AddressTextRule& rule : kSaveOrder)
        form[rule.text] = EditorText(FieldOf(record, rule.text), rule.text);
    form.currentId = record.id;
}

AddressCopy CopyAddressTexts(const AddressForm& form) {
    AddressCopy copy;
    std::size_t n = 0;
    for (int t = 0; t < kAddressTextCount; ++t)
        if (static_cast<AddressText>(t) != T::Code)
            copy[n++] = form.texts[static_cast<std::size_t>(t)];
    return copy;
}

void PasteAddressTexts(AddressForm& form, const AddressCopy& copy) {
    std::size_t n = 0;
    for (int t = 0; t < kAddressTextCount; ++t)
        if (static_cast<AddressText>(t) != T::Code)
            form.texts[static_cast<std::size_t>(t)] = copy[n++];
}

std::optional<AddressRecord> LookUpName(AddressStore& store, AddressForm& form, Prompt& prompt) {
    return LookUp(store, form, prompt, T::Name);
}

std::optional<AddressRecord> LookUpPhone(AddressStore& store, AddressForm& form, Prompt& prompt) {
    return LookUp(store, form, prompt, T::Phone);
}

std::optional<AddressRecord> CopyAddress(AddressStore& store, int id) {
    std::lock_guard lock(store.lock);
    const AddressRecord* record = store.file.RecordById(id);
    if (record == nullptr)
        return std::nullopt;
    return *record;
}

std::optional<AddressRecord> SaveAddress(AddressStore& store, AddressForm& form, Prompt& prompt) {
    AddressRecord record{};
    record.id = form.currentId;
    const int id = form.currentId;

    // 2. Name.
    if (!ConvertText(form, record, RuleOf(T::Name), RuleOf(T::Name).minimum, prompt))
        return std::nullopt;
    {
        std::unique_lock lock(store.lock);
        if (NameTakenByOther(store.file, record.name, id)) {
            lock.unlock();
            ShowError(prompt, kSameNameText);
            return std::nullopt;
        }
    }
    // 3. Code: made from the name when empty, always lower case.
    std::u16string& code = form[T::Code];
    TrimBlanks(code);
    if (code.empty()) {
        std::lock_guard lock(store.lock);
        code = CodePage::GbkToUtf16(MakeUniqueCode(
            record.name, [&](const std::string& c) { return store.file.IsCodeTaken(c.c_str(), id); }, CodeRandom()));
    }
    for (char16_t& c : code)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    if (!ConvertText(form, record, RuleOf(T::Code), RuleOf(T::Code).minimum, prompt))
        return std::nullopt;
    LowerCaseCode(record.code, sizeof record.code);
    {
        std::unique_lock lock(store.lock);
        if (store.file.IsCodeTaken(record.code, id)) {
            lock.unlock();
            ShowError(prompt, kCodeTakenText);
            return std::nullopt;
        }
    }
    // 4. Phone (an empty one counts as a phone like any other).
    if (!ConvertText(form, record, RuleOf(T::Phone), RuleOf(T::Phone).minimum, prompt))
        return std::nullopt;
    {
        std::unique_lock lock(store.lock);
        if (PhoneTakenByOther(store.file, record.phone, id)) {
            lock.unlock();
            ShowError(prompt, kSamePhoneText);
            return std::nullopt;
        }
    }
    // 5. The rest.
    for (std::size_t i = 3; i < kSaveOrder.size(); ++i)
        if (!ConvertText(form, record, kSaveOrder[i], kSaveOrder[i].minimum, prompt))
            return std::nullopt;

    // 6. The checks again and the write, in one hold of the lock.
    std::u16string_view refusal;
    {
        std::lock_guard lock(store.lock);
        CAddressFile& file = store.file;
        if (NameTakenByOther(file, record.name, id))
            refusal = kSameNameText;
        else if (file.IsCodeTaken(record.code, id))
            refusal = kCodeTakenText;
        else if (PhoneTakenByOther(file, record.phone, id))
            refusal = kSamePhoneText;
        else if (id < 0) {
            if (file.Append(&record) < 0)
                refusal = kAddressWriteFailedText;
        } else {
            int index = file.IndexOfId(id);
            if (index < 0)
                refusal = kAddressGoneText;
            else if (!file.SetAt(index, &record))
                refusal = kAddressWriteFailedText;
        }
        if (refusal.empty()) {
            file.Flush();
            file.RebuildIndexes();
        }
    }
    if (!refusal.empty()) {
        ShowError(prompt, refusal);
        return std::nullopt;
    }
    return record;
}

int RemoveAddresses(AddressStore& store, std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::lock_guard lock(store.lock);
    int removed = store.file.RemoveKeys(ids, 0);
    store.file.RebuildIndexes();
    return removed;
}

// ---- the list ----

const std::array<AddressListColumn, kAddressListColumns>& AddressListColumns() {
    static constexpr std::array<AddressListColumn, kAddressListColumns> columns = {{
        {u"序号", 40}, {u"编码", 80}, {u"姓名", 100}, {u"单位名称", 200}, {u"地址", 200}, {u"电话", 100},
        {u"邮编", 70}, {u"城市", 80}, {u"省州", 80}, {u"国家", 70}, {u"短信电话", 100}, {u"电子邮件", 150},
        {u"备注", 200},
    }};
    return columns;
}

std::array<std::u16string, kAddressListColumns> AddressRowTexts(const AddressRecord& record, int rowNumber) {
    static constexpr std::array<AddressText, kAddressListColumns - 1> order = {
        T::Code, T::Name,     T::Company, T::Address, T::Phone, T::Postcode,
        T::City, T::Province, T::Country, T::Sms,     T::Email, T::Remark};
    std::array<std::u16string, kAddressListColumns> cells;
    if (rowNumber > 0)
        cells[0] = CodePage::Utf8ToUtf16(std::to_string(rowNumber));
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::u16string text = CodePage::GbkToUtf16(FieldOf(record, order[i]));
        // A list row is one line.
        for (char16_t& c : text)
            if (c == u'\r' || c == u'\n')
                c = u' ';
        cells[i + 1] = std::move(text);
    }
    return cells;
}

} // namespace orvik
