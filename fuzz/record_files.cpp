// The five record files opened on damaged bytes. The input after its first
// byte is written as the file; the first byte picks the class (bits 0-2:
// address book, shipments, goods lines, piece lines, checkpoint scans) and,
// with bit 3, lengthens the file with zero bytes to the record count its
// header claims (at most 64 records), so that short inputs reach many records.
//
// An opened file is walked record by record with the lookups its class
// offers (by id, by waybill number, by owner, the address book's indexes and
// suggestions), then changed (Append, SetAt, RemoveAt, RemoveByOwner),
// closed and opened again: what was written through must be what is read.
//
// With bit 6 of the first byte the rest is the journal of accepted shipments
// instead (storage/RemovalJournal.h): it is opened beside three small files
// of eight shipments and compacted out of them, which must remove exactly the
// shipments it names, with their lines, and leave it empty.

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "addressbook/AddressRecord.h"
#include "checkpoint/CheckpointRecord.h"
#include "shipment/LineRules.h"
#include "shipment/ShipmentRecords.h"
#include "storage/AddressFile.h"
#include "storage/RecordFiles.h"
#include "storage/RecordText.h"
#include "storage/RemovalJournal.h"
#include "support/FuzzSupport.h"

using namespace orvik;
using namespace orvik::recordlayout;

