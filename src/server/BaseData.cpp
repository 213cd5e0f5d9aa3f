/*
 * Loads the destinations and the express kinds from one text of marked sections and answers
 * lookups on them. LoadBaseData decodes the file and LoadText takes the sections in order: kinds,
 * then the separate kind file that reorders them, then destinations, then the destinations that
 * kinds serve. CDestinationTable sorts an index per key while loading; exact and prefix lookups
 * search these, and looser ones use folded copies of the names. Stored text is GBK, so cutting and
 * folding go by characters of one or two bytes. Returned pointers lead into the tables, and a new
 * load can end them.
 */
#include "server/BaseData.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "platform/CodePage.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// Cut to a field's size without splitting a double-byte character.
std::string Field(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, CodePage::CutAtCharBoundary(text, maxBytes)));
}

// Reads a number at pos and stops after its digits: 12=A at 0 gives 12. The value stays 0 past the
// end of the line, where no number stands, and on overflow.
int DecimalAt(std::string_view line, std::size_t pos) {
    int value = 0;
    if (pos < line.size())
        std::from_chars(line.data() + pos, line.data() + line.size(), value);
    return value;
}

const std::string& KeyOf(const DestinationRecord& r, DestinationKey key) {
    switch (key) {
    case DestinationKey::Code: return r.code;
    case DestinationKey::SecondKey: return r.secondKey;
    case DestinationKey::ChineseName: return r.chineseName;
    case DestinationKey::EnglishName: return r.englishName;
    case DestinationKey::Postcode: break;
    }
    return r.postcode;
}

// ASCII letters folded character by character (the trail byte of a
// double-byte character is left as it is, as FindNoCase compares it).
std::string FoldChars(std::string_view text) {
    std::string folded(text);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // A trail byte can have the value of a letter: in the pair 81 61 the 61 is half a
        // character and must not become 41.
        if (static_cast<unsigned char>(folded[i]) & 0x80)
            ++i;
        else
            folded[i] = static_cast<char>(Fold(static_cast<unsigned char>(folded[i])));
    }
    return folded;
}

// Whether a hit at `at` (length n) lies inside one of a record's two names and
// starts on a character boundary of that name.
bool OnCharBoundary(const std::string& all, std::size_t chineseStart, std::size_t englishStart, std::size_t at,
                    std::size_t n) {
    std::size_t from = at >= englishStart ? englishStart : chineseStart;
    std::size_t nameEnd = all.find('\n', from);
    if (at + n > nameEnd)
        return false;
    // A GBK byte does not show by itself whether it leads or trails, so the walk begins at the
    // name's start. In D6 D0 B9 FA a hit at byte 1 is stepped over, from 0 to 2, and refused.
    std::size_t pos = from;
    while (pos < at)
        pos += (static_cast<unsigned char>(all[pos]) & 0x80) ? 2 : 1;
    return pos == at;
}

// The search of FindNoCase over texts folded once at load time: a byte search
// for the folded word, kept only where it starts on a character boundary.
bool ContainsFolded(std::string_view folded, std::string_view word) {
    if (word.size() >= 512)
        return false;
    for (std::size_t at = folded.find(word); at != std::string_view::npos; at = folded.find(word, at + 1)) {
        std::size_t pos = 0;
        while (pos < at)
            pos += (static_cast<unsigned char>(folded[pos]) & 0x80) ? 2 : 1;
        if (pos == at)
            return true;
    }
    return false;
}


// The name from byte `from` on equals the text (a province prefix of from/2 characters).
bool TailEquals(std::string_view name, std::size_t from, std::string_view text) {
    // The text must be all that follows the prefix: for 辽宁鞍山, from 4 and 鞍山 match. A name no
    // longer than the prefix gives false before substr is reached.
    return name.size() > from && name.substr(from) == text;
}

// The literals here are UTF-8 and the tables GBK; Chinese text compares equal only after this
// conversion.
std::string Gbk(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

} // namespace

