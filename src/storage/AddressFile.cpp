/*
 * Finds address records by code, name or phone through three vectors of record positions, each
 * sorted by one key's text. Opening the file fills the vectors; a prefix search or code check then
 * bisects one of them and reads the keys from the mapped records. Exact name and phone finds scan
 * the file backwards instead, and Suggest scans it when its index has no match. Returned pointers
 * lead into the mapping, so they last only until the records change.
 */
#include "storage/AddressFile.h"

#include "storage/RecordText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace orvik {

using namespace recordlayout;

namespace {

struct KeyField {
    int offset;
    int size;
};

// Rows stand in the order of the AddressKey values, because KeyOf uses the enum value as the
// subscript.
constexpr KeyField kKeys[3] = {
    {kAddressCodeOffset, kAddressCodeSize},
    {kAddressNameOffset, kAddressNameSize},
    {kAddressPhoneOffset, kAddressPhoneSize},
};

// The view points into the record without copying. Its length stops at the terminator or at the
// field's end, so a name filling all 32 bytes is still read correctly.
std::string_view KeyOf(const std::uint8_t* record, AddressKey key) {
    const KeyField& f = kKeys[static_cast<int>(key)];
    return {reinterpret_cast<const char*>(record + f.offset), FieldLength(record + f.offset, f.size)};
}

} // namespace

int CAddressFile::Open(const std::filesystem::path& path) {
    if (!OpenFile(path, kAddressSize))
        return -1;
    RebuildIndexes();
    return GetCount();
}

AddressRecord* CAddressFile::FindByName(const char* text) const {
    return reinterpret_cast<AddressRecord*>(FindLastByText(kAddressNameOffset, kAddressNameSize, text));
}

AddressRecord* CAddressFile::FindByPhone(const char* text) const {
    return reinterpret_cast<AddressRecord*>(FindLastByText(kAddressPhoneOffset, kAddressPhoneSize, text));
}

int CAddressFile::RebuildIndexes() {
    for (int k = 0; k < 3; ++k) {
        auto key = static_cast<AddressKey>(k);
        std::vector<int>& index = m_indexes[k];
        // With three records the index starts as 2, 1, 0, so two records with the same key keep
        // the later one in front.
        index.resize(static_cast<std::size_t>(GetCount()));
        // Newest first, so that a stable sort leaves equal keys newest first.
        for (int i = 0; i < GetCount(); ++i)
            index[static_cast<std::size_t>(i)] = GetCount() - 1 - i;
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
            return CompareAsciiNoCase(KeyOf(GetAt(a), key), KeyOf(GetAt(b), key)) < 0;
        });
    }
    return IndexSize(AddressKey::Phone);
}

AddressRecord* CAddressFile::IndexEntry(AddressKey key, int position) const {
    const std::vector<int>& index = Index(key);
    if (position < 0 || position >= static_cast<int>(index.size()))
        return nullptr;
    return At<AddressRecord>(index[static_cast<std::size_t>(position)]);
}

int CAddressFile::FindPrefix(AddressKey key, const char* text) const {
    const std::vector<int>& index = Index(key);
    std::string_view wanted(text);
    // Keys that begin with the text form one run in the sorted index.
    auto prefixOf = [&](int record) {
        // Cutting each key to the length of the text makes a match compare equal: for "smi", the
        // key "Smith" is compared as "Smi".
        std::string_view k = KeyOf(GetAt(record), key);
        return k.substr(0, std::min(k.size(), wanted.size()));
    };
    auto it = std::partition_point(index.begin(), index.end(),
                                   [&](int record) { return CompareAsciiNoCase(prefixOf(record), wanted) < 0; });
    // An empty text matches every key, so it gives position 0 unless the index is empty.
    if (it == index.end() || CompareAsciiNoCase(prefixOf(*it), wanted) != 0)
        return -1;
    return static_cast<int>(it - index.begin());
}

bool CAddressFile::IsCodeTaken(const char* code, int exceptId) const {
    if (code[0] == '\0')
        return true;
    // The index is ordered without regard to ASCII case, and a GBK trail byte
    // may be a capital letter: search the run of keys equal in that order,
    // then compare the bytes of each.
    const std::vector<int>& index = Index(AddressKey::Code);
    std::string_view wanted(code);
    auto first = std::partition_point(index.begin(), index.end(), [&](int record) {
        return CompareAsciiNoCase(KeyOf(GetAt(record), AddressKey::Code), wanted) < 0;
    });
    for (auto it = first; it != index.end(); ++it) {
        const std::uint8_t* record = GetAt(*it);
        std::string_view key = KeyOf(record, AddressKey::Code);
        if (CompareAsciiNoCase(key, wanted) != 0)
            break;
        std::int32_t id;
        std::memcpy(&id, record, sizeof id);
        // For "ab1", a key "AB1" lies in the run but differs in its bytes, so the loop goes on to
        // the next key.
        if (key == wanted && id != exceptId)
            return true;
    }
    return false;
}

// Returns -1 for no match, which Suggest takes as the signal to scan names. The key is stored
// before the search, so CurrentIndex names the index tried even after a miss.
int CAddressFile::FillFromIndex(Slots& slots, AddressKey key, const char* text) {
    m_currentIndex = key;
    int p = FindPrefix(key, text);
    if (p < 0)
        return -1;
    // The entries after the first match follow in key order, matching or not.
    int filled = 0;
    // A match at position 7 of 9 entries fills two slots and returns 2.
    for (; filled < kSuggestSlots && p + filled < IndexSize(key); ++filled)
        slots[static_cast<std::size_t>(filled)] = IndexEntry(key, p + filled);
    return filled;
}

int CAddressFile::Suggest(Slots& slots, const char* text) {
    slots.fill(nullptr);
    if (text[0] == '\0')
        return 0;
    std::string_view wanted(text);
    unsigned char first = static_cast<unsigned char>(text[0]);
    // "sh01" goes to the code index, while "Sh01" or a text of 12 bytes goes to the name index.
    bool codeLike = ((first >= '0' && first <= '9') || (first >= 'a' && first <= 'z')) && wanted.size() <= 11;
    int filled = FillFromIndex(slots, codeLike ? AddressKey::Code : AddressKey::Name, text);
    if (filled >= 0)
        return filled;
    // The count is -1 here and must restart at 0 before it serves as a subscript. This scan runs
    // in file order and matches bytes exactly, case included.
    filled = 0;
    for (int i = 0; i < GetCount() && filled < kSuggestSlots; ++i) {
        if (KeyOf(GetAt(i), AddressKey::Name).find(wanted) != std::string_view::npos)
            slots[static_cast<std::size_t>(filled++)] = RecordAt(i);
    }
    return filled;
}

int CAddressFile::SuggestByPhone(Slots& slots, const char* text) {
    slots.fill(nullptr);
    if (text[0] == '\0')
        return 0;
    // Turns the -1 of a miss into a count of 0.
    return std::max(FillFromIndex(slots, AddressKey::Phone, text), 0);
}

} // namespace orvik
