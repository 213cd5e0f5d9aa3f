// The goods dictionary DATA_SYS/orvik7_0.dat as the start loads it, then the
// suggestions of the goods description fields. The texts looked up are the
// file's unused 8-byte header (up to its first zero byte) and the beginnings
// of the entries' own keys. Each suggestion is checked against a plain scan
// of the entries, as the dictionary describes them.

#include <algorithm>

#include "shipment/GoodsDictionary.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

using Key = CGoodsDictionary::Key;

std::string_view KeyOf(const GoodsEntry& e, Key key) {
    switch (key) {
    case Key::Code: return e.code;
    case Key::Name: return e.name;
    default: return e.alias;
    }
}

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// `word` inside `text` at a character boundary (double-byte characters stepped over whole).
bool ContainsAtCharacter(std::string_view text, std::string_view word) {
    for (std::size_t i = 0; i + word.size() <= text.size();) {
        if (text.substr(i, word.size()) == word)
            return true;
        i += IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    return false;
}

void CheckSuggest(const CGoodsDictionary& dictionary, std::string_view text) {
    CGoodsDictionary::Suggestions slots = dictionary.Suggest(text);
    if (text.empty()) {
        FUZZ_CHECK(std::all_of(slots.begin(), slots.end(), [](const GoodsEntry* e) { return e == nullptr; }));
        return;
    }
    const Key key = CGoodsDictionary::KeyFor(text);
    const std::string wanted = FoldGbk(text);
    // The first entry, in key order, whose key begins with the text.
    std::size_t first = dictionary.Size();
    for (std::size_t p = 0; p < dictionary.Size(); ++p) {
        std::string folded = FoldGbk(KeyOf(*dictionary.Sorted(key, p), key));
        if (std::string_view(folded).substr(0, wanted.size()) == wanted) {
            first = p;
            break;
        }
    }
    if (first < dictionary.Size()) {
        // Up to four entries from it on, matching or not.
        for (std::size_t i = 0; i < slots.size(); ++i)
            FUZZ_CHECK(slots[i] == dictionary.Sorted(key, first + i));
        return;
    }
    // Otherwise entries whose name (non-ASCII text) or alias (ASCII, case
    // ignored) holds the text.
    const bool ascii = static_cast<unsigned char>(text[0]) < 0x80;
    bool ended = false;
    for (const GoodsEntry* e : slots) {
        FUZZ_CHECK(!(ended && e != nullptr));
        ended = e == nullptr;
        if (e != nullptr)
            FUZZ_CHECK(ascii ? ContainsAtCharacter(FoldGbk(e->alias), wanted) : ContainsAtCharacter(e->name, text));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::AsText(data, size);
    const std::filesystem::path file = fuzz::ScratchDir::Path() / "orvik7_0.dat";
    fuzz::WriteFile(file, bytes);
    CGoodsDictionary dictionary;
    std::size_t count = dictionary.Load(file);
    const std::size_t expected =
        size > CGoodsDictionary::kHeaderSize ? (size - CGoodsDictionary::kHeaderSize) / CGoodsDictionary::kRecordSize : 0;
    FUZZ_CHECK(count == expected && dictionary.Size() == count);

    for (int k = 0; k < 3; ++k) {
        auto key = static_cast<Key>(k);
        for (std::size_t p = 1; p < count; ++p)
            FUZZ_CHECK(CompareGbkNoCase(KeyOf(*dictionary.Sorted(key, p - 1), key),
                                        KeyOf(*dictionary.Sorted(key, p), key)) <= 0);
        FUZZ_CHECK(dictionary.Sorted(key, count) == nullptr);
    }

    std::string_view header = bytes.substr(0, std::min(bytes.size(), CGoodsDictionary::kHeaderSize));
    CheckSuggest(dictionary, header.substr(0, header.find('\0')));
    for (std::size_t i = 0; i < count && i < 8; ++i) {
        const GoodsEntry& e = *dictionary.Sorted(Key::Code, i * 7 % count);
        for (std::string_view key : {std::string_view(e.code), std::string_view(e.name), std::string_view(e.alias)}) {
            CheckSuggest(dictionary, key.substr(0, 1));
            CheckSuggest(dictionary, key.substr(0, 3));
            CheckSuggest(dictionary, key);
        }
    }
    return 0;
}