// Replaces the whole table, which ends pointers handed out before. Reading stops at the first
// malformed line, and at a last line without a line feed, keeping the records read so far.
void CDestinationTable::Load(std::string_view section) {
    m_records.clear();
    for (auto& index : m_indexes)
        index.clear();
    std::size_t at = 0;
    while (at < section.size()) {
        std::size_t end = section.find('\n', at);
        if (end == std::string_view::npos)
            break;
        std::string_view line = section.substr(at, end - at);
        at = end + 1;
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            break;
        std::string_view fields[5];
        std::size_t from = tab + 1;
        int found = 0;
        for (; found < 4; ++found) {
            std::size_t next = line.find('\t', from);
            if (next == std::string_view::npos)
                break;
            fields[found] = line.substr(from, next - from);
            from = next + 1;
        }
        if (found < 4)
            break; // fewer than five TABs: the section ends here
        fields[4] = line.substr(from);
        DestinationRecord r;
        r.sequence = static_cast<int>(m_records.size()) + 1;
        r.region = static_cast<std::uint8_t>(DecimalAt(line, 0));
        r.second = static_cast<std::uint8_t>(DecimalAt(line, 2));
        // The limits count bytes, and a character is not split: 31 holds 15 double-byte
        // characters.
        r.code = Field(fields[0], 7);
        r.secondKey = Field(fields[1], 15);
        r.postcode = Field(fields[2], 11);
        r.chineseName = Field(fields[3], 31);
        r.englishName = Field(fields[4], 63);
        m_records.push_back(std::move(r));
    }
    m_folded.clear();
    m_foldedAll.clear();
    m_foldedStart.clear();
    m_foldedEnglish.clear();
    for (const DestinationRecord& r : m_records) {
        m_folded.emplace_back(FoldChars(r.chineseName), FoldChars(r.englishName));
        // Marks where this record's names begin in the joined text. A Chinese name of 4 bytes and
        // an English one of 6 give starts 0 and 5, and the next record starts at 12.
        m_foldedStart.push_back(m_foldedAll.size());
        m_foldedAll += m_folded.back().first + '\n';
        m_foldedEnglish.push_back(m_foldedAll.size());
        m_foldedAll += m_folded.back().second + '\n';
    }
    // One start more than there are records, so that m_foldedStart[i + 1] is the end of the last
    // one too.
    m_foldedStart.push_back(m_foldedAll.size());
    if (!m_records.empty()) {
        for (int k = 0; k < 5; ++k) {
            auto key = static_cast<DestinationKey>(k);
            std::vector<int>& index = m_indexes[static_cast<std::size_t>(k)];
            index.resize(m_records.size());
            for (std::size_t i = 0; i < index.size(); ++i)
                index[i] = static_cast<int>(i);
            // Stable: among equal keys the earlier record stays first.
            std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
                // The lookups search with this same comparison; in another order partition_point
                // could miss keys.
                return CompareAsciiNoCase(KeyOf(m_records[static_cast<std::size_t>(a)], key),
                                     KeyOf(m_records[static_cast<std::size_t>(b)], key)) < 0;
            });
        }
    }
    m_loaded = true;
}

const DestinationRecord* CDestinationTable::FindExact(DestinationKey key, std::string_view text, bool ignoreCase) const {
    const std::vector<int>& index = Index(key);
    // Finds the first key not below the text by halving. With abc before ABC, an exact search for
    // ABC passes the first and returns the second.
    auto first = std::partition_point(index.begin(), index.end(), [&](int i) {
        return CompareAsciiNoCase(KeyOf(m_records[static_cast<std::size_t>(i)], key), text) < 0;
    });
    // Keys equal but for letter case stand together; the exact lookups want the same bytes.
    for (auto it = first; it != index.end(); ++it) {
        const DestinationRecord& r = m_records[static_cast<std::size_t>(*it)];
        if (CompareAsciiNoCase(KeyOf(r, key), text) != 0)
            break;
        if (ignoreCase || KeyOf(r, key) == text)
            return &r;
    }
    return nullptr;
}

const DestinationRecord* CDestinationTable::FindByName(std::string_view chineseName) const {
    return FindExact(DestinationKey::ChineseName, chineseName, false);
}

const DestinationRecord* CDestinationTable::FindByCode(std::string_view code) const {
    return FindExact(DestinationKey::Code, code, false);
}

const DestinationRecord* CDestinationTable::FindByEnglishName(std::string_view name) const {
    return FindExact(DestinationKey::EnglishName, name, true);
}

