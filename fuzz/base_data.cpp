// The base data as the start loads it: DATA_SYS/0.dat combined with its mask
// byte, the operator's zefkind.txt, then every lookup the forms make.
//
// Input: the mask byte, the bytes of 0.dat, the separator "\n##zefkind##\n",
// the bytes of zefkind.txt, the separator again, and texts to look up (one
// a line). The kinds, destinations and served lists found are looked up by
// their own keys as well.

#include <algorithm>

#include "server/BaseData.h"
#include "storage/RecordText.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

// Loads base data from arbitrary bytes and checks that the tables built from them agree with
// themselves. Each input is written out as files, loaded once into a CBaseData, and then its
// kinds, its destinations and the given texts are looked up in turn. No particular contents are
// expected, because the loaded records themselves supply the keys to search for.
constexpr std::string_view kSeparator = "\n##zefkind##\n";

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

// Accepts null, meaning nothing found, or a pointer to the table's own element. sequence counts
// from 1, so a record with 3 must lie at At(2); an equal copy elsewhere fails. The range is tested
// first to keep At within bounds.
bool InTable(const CDestinationTable& table, const DestinationRecord* r) {
    return r == nullptr || (r->sequence >= 1 && static_cast<std::size_t>(r->sequence) <= table.Size() &&
                            &table.At(static_cast<std::size_t>(r->sequence - 1)) == r);
}

void CheckSuggestions(const CDestinationTable& table, std::string_view text) {
    CDestinationTable::Suggestions slots = table.Suggest(text);
    bool ended = false;
    for (const DestinationRecord* r : slots) {
        FUZZ_CHECK(InTable(table, r));
        // The slots are filled from the first one on.
        FUZZ_CHECK(!(ended && r != nullptr));
        // Remembering the last slot is enough, since a record after a null already fails the check
        // above: a, b, null passes and a, null, b does not.
        ended = r == nullptr;
    }
}

void CheckDestinations(const CDestinationTable& table) {
    const std::size_t n = table.Size();
    for (std::size_t i = 0; i < n; ++i) {
        const DestinationRecord& r = table.At(i);
        FUZZ_CHECK(r.sequence == static_cast<int>(i + 1));
        FUZZ_CHECK(r.code.size() <= 7 && r.secondKey.size() <= 15 && r.postcode.size() <= 11 &&
                   r.chineseName.size() <= 31 && r.englishName.size() <= 63);
    }
    for (int k = 0; k < 5; ++k) {
        auto key = static_cast<DestinationKey>(k);
        const std::vector<int>& index = table.Index(key);
        FUZZ_CHECK(index.size() == n);
        // The index holds positions from 0, while sequence starts at 1. Codes SHA, BJ, sha in file
        // order must give 1, 0, 2: BJ sorts first, and the other two are equal without case, so
        // sequence decides. As this order is strict, no position can occur twice, and with n
        // entries each record is listed once.
        for (std::size_t i = 1; i < index.size(); ++i) {
            const DestinationRecord& a = table.At(static_cast<std::size_t>(index[i - 1]));
            const DestinationRecord& b = table.At(static_cast<std::size_t>(index[i]));
            int order = CompareAsciiNoCase(KeyOf(a, key), KeyOf(b, key));
            // In key order; equal keys in file order.
            FUZZ_CHECK(order < 0 || (order == 0 && a.sequence < b.sequence));
        }
    }
    // Every record is found by its own keys.
    for (std::size_t i = 0; i < n; ++i) {
        const DestinationRecord& r = table.At(i);
        // Found records are compared by key, not by address, because several records may share
        // one. Codes and Chinese names must match byte for byte, English names only without regard
        // to ASCII case.
        const DestinationRecord* byCode = table.FindByCode(r.code);
        FUZZ_CHECK(byCode != nullptr && byCode->code == r.code);
        const DestinationRecord* byName = table.FindByName(r.chineseName);
        FUZZ_CHECK(byName != nullptr && byName->chineseName == r.chineseName);
        const DestinationRecord* byEnglish = table.FindByEnglishName(r.englishName);
        FUZZ_CHECK(byEnglish != nullptr && CompareAsciiNoCase(byEnglish->englishName, r.englishName) == 0);
        if (i < 64) {
            FUZZ_CHECK(InTable(table, table.Resolve(r.chineseName)));
            FUZZ_CHECK(InTable(table, table.ResolveLoose(r.englishName)));
            CheckSuggestions(table, r.chineseName.substr(0, 2));
            CheckSuggestions(table, r.code);
        }
    }
}

void CheckKinds(const CBaseData& base, const std::vector<std::string_view>& texts) {
    FUZZ_CHECK(base.KindNames().size() == base.KindCount() && base.Copies().size() == base.KindCount());
    for (std::size_t i = 0; i < base.KindCount(); ++i) {
        const ExpressKind* kind = base.GetKindAt(i);
        FUZZ_CHECK(kind != nullptr);
        FUZZ_CHECK(kind->code.size() <= 15 && kind->name.size() <= 31);
        const ExpressKind* byCode = base.FindKindByCode(kind->code);
        FUZZ_CHECK(byCode != nullptr && byCode->code == kind->code);
        const ExpressKind* byName = base.FindKindByName(kind->name);
        FUZZ_CHECK(byName != nullptr && byName->name == kind->name);
        (void)base.KindCopies(kind->name, 1);
        (void)base.KindCopies(kind->name, 12);
        // The answers are not judged; the calls only have to return. The cap of 16 destinations
        // bounds the work per kind.
        for (std::size_t d = 0; d < base.Destinations().Size() && d < 16; ++d)
            (void)CBaseData::KindServesDestination(kind, base.Destinations().At(d).chineseName);
        for (std::string_view text : texts)
            (void)CBaseData::KindServesDestination(kind, text);
    }
    // One past the last index must give null; without kinds that is index 0.
    FUZZ_CHECK(base.GetKindAt(base.KindCount()) == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mask = data[0];
    std::vector<std::string_view> parts = fuzz::SplitInput(fuzz::AsText(data + 1, size - 1), kSeparator, 3);
    const std::filesystem::path& folder = fuzz::ScratchDir::Path();
    const std::filesystem::path file = folder / "0.dat";
    const std::filesystem::path zefkind = folder / "zefkind.txt";
    fuzz::WriteFile(file, parts[0]);
    // An earlier input may have left its zefkind.txt in the folder, and it would be loaded for
    // this one. Removing a file that is not there is no error.
    if (parts[1].empty())
        std::filesystem::remove(zefkind); // the operator's file may be missing
    else
        fuzz::WriteFile(zefkind, parts[1]);

    CBaseData base;
    base.LoadBaseData(file, mask, zefkind);
    std::vector<std::string_view> texts = fuzz::Lines(parts[2]);
    if (texts.size() > 16)
        texts.resize(16);
    CheckKinds(base, texts);
    const CDestinationTable& table = base.Destinations();
    CheckDestinations(table);
    // Unlike a record's own keys, these texts may match nothing, so a null result passes here.
    for (std::string_view text : texts) {
        FUZZ_CHECK(InTable(table, table.Resolve(text)));
        FUZZ_CHECK(InTable(table, table.ResolveLoose(text)));
        FUZZ_CHECK(InTable(table, table.FindByCode(text)));
        CheckSuggestions(table, text);
    }
    return 0;
}