namespace {

std::int32_t IntAt(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The zero-terminated text of a fixed field, for the searches that take one.
std::string TextAt(const std::uint8_t* record, int offset, int size) {
    return std::string(reinterpret_cast<const char*>(record + offset), FieldLength(record + offset, size));
}

// Checks every class shares: the records, their ids, the lookups by id.
void CheckRecords(const CRecordFile& file) {
    const int count = file.GetCount();
    FUZZ_CHECK(count >= 0 && file.IsOpen());
    FUZZ_CHECK(file.GetAt(-1) == nullptr && file.GetAt(count) == nullptr);
    FUZZ_CHECK(file.GetLastId() >= 0);
    for (int i = 0; i < count && i < 256; ++i) {
        const std::uint8_t* record = file.GetAt(i);
        FUZZ_CHECK(record != nullptr);
        int id = IntAt(record);
        int found = file.IndexOfId(id);
        // Ids out of order make the search miss, never land on another id.
        FUZZ_CHECK(found == -1 || IntAt(file.GetAt(found)) == id);
        FUZZ_CHECK(file.GetById(id) == file.GetAt(found));
    }
}

// The changes every class shares: one record appended, one overwritten, one removed.
void ChangeRecords(CRecordFile& file, int recordSize) {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(recordSize), 0);
    if (file.GetCount() > 0)
        std::memcpy(record.data(), file.GetAt(0), record.size());
    const int count = file.GetCount();
    const int lastId = file.GetLastId();
    int result = file.Append(record.data());
    if (lastId == INT32_MAX) {
        // Ids are never reused: a full file refuses and stays as it was.
        FUZZ_CHECK(result == -1 && file.GetCount() == count && file.GetNextId() == -1);
    } else {
        FUZZ_CHECK(result == count + 1 && file.GetCount() == count + 1);
        FUZZ_CHECK(IntAt(record.data()) == lastId + 1 && file.GetLastId() == lastId + 1);
        FUZZ_CHECK(IntAt(file.GetAt(count)) == lastId + 1);
    }
    if (file.GetCount() > 0) {
        FUZZ_CHECK(file.SetAt(0, record.data()));
        const int before = file.GetCount();
        FUZZ_CHECK(file.RemoveAt(before - 1) && file.GetCount() == before - 1);
    }
    FUZZ_CHECK(!file.RemoveAt(file.GetCount()));
    file.RemoveById(lastId);
    FUZZ_CHECK(file.Flush());
}

template <class File>
void Reopen(File& file, const std::filesystem::path& path) {
    const int count = file.GetCount();
    const int lastId = file.GetLastId();
    file.Close();
    FUZZ_CHECK(!file.IsOpen());
    File again;
    // Every change was written through: the file reads back as it was left.
    FUZZ_CHECK(again.Open(path) == count);
    FUZZ_CHECK(again.GetLastId() == lastId);
}

void CheckShipments(const std::filesystem::path& path) {
    CShipmentFile file;
    if (file.Open(path) < 0) {
        FUZZ_CHECK(!file.IsOpen() && !file.GetError().empty());
        return;
    }
    CheckRecords(file);
    for (int i = 0; i < file.GetCount() && i < 64; ++i) {
        const std::uint8_t* record = file.GetAt(i);
        std::string number = TextAt(record, kShipmentWaybillOffset, kShipmentWaybillSize);
        const ShipmentRecord* found = file.FindByWaybill(number.c_str());
        FUZZ_CHECK(found != nullptr && FieldText(found->cnum) == number);
        std::string relabel = TextAt(record, kShipmentNewWaybillOffset, kShipmentNewWaybillSize);
        found = file.FindByNewWaybill(relabel.c_str());
        FUZZ_CHECK(found != nullptr && FieldText(found->cno) == relabel);
        FUZZ_CHECK(file.RecordById(IntAt(record)) == reinterpret_cast<const ShipmentRecord*>(file.GetById(IntAt(record))));
    }
    ChangeRecords(file, kShipmentSize);
    Reopen(file, path);
}

void CheckCheckpoints(const std::filesystem::path& path) {
    CCheckpointFile file;
    if (file.Open(path) < 0) {
        FUZZ_CHECK(!file.IsOpen() && !file.GetError().empty());
        return;
    }
    CheckRecords(file);
    for (int i = 0; i < file.GetCount() && i < 64; ++i) {
        std::string number = TextAt(file.GetAt(i), kCheckpointWaybillOffset, kCheckpointWaybillSize);
        const CheckpointRecord* found = file.FindByWaybill(number.c_str());
        FUZZ_CHECK(found != nullptr && FieldText(found->waybill) == number);
    }
    ChangeRecords(file, kCheckpointSize);
    Reopen(file, path);
}

template <class File, class Line>
void CheckLines(const std::filesystem::path& path, int recordSize) {
    File file;
    if (file.Open(path) < 0) {
        FUZZ_CHECK(!file.IsOpen() && !file.GetError().empty());
        return;
    }
    CheckRecords(file);
    std::vector<Line> lines;
    for (int i = 0; i < file.GetCount() && i < 64; ++i) {
        int owner = IntAt(file.GetAt(i) + kLineOwnerOffset);
        int first = file.IndexOfOwner(owner);
        FUZZ_CHECK(first >= 0 && first <= i && IntAt(file.GetAt(first) + kLineOwnerOffset) == owner);
        int past = file.CopyByOwner(lines, owner);
        FUZZ_CHECK(past > first && static_cast<std::size_t>(past - first) == lines.size());
        for (const Line& line : lines) {
            std::int32_t lineOwner = line.ownerId;
            FUZZ_CHECK(lineOwner == owner);
        }
        if constexpr (std::is_same_v<Line, PieceRecord>) {
            // A shipment's pieces weighed as the panel and the list weigh them.
            for (char letter : {'\0', 'D', 'E', 'T'})
                (void)PiecesChargeableGrams(lines, letter);
        }
    }
    FUZZ_CHECK(file.CopyByOwner(lines, INT32_MIN) == -1 || file.IndexOfOwner(INT32_MIN) >= 0);
    if (file.GetCount() > 0) {
        int owner = IntAt(file.GetAt(file.GetCount() - 1) + kLineOwnerOffset);
        file.RemoveByOwner(owner);
        FUZZ_CHECK(file.IndexOfOwner(owner) == -1);
    }
    ChangeRecords(file, recordSize);
    Reopen(file, path);
}

const char* KeyText(const AddressRecord* r, AddressKey key) {
    switch (key) {
    case AddressKey::Code: return r->code;
    case AddressKey::Name: return r->name;
    case AddressKey::Phone: break;
    }
    return r->phone;
}

std::string_view KeyView(const AddressRecord* r, AddressKey key) {
    const int sizes[] = {kAddressCodeSize, kAddressNameSize, kAddressPhoneSize};
    return {KeyText(r, key), strnlen(KeyText(r, key), static_cast<std::size_t>(sizes[static_cast<int>(key)]))};
}

bool BeginsWithNoCase(std::string_view key, std::string_view text) {
    return key.size() >= text.size() && CompareAsciiNoCase(key.substr(0, text.size()), text) == 0;
}

void CheckAddressIndexes(CAddressFile& file, const std::vector<std::string>& texts) {
    const int count = file.GetCount();
    for (int k = 0; k < 3; ++k) {
        auto key = static_cast<AddressKey>(k);
        FUZZ_CHECK(file.IndexSize(key) == count);
        FUZZ_CHECK(file.IndexEntry(key, count) == nullptr && file.IndexEntry(key, -1) == nullptr);
        for (int p = 1; p < count; ++p) {
            const AddressRecord* a = file.IndexEntry(key, p - 1);
            const AddressRecord* b = file.IndexEntry(key, p);
            FUZZ_CHECK(a != nullptr && b != nullptr);
            // Sorted without letter case; equal keys newest (later in the file) first.
            int order = CompareAsciiNoCase(KeyView(a, key), KeyView(b, key));
            FUZZ_CHECK(order < 0 || (order == 0 && a > b));
        }
        for (const std::string& text : texts) {
            int p = file.FindPrefix(key, text.c_str());
            int expected = -1;
            for (int q = 0; q < count && expected < 0; ++q)
                if (BeginsWithNoCase(KeyView(file.IndexEntry(key, q), key), text))
                    expected = q;
            FUZZ_CHECK(p == expected);
        }
    }
    CAddressFile::Slots slots;
    for (const std::string& text : texts) {
        int filled = file.Suggest(slots, text.c_str());
        FUZZ_CHECK(filled >= 0 && filled <= CAddressFile::kSuggestSlots);
        for (int i = 0; i < CAddressFile::kSuggestSlots; ++i)
            FUZZ_CHECK((slots[static_cast<std::size_t>(i)] != nullptr) == (i < filled));
        filled = file.SuggestByPhone(slots, text.c_str());
        FUZZ_CHECK(filled >= 0 && filled <= CAddressFile::kSuggestSlots);
        (void)file.IsCodeTaken(text.c_str(), 1);
        if (!text.empty()) {
            const AddressRecord* byName = file.FindByName(text.c_str());
            FUZZ_CHECK(byName == nullptr || KeyView(byName, AddressKey::Name) == text);
            const AddressRecord* byPhone = file.FindByPhone(text.c_str());
            FUZZ_CHECK(byPhone == nullptr || KeyView(byPhone, AddressKey::Phone) == text);
        }
    }
}

void CheckAddresses(const std::filesystem::path& path) {
    CAddressFile file;
    if (file.Open(path) < 0) {
        FUZZ_CHECK(!file.IsOpen() && !file.GetError().empty());
        return;
    }
    CheckRecords(file);
    // Texts to look up: every record's keys and their first bytes, and an empty one.
    std::vector<std::string> texts{""};
    for (int i = 0; i < file.GetCount() && i < 16; ++i) {
        const AddressRecord* r = file.RecordAt(i);
        for (int k = 0; k < 3; ++k) {
            std::string_view key = KeyView(r, static_cast<AddressKey>(k));
            texts.emplace_back(key);
            texts.emplace_back(key.substr(0, 2));
        }
    }
    CheckAddressIndexes(file, texts);
    for (int i = 0; i < file.GetCount() && i < 16; ++i) {
        const AddressRecord* r = file.RecordAt(i);
        std::string name(KeyView(r, AddressKey::Name));
        FUZZ_CHECK(file.FindByName(name.c_str()) != nullptr);
        std::string code(KeyView(r, AddressKey::Code));
        std::int32_t id = r->id;
        (void)file.IsCodeTaken(code.c_str(), id);
    }
    ChangeRecords(file, kAddressSize);
    // The indexes hold positions: rebuilt after every change before they are read.
    FUZZ_CHECK(file.RebuildIndexes() == file.GetCount());
    CheckAddressIndexes(file, texts);
    Reopen(file, path);
}

} // namespace