// Goes from strict to loose: the exact name, the fixed short names, then names containing the
// text. Among the last, ties go to the first in order of Chinese names.
const DestinationRecord* CDestinationTable::Resolve(std::string_view text) const {
    if (text.empty())
        return nullptr;
    if (const DestinationRecord* exact = FindByName(text))
        return exact;
    static const std::pair<std::string, std::string> kShortNames[] = {
        {Gbk("鞍山"), Gbk("辽宁鞍山")}, {Gbk("眉山"), Gbk("四川眉山")},
        {Gbk("龙泉"), Gbk("浙江龙泉")}, {Gbk("普兰"), Gbk("西藏普兰")}};
    for (const auto& [shortName, fullName] : kShortNames)
        if (text == shortName)
            if (const DestinationRecord* r = FindByName(fullName))
                return r;
    std::vector<const DestinationRecord*> collected;
    for (int i : Index(DestinationKey::ChineseName)) {
        const DestinationRecord& r = m_records[static_cast<std::size_t>(i)];
        const std::string& name = r.chineseName;
        if (name.find(text) == std::string::npos)
            continue;
        // A tail after 6 bytes, three characters of prefix, wins at once. One after 4 bytes is
        // looked for only when the whole index was passed, so 黑龙江X goes before 辽宁X even when it
        // sorts later.
        if (name.size() == text.size() || TailEquals(name, 6, text))
            return &r;
        collected.push_back(&r);
    }
    if (collected.empty())
        return nullptr;
    if (collected.size() > 1)
        for (const DestinationRecord* r : collected)
            if (TailEquals(r->chineseName, 4, text))
                return r;
    return collected.front();
}

const DestinationRecord* CDestinationTable::ResolveLoose(std::string_view text) const {
    if (text.empty())
        return nullptr;
    if (const DestinationRecord* r = FindByEnglishName(text))
        return r;
    if (const DestinationRecord* r = FindByName(text))
        return r;
    if (const DestinationRecord* r = FindByCode(text))
        return r;
    // Tried last, as it matches inside English names: the word is folded like the stored copies,
    // and the hits come in order of Chinese names.
    const std::string word = FoldChars(text);
    for (int i : Index(DestinationKey::ChineseName))
        if (ContainsFolded(m_folded[static_cast<std::size_t>(i)].second, word))
            return &m_records[static_cast<std::size_t>(i)];
    return nullptr;
}

// Returns a position in the key's sorted index, not a record number, or -1. With keys BJ, SHA and
// SHB the text SH gives 1.
int CDestinationTable::FindPrefix(DestinationKey key, std::string_view text) const {
    const std::vector<int>& index = Index(key);
    auto prefix = [&](int i) {
        const std::string& k = KeyOf(m_records[static_cast<std::size_t>(i)], key);
        return std::string_view(k).substr(0, std::min(k.size(), text.size()));
    };
    auto it = std::partition_point(index.begin(), index.end(),
                                   [&](int i) { return CompareAsciiNoCase(prefix(i), text) < 0; });
    if (it == index.end() || CompareAsciiNoCase(prefix(*it), text) != 0)
        return -1;
    return static_cast<int>(it - index.begin());
}

CDestinationTable::Suggestions CDestinationTable::Suggest(std::string_view text) const {
    Suggestions slots{};
    if (text.empty() || m_records.empty())
        return slots;
    // Examples of the choice: sha and 200 go by code, 2000 by postcode, new y by English name, and
    // text whose first byte is above 7F by Chinese name.
    DestinationKey key = DestinationKey::Code;
    bool allDigits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (static_cast<unsigned char>(text[0]) & 0x80)
        key = DestinationKey::ChineseName;
    else if (text.find(' ') != std::string_view::npos)
        key = DestinationKey::EnglishName;
    else if (text.size() > 3 && allDigits)
        key = DestinationKey::Postcode;

    int p = FindPrefix(key, text);
    if (p >= 0) {
        const std::vector<int>& index = Index(key);
        for (std::size_t i = 0; i < slots.size() && static_cast<std::size_t>(p) + i < index.size(); ++i)
            slots[i] = &m_records[static_cast<std::size_t>(index[static_cast<std::size_t>(p) + i])];
        return slots;
    }
    std::vector<const DestinationRecord*> result;
    const DestinationRecord* rememberedSix = nullptr;
    const DestinationRecord* rememberedFour = nullptr;
    int matches = 0;
    const std::string word = FoldChars(text);
    // One byte search through all folded names at once; a hit stays ahead of
    // the scan until the scan reaches its record.
    std::size_t hit = word.size() < 512 ? m_foldedAll.find(word) : std::string::npos;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const DestinationRecord& r = m_records[i];
        std::size_t begin = m_foldedStart[i];
        std::size_t end = m_foldedStart[i + 1];
        bool contained = false;
        while (hit != std::string::npos && hit < end) {
            // A hit accepted for one record is left in place; for the next one it lies below
            // begin, and the search moves it on.
            if (hit >= begin && OnCharBoundary(m_foldedAll, begin, m_foldedEnglish[i], hit, word.size())) {
                contained = true;
                break;
            }
            hit = m_foldedAll.find(word, hit + 1);
        }
        if (TailEquals(r.chineseName, 6, text)) {
            // Only the latest name with such a tail is held back; a newer one pushes the former
            // into the result. With tails A and B and a plain match C, in the order A, C, B, the
            // result is C, A, B.
            if (rememberedSix != nullptr)
                result.push_back(rememberedSix);
            rememberedSix = &r;
            ++matches;
        } else if (TailEquals(r.chineseName, 4, text)) {
            if (rememberedFour != nullptr)
                result.push_back(rememberedFour);
            rememberedFour = &r;
            ++matches;
        } else if (contained) {
            result.push_back(&r);
            // Tested only at a plain match: the scan ends there once it is the fifth match or
            // later, tails counted.
            if (matches++ >= 4)
                break;
        }
    }
    if (rememberedFour != nullptr)
        result.push_back(rememberedFour);
    if (rememberedSix != nullptr)
        result.push_back(rememberedSix);
    for (std::size_t i = 0; i < slots.size() && i < result.size(); ++i)
        slots[i] = result[i];
    return slots;
}

