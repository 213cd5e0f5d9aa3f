// The goods dictionary: loading the file, the three orders and the search.

#include "shipment/GoodsDictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/CodePage.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

// 癆 and 癮 are B0 41 and B0 61 in GBK: their trail bytes are the letters A and a.
const std::string kTrailUpper = "\xB0\x41";
const std::string kTrailLower = "\xB0\x61";

std::string Record(const std::string& code, const std::string& name, const std::string& alias) {
    std::string r(CGoodsDictionary::kRecordSize, '\0');
    std::memcpy(r.data() + 4, code.data(), code.size());
    std::memcpy(r.data() + 20, name.data(), name.size());
    std::memcpy(r.data() + 148, alias.data(), alias.size());
    return r;
}

std::string DictionaryBytes() {
    std::string bytes(CGoodsDictionary::kHeaderSize, 'H');
    bytes += Record("B1", kTrailUpper, kTrailUpper);
    bytes += Record("B2", kTrailLower, kTrailLower);
    bytes += Record("TEA01", G("茶叶"), "Green Tea");
    bytes += Record("tea02", G("茶杯"), "Tea Cup");
    bytes += Record("MAC1", G("机器"), "Machine Parts");
    bytes += Record("C1", G("布"), "Cotton Cloth");
    bytes += Record("C2", G("书"), "Books");
    bytes += Record("D1", G("袋"), "Bags");
    bytes += Record("C3", G("笔"), "Pens and Pads");
    bytes += std::string(100, 'Z'); // a cut record at the end is not an entry
    return bytes;
}

std::vector<std::string> Codes(const CGoodsDictionary::Suggestions& s) {
    std::vector<std::string> codes;
    for (const GoodsEntry* e : s)
        if (e != nullptr)
            codes.push_back(e->code);
    return codes;
}

TEST(GoodsDictionaryTest, LoadsTheFileBesideTheProgram) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "DATA_SYS");
    EXPECT_EQ(CGoodsDictionary::PathIn(dir.path()), dir / "DATA_SYS/orvik7_0.dat");
    CGoodsDictionary dictionary;
    EXPECT_EQ(dictionary.Load(CGoodsDictionary::PathIn(dir.path())), 0u); // absent: no suggestions
    EXPECT_EQ(Codes(dictionary.Suggest("t")), std::vector<std::string>{});
    std::ofstream(CGoodsDictionary::PathIn(dir.path()), std::ios::binary) << DictionaryBytes();
    ASSERT_EQ(dictionary.Load(CGoodsDictionary::PathIn(dir.path())), 9u);
    EXPECT_EQ(dictionary.Sorted(CGoodsDictionary::Key::Name, 0)->name, kTrailUpper);
    // Codes sorted with letter case ignored.
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < dictionary.Size(); ++i)
        codes.push_back(dictionary.Sorted(CGoodsDictionary::Key::Code, i)->code);
    EXPECT_EQ(codes, (std::vector<std::string>{"B1", "B2", "C1", "C2", "C3", "D1", "MAC1", "TEA01", "tea02"}));
    EXPECT_EQ(dictionary.Sorted(CGoodsDictionary::Key::Alias, 0)->alias, "Bags");
    EXPECT_EQ(dictionary.Sorted(CGoodsDictionary::Key::Code, 9), nullptr);
}

TEST(GoodsDictionaryTest, SearchPaths) {
    CGoodsDictionary dictionary;
    ASSERT_EQ(dictionary.LoadBytes(DictionaryBytes()), 9u);
    struct Case {
        std::string text;
        std::vector<std::string> codes;
    } cases[] = {
        // Codes (ASCII, up to 7 bytes), case ignored; the following entries in order, matching or not.
        {"tea", {"TEA01", "tea02"}},
        {"c", {"C1", "C2", "C3", "D1"}}, // at most four
        // Aliases (more than 7 bytes).
        {"green te", {"TEA01", "MAC1", "C3", "tea02"}},
        {"MACHINE PA", {"MAC1", "C3", "tea02", "B1"}},
        // Names (first byte not ASCII).
        {G("茶"), {"tea02", "TEA01", "D1", "MAC1"}},
        // No prefix: names that hold the text, aliases that hold it with case ignored.
        {G("叶"), {"TEA01"}},
        {"cup", {"tea02"}},
        {"A", {"TEA01", "tea02", "MAC1", "D1"}}, // never the trail byte of 癆, at most four
        {"zzz", {}},
        // A trail byte that is a letter is not folded: 癆 and 癮 stay apart.
        {kTrailLower, {"B2", "C3", "C1", "tea02"}},
        {kTrailUpper, {"B1", "B2", "C3", "C1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Codes(dictionary.Suggest(c.text)), c.codes) << c.text;
}

TEST(GoodsDictionaryTest, FoldsSingleByteLettersOnly) {
    EXPECT_EQ(FoldGbk("AbC" + kTrailUpper + "D"), "abc" + kTrailUpper + "d");
    EXPECT_NE(CompareGbkNoCase(kTrailUpper, kTrailLower), 0);
    EXPECT_EQ(CompareGbkNoCase("TEA", "tea"), 0);
    EXPECT_LT(CompareGbkNoCase("b", "C"), 0);
}

} // namespace
} // namespace orvik
