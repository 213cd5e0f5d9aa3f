#pragma once
// The server's tables kept offline: express kinds, destinations and which
// destinations each kind serves, loaded from DATA_SYS/0.dat, and every lookup
// the forms make while the operator types. Texts are GBK.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik {

struct ExpressKind {
    std::string code;               // up to 15 bytes; sent in pricing requests
    std::string name;               // up to 31 bytes; shown and stored in shipments
    std::string templateName;       // the print template named in zefkind.txt, or empty
    bool hasServed = false;
    std::string servedDestinations; // TAB-separated names with a TAB appended
};

struct DestinationRecord {
    int sequence = 0;         // 1-based position in the file
    std::uint8_t region = 0;  // 0 mainland, 1 Chinese-speaking area, 2 foreign-language area
    std::uint8_t second = 0;
    std::string code;         // up to 7 bytes
    std::string secondKey;    // up to 15
    std::string postcode;     // up to 11
    std::string chineseName;  // up to 31
    std::string englishName;  // up to 63
};

enum class DestinationKey { Code = 0, SecondKey, ChineseName, EnglishName, Postcode };

class CDestinationTable {
public:
    using Suggestions = std::array<const DestinationRecord*, 5>;

    // Replaces the records with the lines of a destination section.
    void Load(std::string_view section);
    bool IsLoaded() const { return m_loaded; }
    std::size_t Size() const { return m_records.size(); }
    const DestinationRecord& At(std::size_t i) const { return m_records[i]; }
    // Records in the order of one key (ASCII letters without case; ties in file order).
    const std::vector<int>& Index(DestinationKey key) const { return m_indexes[static_cast<int>(key)]; }

    const DestinationRecord* FindByName(std::string_view chineseName) const;
    const DestinationRecord* FindByCode(std::string_view code) const;
    const DestinationRecord* FindByEnglishName(std::string_view name) const;
    // Fuzzy lookup by Chinese name (entry panel, import).
    const DestinationRecord* Resolve(std::string_view text) const;
    // English name, Chinese name, code, then English containment (import).
    const DestinationRecord* ResolveLoose(std::string_view text) const;
    // Up to five records for a typed text.
    Suggestions Suggest(std::string_view text) const;

private:
    const DestinationRecord* FindExact(DestinationKey key, std::string_view text, bool ignoreCase) const;
    int FindPrefix(DestinationKey key, std::string_view text) const;

    std::vector<DestinationRecord> m_records;
    std::array<std::vector<int>, 5> m_indexes;
    // Chinese and English names with ASCII letters folded, for the containment scans.
    std::vector<std::pair<std::string, std::string>> m_folded;
    // The same names one after another, each ended by a line feed, and where
    // each record's Chinese and English names start in it.
    std::string m_foldedAll;
    std::vector<std::size_t> m_foldedStart;
    std::vector<std::size_t> m_foldedEnglish;
    bool m_loaded = false;
};

class CBaseData {
public:
    // Reads the masked file and rebuilds the tables; a missing file, or one
    // without the kind section, leaves them as they were. `zefkind` is the
    // operator's file of kinds, order, copies and templates (may be missing).
    void LoadBaseData(const std::filesystem::path& file, std::uint8_t mask, const std::filesystem::path& zefkind);
    // The same from the unmasked text (tests and the benchmark).
    void LoadText(std::string_view text, const std::filesystem::path& zefkind);

    char VolumeLetter() const { return m_letter; }
    std::size_t KindCount() const { return m_kinds.size(); }
    const ExpressKind* GetKindAt(std::size_t index) const;
    const ExpressKind* FindKindByCode(std::string_view code) const;
    const ExpressKind* FindKindByName(std::string_view name) const;
    // The kind names in display order, for the kind lists of the forms.
    const std::vector<std::u16string>& KindNames() const { return m_kindNames; }
    const std::vector<int>& Copies() const { return m_copies; }

    static bool KindServesDestination(const ExpressKind* kind, std::string_view destination);
    int KindCopies(std::string_view kindName, int requested) const;

    CDestinationTable& Destinations() { return m_destinations; }
    const CDestinationTable& Destinations() const { return m_destinations; }

private:
    void ApplyKindFile(const std::filesystem::path& zefkind);

    char m_letter = 0;
    std::vector<std::shared_ptr<ExpressKind>> m_kinds;
    std::vector<std::u16string> m_kindNames;
    std::vector<int> m_copies;
    CDestinationTable m_destinations;
};

} // namespace orvik