void CBaseData::LoadBaseData(const std::filesystem::path& file, std::uint8_t mask,
                             const std::filesystem::path& zefkind) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::size_t n = 0;
    for (; n < text.size(); ++n) {
        // A byte equal to the mask decodes to zero and ends the text; what follows is cut off.
        char plain = static_cast<char>(static_cast<std::uint8_t>(text[n]) ^ mask);
        if (plain == '\0')
            break;
        text[n] = plain;
    }
    text.resize(n);
    LoadText(text, zefkind);
}

// Takes the sections in their order, each searched for after the end of the one before. A missing
// marker stops the load there and keeps what was already taken.
void CBaseData::LoadText(std::string_view text, const std::filesystem::path& zefkind) {
    if (text.size() > 1 && (text[1] == 'D' || text[1] == 'E' || text[1] == 'T'))
        m_letter = text[1];
    std::size_t emb = text.find("\nEMB\n");
    if (emb == std::string_view::npos)
        return;
    // Starts at the line feed that closes EMB, which may also open EME: an empty section then has
    // length emb + 5 - (emb + 5) = 0.
    std::size_t eme = text.find("\nEME\n", emb + 4);
    if (eme == std::string_view::npos)
        return;
    // Cleared only once both markers are found, so a text without them leaves the former kinds.
    m_kinds.clear();
    m_kindNames.clear();
    m_copies.clear();
    std::string_view kinds = text.substr(emb + 5, eme + 1 - (emb + 5)); // each line with its line feed
    for (std::size_t at = 0; at < kinds.size();) {
        std::size_t end = kinds.find('\n', at);
        if (end == std::string_view::npos)
            break;
        std::string_view line = kinds.substr(at, end - at);
        at = end + 1;
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            break;
        auto kind = std::make_shared<ExpressKind>();
        kind->code = Field(line.substr(0, tab), 15);
        kind->name = Field(line.substr(tab + 1), 31);
        m_kindNames.push_back(CodePage::GbkToUtf16(kind->name));
        // m_kinds, m_kindNames and m_copies run in parallel; 0 means no count is set.
        m_copies.push_back(0);
        m_kinds.push_back(std::move(kind));
    }
    if (m_kinds.empty())
        return;
    ApplyKindFile(zefkind);

    std::size_t gpb = text.find("\nGPB\n", eme + 4);
    std::size_t gpe = gpb == std::string_view::npos ? gpb : text.find("\nGPE\n", gpb + 4);
    if (gpe == std::string_view::npos)
        return;
    m_destinations.Load(text.substr(gpb + 5, gpe + 1 - (gpb + 5)));

    std::size_t epb = text.find("\nEPB\n", gpe + 4);
    std::size_t epe = epb == std::string_view::npos ? epb : text.find("\nEPE\n", epb + 4);
    if (epe == std::string_view::npos)
        return;
    std::string_view served = text.substr(epb + 4, epe + 1 - (epb + 4)); // from the line feed after EPB
    // Works through pairs of lines, a kind's code and then its list; one blank line before a pair
    // is skipped.
    for (std::size_t at = 0;;) {
        if (at < served.size() && served[at] == '\n')
            ++at;
        std::size_t codeEnd = served.find('\n', at);
        if (codeEnd == std::string_view::npos)
            break;
        std::size_t listEnd = served.find('\n', codeEnd + 1);
        if (listEnd == std::string_view::npos)
            break;
        std::string_view code = served.substr(at, codeEnd - at);
        std::string_view list = served.substr(codeEnd + 1, listEnd - codeEnd - 1);
        for (auto& kind : m_kinds) {
            if (kind->code == code) {
                kind->hasServed = true;
                // The added TAB closes the last name too, as the search in KindServesDestination
                // expects after a name.
                kind->servedDestinations = std::string(list) + "\t";
                break;
            }
        }
        at = listEnd + 1;
    }
}

