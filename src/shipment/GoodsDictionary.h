#pragma once
// The goods dictionary DATA_SYS/orvik7_0.dat: codes, names and aliases of
// goods, read once at start and sorted three ways for the suggestions of the
// goods description fields. Nothing in the program writes it.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

struct GoodsEntry {
    std::string code;  // GBK
    std::string name;  // GBK
    std::string alias; // GBK
};

// Comparison of GBK texts with ASCII letters folded in single-byte
// characters only: the trail byte of a double-byte character is never a
// letter, even when its value is one.
int CompareGbkNoCase(std::string_view a, std::string_view b);
// The text with single-byte ASCII capitals made small, double-byte characters kept.
std::string FoldGbk(std::string_view text);

class CGoodsDictionary {
public:
    static constexpr int kSuggestions = 4;
    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::size_t kRecordSize = 276;
    using Suggestions = std::array<const GoodsEntry*, kSuggestions>;
    enum class Key { Code = 0, Name, Alias };

    // The dictionary file's path below the program folder.
    static std::filesystem::path PathIn(const std::filesystem::path& programFolder);

    // Replaces the entries with the file's; an absent or short file leaves the
    // dictionary empty. Returns the number of entries.
    std::size_t Load(const std::filesystem::path& file);
    // The same from the file's bytes.
    std::size_t LoadBytes(std::string_view bytes);

    std::size_t Size() const { return m_entries.size(); }
    // Entry `position` of the order by `key`; null outside.
    const GoodsEntry* Sorted(Key key, std::size_t position) const;

    // Which order a typed text searches: names for a text whose first byte is
    // not ASCII, aliases for a text of more than 7 bytes, else codes.
    static Key KeyFor(std::string_view text);
    // Up to four entries from the first whose key begins with the text (in key
    // order, matching or not); without one, up to four entries whose name
    // holds the text (non-ASCII) or whose alias holds it, case ignored (ASCII).
    Suggestions Suggest(std::string_view text) const;
    // The first entry (in file order) whose key is exactly the text; null
    // without one or for an empty text.
    const GoodsEntry* Find(Key key, std::string_view text) const;

private:
    std::string_view KeyOf(const GoodsEntry& e, Key key) const;

    std::vector<GoodsEntry> m_entries;
    std::vector<std::string> m_foldedAliases;
    std::array<std::vector<std::size_t>, 3> m_order;
    std::array<std::vector<std::string>, 3> m_foldedKeys; // in sorted order
};

} // namespace orvik