void CheckJournal(const std::string& bytes) {
    JournalContents read =
        CRemovalJournal::Read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    FUZZ_CHECK(read.wholeBytes <= bytes.size());
    FUZZ_CHECK(!read.recognised || (read.wholeBytes - CRemovalJournal::kHeaderSize) % CRemovalJournal::kEntrySize == 0);
    for (int id : read.ids)
        FUZZ_CHECK(id > 0);

    const std::filesystem::path dir = fuzz::ScratchDir::Path() / "journal";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    CShipmentFile shipments;
    CGoodsFile goods;
    CPieceFile pieces;
    FUZZ_CHECK(shipments.Open(dir / "recinput.dat") == 0 && goods.Open(dir / "recgoods.dat") == 0 &&
               pieces.Open(dir / "recweight.dat") == 0);
    for (int i = 0; i < 8; ++i) {
        ShipmentRecord s{};
        shipments.Append(&s);
        GoodsRecord g{};
        g.ownerId = s.iid;
        goods.Append(&g);
        PieceRecord p{};
        p.ownerId = s.iid;
        pieces.Append(&p);
    }
    fuzz::WriteFile(CRemovalJournal::PathBeside(shipments), bytes);
    CRemovalJournal journal;
    FUZZ_CHECK(journal.Open(CRemovalJournal::PathBeside(shipments)));
    FUZZ_CHECK(journal.HasPending() == !read.ids.empty() && journal.Interrupted() == read.interrupted);
    FUZZ_CHECK(CompactAccepted(journal, shipments, goods, pieces));
    FUZZ_CHECK(!journal.HasPending());
    int kept = 0;
    for (int id = 1; id <= 8; ++id) {
        bool accepted = std::find(read.ids.begin(), read.ids.end(), id) != read.ids.end();
        FUZZ_CHECK((shipments.IndexOfId(id) >= 0) == !accepted);
        FUZZ_CHECK((goods.IndexOfOwner(id) >= 0) == !accepted && (pieces.IndexOfOwner(id) >= 0) == !accepted);
        kept += accepted ? 0 : 1;
    }
    FUZZ_CHECK(shipments.GetCount() == kept && goods.GetCount() == kept && pieces.GetCount() == kept);
    FUZZ_CHECK(shipments.GetLastId() == 8);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] & 0x40) {
        CheckJournal(std::string(fuzz::AsText(data + 1, size - 1)));
        return 0;
    }
    static constexpr int kSizes[] = {kAddressSize, kShipmentSize, kGoodsSize, kPieceSize, kCheckpointSize};
    const int kind = (data[0] & 7) % 5;
    std::string bytes(fuzz::AsText(data + 1, size - 1));
    if ((data[0] & 8) && bytes.size() >= 8) {
        std::int32_t count = IntAt(reinterpret_cast<const std::uint8_t*>(bytes.data()));
        std::size_t claimed = CRecordFile::kHeaderSize + static_cast<std::size_t>(count) * kSizes[kind];
        if (count >= 0 && count <= 64 && bytes.size() < claimed)
            bytes.resize(claimed, '\0');
    }
    // A fresh file each time: the class locks what it opens.
    const std::filesystem::path path = fuzz::ScratchDir::Path() / "records.dat";
    std::filesystem::remove(path);
    fuzz::WriteFile(path, bytes);
    switch (kind) {
    case 0: CheckAddresses(path); break;
    case 1: CheckShipments(path); break;
    case 2: CheckLines<CGoodsFile, GoodsRecord>(path, kGoodsSize); break;
    case 3: CheckLines<CPieceFile, PieceRecord>(path, kPieceSize); break;
    case 4: CheckCheckpoints(path); break;
    }
    return 0;
}