// Puts the kinds in the file's order and drops those it does not name. The table stays as it was
// when the file is missing, has 4095 bytes or more, lacks a marker or names no known kind.
void CBaseData::ApplyKindFile(const std::filesystem::path& zefkind) {
    std::ifstream in(zefkind, std::ios::binary);
    if (!in)
        return;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.size() >= 4095)
        return;
    static const std::string kBegin = Gbk("<快递类别顺序定义开始>");
    static const std::string kEnd = Gbk("<快递类别顺序定义结束>");
    std::size_t begin = text.find(kBegin);
    std::size_t end = begin == std::string::npos ? begin : text.find(kEnd, begin + kBegin.size());
    if (end == std::string::npos)
        return;
    std::string_view body = std::string_view(text).substr(begin + kBegin.size(), end - begin - kBegin.size());
    std::vector<std::shared_ptr<ExpressKind>> kinds;
    std::vector<std::u16string> names;
    std::vector<int> copies;
    for (std::size_t at = 0; at < body.size();) {
        std::size_t stop = body.find_first_of("\r\n", at);
        std::string_view line = body.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at);
        at = stop == std::string_view::npos ? body.size() : stop + 1;
        if (line.empty())
            continue;
        // A line is a name, name=count or name=count=template: X=2=T gives count 2 and template T,
        // and X alone gives count 0.
        std::size_t eq = line.find('=');
        std::string_view name = line.substr(0, eq);
        int count = 0;
        std::string templateName;
        if (eq != std::string_view::npos) {
            count = DecimalAt(line, eq + 1);
            std::size_t eq2 = line.find('=', eq + 1);
            if (eq2 != std::string_view::npos)
                templateName = std::string(line.substr(eq2 + 1));
        }
        auto found = std::find_if(m_kinds.begin(), m_kinds.end(), [&](const auto& k) { return k->name == name; });
        if (found == m_kinds.end())
            continue;
        if (!templateName.empty())
            (*found)->templateName = templateName;
        kinds.push_back(*found);
        names.push_back(CodePage::GbkToUtf16((*found)->name));
        copies.push_back(count);
    }
    if (!kinds.empty()) {
        m_kinds = std::move(kinds);
        m_kindNames = std::move(names);
        m_copies = std::move(copies);
    }
}

const ExpressKind* CBaseData::GetKindAt(std::size_t index) const {
    return index < m_kinds.size() ? m_kinds[index].get() : nullptr;
}

const ExpressKind* CBaseData::FindKindByCode(std::string_view code) const {
    for (const auto& k : m_kinds)
        if (k->code == code)
            return k.get();
    return nullptr;
}

const ExpressKind* CBaseData::FindKindByName(std::string_view name) const {
    for (const auto& k : m_kinds)
        if (k->name == name)
            return k.get();
    return nullptr;
}

bool CBaseData::KindServesDestination(const ExpressKind* kind, std::string_view destination) {
    if (kind == nullptr || !kind->hasServed)
        return false;
    const std::string& list = kind->servedDestinations;
    // With its TAB the destination matches an entry that equals it or ends with it, so 鞍山 is found
    // in 辽宁鞍山.
    if (list.find(std::string(destination) + "\t") != std::string::npos)
        return true;
    if (destination.size() <= 8)
        return false;
    static const std::vector<std::string> kMarkers = [] {
        std::vector<std::string> m;
        for (const char* s : {"路", "弄", "巷", "镇", "市", "街", "村", "区", "楼", "室", "号"})
            m.push_back(Gbk(s));
        return m;
    }();
    // The first marker in list order that occurs from byte 4 on decides. 浙江龙泉市5号 has none of the
    // first four, so 市 cuts it to 浙江龙泉市, which is then looked up.
    for (const std::string& marker : kMarkers) {
        std::size_t at = destination.find(marker, 4);
        if (at != std::string_view::npos)
            return list.find(std::string(destination.substr(0, at + marker.size())) + "\t") != std::string::npos;
    }
    return false;
}

int CBaseData::KindCopies(std::string_view kindName, int requested) const {
    // Above 10 only the last digit counts and the kind's own count is passed over: 13 gives 3, 20
    // gives 0.
    if (requested > 10)
        return requested % 10;
    // A nonzero count of the kind replaces the request: stored 2 against requested 5 gives 2,
    // stored 0 gives 5.
    for (std::size_t i = 0; i < m_kinds.size(); ++i)
        if (m_kinds[i]->name == kindName && m_copies[i] != 0)
            return m_copies[i];
    return requested;
}

} // namespace orvik
