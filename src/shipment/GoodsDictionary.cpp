/*
 * Reads a table of goods entries from fixed-size binary records and looks them up by code, name or
 * alias, for exact matches and for suggestions while typing. Loading fills the entry list first,
 * then derives from it the folded aliases and, for each of the three keys, a sorted index with its
 * folded keys. Lookups fold the typed text the same way and search those keys, so both sides must
 * go through FoldGbk. Results are pointers into the entry list, and loading again invalidates
 * them.
 */
#include "shipment/GoodsDictionary.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace orvik {

namespace {

constexpr std::size_t kCodeOffset = 4, kCodeSize = 16;
constexpr std::size_t kNameOffset = 20, kNameSize = 128;
constexpr std::size_t kAliasOffset = 148, kAliasSize = 128;

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Stops at the first NUL, or takes all `size` bytes when the field is full and has none. The
// record must reach at least offset + size, since nothing is checked here.
std::string FieldAt(std::string_view record, std::size_t offset, std::size_t size) {
    const char* p = record.data() + offset;
    return std::string(p, strnlen(p, size));
}

// Whether `folded` holds `word` starting at a character boundary.
bool ContainsAtCharacter(std::string_view folded, std::string_view word) {
    if (word.empty())
        return true;
    for (std::size_t i = 0; i + word.size() <= folded.size();) {
        if (folded.compare(i, word.size(), word) == 0)
            return true;
        // A double-byte character is stepped over whole, because its trail byte can equal an ASCII
        // letter: in 0x81 0x61 0x62 the word "ab" is not found at index 1. A lone lead byte at the
        // end counts as one.
        i += (IsLeadByte(static_cast<unsigned char>(folded[i])) && i + 1 < folded.size()) ? 2 : 1;
    }
    return false;
}

} // namespace

// Lowers A-Z only and keeps the length. Trail bytes are skipped because 0x41-0x5A are valid there,
// and changing one would turn it into another character.
std::string FoldGbk(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c) && i + 1 < out.size())
            ++i; // the trail byte stays as it is
        else if (c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c + 32);
    }
    return out;
}

int CompareGbkNoCase(std::string_view a, std::string_view b) {
    std::string x = FoldGbk(a);
    std::string y = FoldGbk(b);
    int c = std::string_view(x).compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::filesystem::path CGoodsDictionary::PathIn(const std::filesystem::path& programFolder) {
    return programFolder / "DATA_SYS" / "orvik7_0.dat";
}

std::size_t CGoodsDictionary::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes;
    // A file that can't be opened leaves `bytes` empty, so LoadBytes clears the dictionary and
    // returns 0.
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return LoadBytes(bytes);
}

std::size_t CGoodsDictionary::LoadBytes(std::string_view bytes) {
    m_entries.clear();
    if (bytes.size() > kHeaderSize) {
        // The division drops an incomplete last record; the size check above keeps the subtraction
        // from wrapping.
        std::size_t count = (bytes.size() - kHeaderSize) / kRecordSize;
        m_entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::string_view record = bytes.substr(kHeaderSize + i * kRecordSize, kRecordSize);
            m_entries.push_back({FieldAt(record, kCodeOffset, kCodeSize), FieldAt(record, kNameOffset, kNameSize),
                                 FieldAt(record, kAliasOffset, kAliasSize)});
        }
    }
    m_foldedAliases.clear();
    for (const GoodsEntry& e : m_entries)
        m_foldedAliases.push_back(FoldGbk(e.alias));
    for (int k = 0; k < 3; ++k) {
        auto key = static_cast<Key>(k);
        std::vector<std::string> folded;
        for (const GoodsEntry& e : m_entries)
            folded.push_back(FoldGbk(KeyOf(e, key)));
        auto& order = m_order[static_cast<std::size_t>(k)];
        order.resize(m_entries.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts positions, not entries, so m_entries keeps file order. Stability leaves equal keys
        // in that order, which Find relies on.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return folded[a] < folded[b]; });
        auto& keys = m_foldedKeys[static_cast<std::size_t>(k)];
        keys.clear();
        // Moving is possible only now that the sort no longer compares `folded`; each position
        // occurs once in `order`.
        for (std::size_t i : order)
            keys.push_back(std::move(folded[i]));
    }
    return m_entries.size();
}

std::string_view CGoodsDictionary::KeyOf(const GoodsEntry& e, Key key) const {
    switch (key) {
    case Key::Code: return e.code;
    case Key::Name: return e.name;
    default: return e.alias;
    }
}

const GoodsEntry* CGoodsDictionary::Sorted(Key key, std::size_t position) const {
    const auto& order = m_order[static_cast<std::size_t>(key)];
    return position < order.size() ? &m_entries[order[position]] : nullptr;
}

// The folded search narrows to candidates, then the exact bytes decide: with codes "ab" and "AB",
// looking for "AB" passes the first and returns the second. Among identical keys the first in the
// file wins.
const GoodsEntry* CGoodsDictionary::Find(Key key, std::string_view text) const {
    if (text.empty())
        return nullptr;
    const std::string wanted = FoldGbk(text);
    const auto& keys = m_foldedKeys[static_cast<std::size_t>(key)];
    // Equal folded keys stand together, in file order (the sort is stable).
    auto at = std::lower_bound(keys.begin(), keys.end(), wanted);
    for (; at != keys.end() && *at == wanted; ++at) {
        const GoodsEntry* entry = Sorted(key, static_cast<std::size_t>(at - keys.begin()));
        if (KeyOf(*entry, key) == text)
            return entry;
    }
    return nullptr;
}

CGoodsDictionary::Key CGoodsDictionary::KeyFor(std::string_view text) {
    if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x80)
        return Key::Name;
    // Length is in bytes: "ABCDEFG" (7) is searched as a code, "ABCDEFGH" (8) as an alias.
    return text.size() > 7 ? Key::Alias : Key::Code;
}

CGoodsDictionary::Suggestions CGoodsDictionary::Suggest(std::string_view text) const {
    Suggestions slots{};
    if (text.empty())
        return slots;
    Key key = KeyFor(text);
    std::string wanted = FoldGbk(text);
    const auto& keys = m_foldedKeys[static_cast<std::size_t>(key)];
    // Keys that begin with the text form one run in the sorted order.
    auto first = std::partition_point(keys.begin(), keys.end(), [&](const std::string& k) {
        // Cutting each key to the typed length keeps the sorted order, as partition_point
        // requires. For "ab" in "aa", "ab", "abc", "b" it stops at index 1.
        return std::string_view(k).substr(0, wanted.size()) < wanted;
    });
    std::size_t filled = 0;
    if (first != keys.end() && std::string_view(*first).substr(0, wanted.size()) == wanted) {
        // Filling goes on in key order past the end of the run, so that example yields "ab",
        // "abc", "b".
        for (auto p = static_cast<std::size_t>(first - keys.begin()); filled < slots.size() && p < keys.size(); ++p)
            slots[filled++] = Sorted(key, p);
        return slots;
    }
    bool ascii = static_cast<unsigned char>(text[0]) < 0x80;
    // With no key beginning with the text, entries containing it are taken in file order. ASCII
    // text is matched without case against aliases, other text byte for byte against names. Slots
    // left over stay null.
    for (std::size_t i = 0; i < m_entries.size() && filled < slots.size(); ++i) {
        bool hit = ascii ? ContainsAtCharacter(m_foldedAliases[i], wanted) : ContainsAtCharacter(m_entries[i].name, text);
        if (hit)
            slots[filled++] = &m_entries[i];
    }
    return slots;
}

} // namespace orvik
