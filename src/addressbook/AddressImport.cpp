#include "addressbook/AddressImport.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "common/FieldToText.h"
#include "common/NumberText.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/AddressFile.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

using T = AddressText;

constexpr int kTitleName = 1;
constexpr int kTitlePhone = 2;
constexpr int kTitleAddress = 4;

// The import's own limits where they differ from the form's: the code may be
// empty (one is made), the phone may not, and the address needs only one byte.
int ImportMinimum(AddressText t) {
    switch (t) {
    case T::Name: return 1;
    case T::Phone: return 1;
    case T::Address: return 1;
    default: return 0;
    }
}

// A cell as the import takes it: trimmed, and empty when it is too long to be a field.
std::u16string CellText(const std::vector<std::u16string>& row, int column) {
    if (column < 1 || static_cast<std::size_t>(column) > row.size())
        return {};
    std::u16string text = row[static_cast<std::size_t>(column) - 1];
    TrimBlanks(text);
    if (text.size() >= kLongCellText)
        text.clear();
    return text;
}

// Appends the entries the rows give on a thread of its own, each under the
// store lock: the store writes each one through and re-maps the file every
// 500, which would otherwise hold up the checks of the next rows.
class Writer {
public:
    Writer(AddressStore& store, const ImportObserver& observer) : m_store(store), m_observer(observer) {
        m_thread = std::thread([this] { Run(); });
    }
    ~Writer() { Close(); }

    void Push(int rowNumber, const AddressRecord& record) {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({rowNumber, record});
        m_wake.notify_one();
    }
    // Waits until every entry pushed is written (or a write failed).
    void Close() {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            m_wake.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Failed() const { return m_failed.load(); }
    int FailedRow() const { return m_failedRow; }
    int Written() const { return m_written; }

private:
    struct Item {
        int rowNumber;
        AddressRecord record;
    };
    void Run() {
        std::deque<Item> items;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                items.swap(m_queue);
            }
            for (Item& item : items) {
                bool ok;
                {
                    std::lock_guard lock(m_store.lock);
                    ok = m_store.file.Append(&item.record) >= 0;
                }
                if (!ok) {
                    m_failedRow = item.rowNumber;
                    m_failed = true;
                    return;
                }
                ++m_written;
                if (m_observer.written)
                    m_observer.written(item.record);
            }
            items.clear();
        }
    }

    AddressStore& m_store;
    const ImportObserver& m_observer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    bool m_closing = false;
    std::atomic<bool> m_failed{false};
    int m_failedRow = 0;
    int m_written = 0;
    std::thread m_thread;
};

class Importer {
public:
    Importer(const ImportColumns& columns, ImportResult& result) : m_columns(columns), m_result(result) {}
    void SetWriter(Writer* writer) { m_writer = writer; }

    void SetKeys(ImportKeys keys) {
        m_names = std::move(keys.names);
        m_codes = std::move(keys.codes);
        m_phones = std::move(keys.phones);
    }

    enum class Step { Next, Stop };

    // One row; false ends the import.
    Step Row(int rowNumber, const std::vector<std::u16string>& row) {
        std::array<std::u16string, 12> texts;
        for (std::size_t k = 0; k < texts.size(); ++k)
            texts[k] = CellText(row, m_columns[k]);
        if (texts[kTitleName].empty()) {
            if (rowNumber > kLastRowWithoutName) {
                m_result.stopRow = rowNumber;
                return Step::Stop;
            }
            return Skip(RowSkip::NoName);
        }
        if (texts[kTitlePhone].empty() || texts[kTitleAddress].empty())
            return Skip(RowSkip::Missing);

        // The book's fields hold GBK only: a text with anything else is refused by its title.
        for (std::size_t k = 0; k < texts.size(); ++k)
            if (m_columns[k] != 0 && !GbkHoldsFieldText(texts[k])) {
                m_result.refusals.push_back(u"第 " + NumberText(rowNumber) + u" 行 [" + std::u16string(kAddressTitles[k]) +
                                            u"]");
                return Skip(RowSkip::NotHeld);
            }

        AddressRecord record{};
        AddressForm form;
        for (std::size_t k = 0; k < texts.size(); ++k)
            form[kAddressTitleTexts[k]] = std::move(texts[k]);
        // Name.
        if (!Convert(form, record, T::Name, rowNumber))
            return Step::Stop;
        if (m_names.count(record.name) > 0)
            return Skip(RowSkip::NameTaken);
        // Code: a given one in lower case and not in use; otherwise one is made.
        if (!Convert(form, record, T::Code, rowNumber))
            return Step::Stop;
        LowerCaseCode(record.code, sizeof record.code);
        bool madeCode = record.code[0] == '\0';
        if (!madeCode && m_codes.count(record.code) > 0)
            return Skip(RowSkip::CodeTaken);
        // Phone: a phone in use would make both entries impossible to save in the form.
        if (!Convert(form, record, T::Phone, rowNumber))
            return Step::Stop;
        if (m_phones.count(record.phone) > 0)
            return Skip(RowSkip::PhoneTaken);
        for (AddressText t : {T::Address, T::Company, T::Country, T::Province, T::City, T::Postcode, T::Email, T::Sms,
                              T::Remark})
            if (!Convert(form, record, t, rowNumber))
                return Step::Stop;
        if (madeCode) {
            std::string made = MakeUniqueCode(
                record.name, [this](const std::string& c) { return m_codes.count(c) > 0; }, CodeRandom());
            SetFieldText(record.code, made);
        }

        if (m_writer->Failed())
            return Step::Stop;
        m_writer->Push(rowNumber, record);
        m_names.emplace(FieldText(record.name));
        m_codes.emplace(FieldText(record.code));
        m_phones.emplace(FieldText(record.phone));
        return Step::Next;
    }

private:
    Step Skip(RowSkip why) {
        ++m_result.skipped[static_cast<std::size_t>(why)];
        return Step::Next;
    }

