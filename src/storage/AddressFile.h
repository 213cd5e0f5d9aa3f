#pragma once
// The address book file, with three sorted key indexes (code, name, phone) that
// let the suggestion pop-up answer while the operator types.
//
// The indexes hold record positions in the file; they are valid only until the
// next change, so every change is followed by RebuildIndexes before the indexes
// are read again.

#include <array>
#include <filesystem>
#include <vector>

#include "storage/RecordFiles.h"

namespace orvik {

struct AddressRecord;

enum class AddressKey { Code = 0, Name = 1, Phone = 2 };

class CAddressFile : public CRecordFile {
public:
    static constexpr int kSuggestSlots = 5;
    using Slots = std::array<AddressRecord*, kSuggestSlots>;

    ~CAddressFile() override = default;

    // Opens the file and builds the indexes: the record count, or -1.
    int Open(const std::filesystem::path& path);

    AddressRecord* RecordAt(int index) const { return At<AddressRecord>(index); }
    AddressRecord* RecordById(int id) const { return reinterpret_cast<AddressRecord*>(GetById(id)); }

    // The newest record whose name (or phone) equals `text` byte for byte, else null.
    AddressRecord* FindByName(const char* text) const;
    AddressRecord* FindByPhone(const char* text) const;

    // Rebuilds the code, name and phone indexes; returns the phone index's size.
    // Keys compare case-insensitively for ASCII letters; equal keys stand newest first.
    int RebuildIndexes();

    int IndexSize(AddressKey key) const { return static_cast<int>(Index(key).size()); }
    // The record at `position` of an index, or null.
    AddressRecord* IndexEntry(AddressKey key, int position) const;
    // First position of the index whose key begins with `text` (case-insensitive), else -1.
    int FindPrefix(AddressKey key, const char* text) const;

    // Whether `code` is in use by a record other than `exceptId`; an empty code counts as taken.
    bool IsCodeTaken(const char* code, int exceptId) const;

    // Fill the five slots for the suggestion pop-up; return how many were filled.
    // Suggest reads the code index for a short code-like text and the name index
    // otherwise, falling back to names containing the text; SuggestByPhone reads
    // the phone index only.
    int Suggest(Slots& slots, const char* text);
    int SuggestByPhone(Slots& slots, const char* text);
    // The index the last suggestion read.
    AddressKey CurrentIndex() const { return m_currentIndex; }

private:
    const std::vector<int>& Index(AddressKey key) const { return m_indexes[static_cast<int>(key)]; }
    int FillFromIndex(Slots& slots, AddressKey key, const char* text);

    std::array<std::vector<int>, 3> m_indexes;
    AddressKey m_currentIndex = AddressKey::Code;
};

} // namespace orvik