    bool Convert(AddressForm& form, AddressRecord& record, AddressText t, int rowNumber) {
        const AddressTextRule& rule = RuleOf(t);
        std::u16string text = t == T::Address || t == T::Remark ? ToRecordLineBreaks(form[t]) : form[t];
        RecordingPrompt refusal;
        if (FieldToText(text, FieldOf(record, t), ImportMinimum(t), rule.maximum, rule.label, ReferenceMode::Off,
                        refusal))
            return true;
        m_result.failure = refusal.LastText();
        m_result.stopRow = rowNumber;
        return false;
    }

    Writer* m_writer = nullptr;
    const ImportColumns& m_columns;
    ImportResult& m_result;
    std::unordered_set<std::string> m_names;
    std::unordered_set<std::string> m_codes;
    std::unordered_set<std::string> m_phones;
};

} // namespace

ImportColumns MatchImportTitles(const std::vector<std::u16string>& titleRow) {
    ImportColumns columns{};
    for (std::size_t c = 0; c < titleRow.size(); ++c) {
        std::u16string title = titleRow[c];
        TrimBlanks(title);
        for (std::size_t k = 0; k < kAddressTitles.size(); ++k)
            if (columns[k] == 0 && title == kAddressTitles[k])
                columns[k] = static_cast<int>(c) + 1;
    }
    return columns;
}

bool HasRequiredTitles(const ImportColumns& columns) {
    return columns[kTitleName] > 0 && columns[kTitlePhone] > 0 && columns[kTitleAddress] > 0;
}

int ImportResult::Skipped() const {
    int n = 0;
    for (int s : skipped)
        n += s;
    return n;
}

std::u16string ImportReport(const ImportResult& result) {
    std::u16string text = u"本次导入共成功写入" + NumberText(result.written) + u"条名录。";
    if (result.Skipped() > 0) {
        static constexpr std::array<std::u16string_view, static_cast<int>(RowSkip::Count)> reasons = {
            u"第10行以内姓名为空", u"缺少姓名、电话或地址", u"姓名已存在", u"编码已被使用", u"电话号码已存在",
            u"含有无法保存的字符"};
        text += u"\r\n未导入 " + NumberText(result.Skipped()) + u" 行：";
        bool first = true;
        for (std::size_t i = 0; i < reasons.size(); ++i) {
            if (result.skipped[i] == 0)
                continue;
            text += (first ? u"" : u"，") + std::u16string(reasons[i]) + u" " + NumberText(result.skipped[i]) + u" 行";
            first = false;
        }
        text += u"。";
        // Which rows a text of could not be kept, and under which title.
        for (std::size_t i = 0; i < result.refusals.size() && i < kListedRefusals; ++i)
            text += u"\r\n" + result.refusals[i] + u" 含有无法保存的字符";
        if (result.refusals.size() > kListedRefusals)
            text += u"\r\n……另有 " + NumberText(static_cast<long long>(result.refusals.size() - kListedRefusals)) + u" 行";
    }
    if (!result.failure.empty())
        text += u"\r\n导入在第 " + NumberText(result.stopRow) + u" 行停止：\r\n" + result.failure;
    else if (result.stopped)
        text += u"\r\n导入在第 " + NumberText(result.lastRow) + u" 行后被中止。";
    else if (result.stopRow > 0)
        text += u"\r\n第 " + NumberText(result.stopRow) + u" 行姓名为空，导入到此结束。";
    return text;
}

ImportKeys LoadImportKeys(AddressStore& store) {
    ImportKeys keys;
    std::lock_guard lock(store.lock);
    const CAddressFile& file = store.file;
    for (int i = 0; i < file.GetCount(); ++i) {
        const AddressRecord* r = file.RecordAt(i);
        keys.names.emplace(FieldText(r->name));
        keys.codes.emplace(FieldText(r->code));
        keys.phones.emplace(FieldText(r->phone));
    }
    return keys;
}

ImportResult ImportRows(SheetSource& sheet, AddressStore& store, ImportKeys keys, const ImportObserver& observer,
                        int blockRows) {
    ImportResult result;
    int lastRow = 0, lastColumn = 0;
    std::vector<std::vector<std::u16string>> rows;
    if (!sheet.UsedArea(lastRow, lastColumn)) {
        result.failure = sheet.ErrorText();
        return result;
    }
    if (lastRow < 1 || lastColumn < 1)
        return result;
    if (!sheet.ReadRows(1, 1, lastColumn, rows)) {
        result.failure = sheet.ErrorText();
        return result;
    }
    const ImportColumns columns = MatchImportTitles(rows.empty() ? std::vector<std::u16string>{} : rows[0]);
    if (!HasRequiredTitles(columns))
        return result;
    result.started = true;
    result.lastRow = 1;
    const int readColumns = *std::max_element(columns.begin(), columns.end());
    blockRows = std::max(blockRows, 1);

    // The next block is read while the rows of this one are checked and
    // written: the office works in its own process, so the two overlap.
    struct Block {
        int first = 0;
        int last = 0;
        bool ok = false;
        std::u16string error;
        std::vector<std::vector<std::u16string>> rows;
    };
    auto readBlock = [&sheet, lastRow, readColumns, blockRows](int first) {
        Block block;
        block.first = first;
        block.last = std::min(lastRow, first + blockRows - 1);
        block.ok = sheet.ReadRows(first, block.last, readColumns, block.rows);
        if (!block.ok)
            block.error = sheet.ErrorText();
        return block;
    };
    std::future<Block> next;
    if (lastRow >= 2)
        next = std::async(std::launch::async, readBlock, 2);

    Importer importer(columns, result);
    importer.SetKeys(std::move(keys));
    {
        std::lock_guard lock(store.lock);
        // One write-through per re-mapping and at the end rather than one per entry.
        store.file.SetSyncDeferred(true);
    }
    Writer writer(store, observer);
    importer.SetWriter(&writer);
    bool ended = false;
    while (next.valid() && !ended) {
        Block block = next.get();
        if (!block.ok) {
            result.failure = block.error;
            result.stopRow = block.first;
            break;
        }
        if (block.last < lastRow)
            next = std::async(std::launch::async, readBlock, block.last + 1);
        for (int r = block.first; r <= block.last; ++r) {
            if (observer.stopRequested && observer.stopRequested()) {
                result.stopped = true;
                ended = true;
                break;
            }
            static const std::vector<std::u16string> kEmptyRow;
            std::size_t at = static_cast<std::size_t>(r - block.first);
            const std::vector<std::u16string>& row = at < block.rows.size() ? block.rows[at] : kEmptyRow;
            if (importer.Row(r, row) == Importer::Step::Stop) {
                ended = true;
                if (result.stopRow == 0)
                    result.stopRow = r;
                result.lastRow = r;
                break;
            }
            result.lastRow = r;
        }
        if (observer.progress)
            observer.progress(result.lastRow, lastRow);
    }
    // A block still being read is waited for: the sheet is the caller's.
    if (next.valid())
        next.wait();
    writer.Close();
    result.written = writer.Written();
    if (writer.Failed()) {
        result.failure = kAddressWriteFailedText;
        result.stopRow = writer.FailedRow();
    }
    return result;
}

void FinishImport(AddressStore& store, const ImportResult& result) {
    if (!result.started)
        return;
    std::lock_guard lock(store.lock);
    store.file.SetSyncDeferred(false);
    if (result.written > 0)
        store.file.RebuildIndexes();
}

ImportResult ImportAddresses(SheetSource& sheet, AddressStore& store, const ImportObserver& observer, int blockRows) {
    ImportResult result = ImportRows(sheet, store, LoadImportKeys(store), observer, blockRows);
    FinishImport(store, result);
    return result;
}

} // namespace orvik
