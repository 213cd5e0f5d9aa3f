#include "storage/AddressFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addressbook/AddressRecord.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

class AddressFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(file.Open(dir / "rsdata.dat"), 0); }

    int Add(const char* code, const char* name, const char* phone) {
        AddressRecord r{};
        SetFieldText(r.code, code);
        SetFieldText(r.name, name);
        SetFieldText(r.phone, phone);
        file.Append(&r);
        file.RebuildIndexes();
        return r.id;
    }

    std::vector<int> IndexIds(AddressKey key) const {
        std::vector<int> ids;
        for (int i = 0; i < file.IndexSize(key); ++i)
            ids.push_back(file.IndexEntry(key, i)->id);
        return ids;
    }

    static std::vector<std::string> Names(const CAddressFile::Slots& slots) {
        std::vector<std::string> names;
        for (AddressRecord* r : slots)
            names.push_back(r ? r->name : "-");
        return names;
    }

    test::TempDir dir;
    CAddressFile file;
};

TEST_F(AddressFileTest, IndexesSortCaseInsensitivelyWithEqualKeysNewestFirst) {
    Add("wang", "Li", "300");
    Add("zhao", "bob", "100");
    Add("li", "LI", "200");
    Add("an", "li", "");
    Add("chen", "Alice", "100");
    EXPECT_EQ(IndexIds(AddressKey::Code), (std::vector<int>{4, 5, 3, 1, 2}));
    EXPECT_EQ(IndexIds(AddressKey::Name), (std::vector<int>{5, 2, 4, 3, 1}));
    EXPECT_EQ(IndexIds(AddressKey::Phone), (std::vector<int>{4, 5, 2, 3, 1}));
    EXPECT_EQ(file.RebuildIndexes(), 5);

    // Reopening builds the same indexes from the file.
    file.Close();
    ASSERT_EQ(file.Open(dir / "rsdata.dat"), 5);
    EXPECT_EQ(IndexIds(AddressKey::Name), (std::vector<int>{5, 2, 4, 3, 1}));
}

TEST_F(AddressFileTest, FindPrefixGivesTheFirstMatchingPosition) {
    EXPECT_EQ(file.FindPrefix(AddressKey::Name, "a"), -1); // empty index
    Add("c1", "Zhang", "1");
    Add("c2", "zhao", "2");
    Add("c3", "ZHU", "3");
    Add("c4", "Wu", "4");
    struct Case {
        const char* text;
        int position;
    } cases[] = {{"zh", 1}, {"ZHA", 1}, {"zhu", 3}, {"w", 0}, {"x", -1}, {"zhang2", -1}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(file.FindPrefix(AddressKey::Name, c.text), c.position) << c.text;
}

TEST_F(AddressFileTest, CodeTakenRules) {
    int id = Add("zs", "张三", "138");
    Add("ls", "李四", "139");
    EXPECT_TRUE(file.IsCodeTaken("", 0));
    EXPECT_TRUE(file.IsCodeTaken("zs", 0));
    EXPECT_FALSE(file.IsCodeTaken("zs", id)); // the record being edited
    EXPECT_TRUE(file.IsCodeTaken("ls", id));
    EXPECT_FALSE(file.IsCodeTaken("zs0", 0));
    EXPECT_FALSE(file.IsCodeTaken("z", 0));

    // Two-byte characters whose second byte is a letter: the index ignores
    // its case, the code's bytes must still match exactly.
    Add("\x81" "az", "甲", "140");
    Add("\x81" "Ba", "乙", "141");
    EXPECT_TRUE(file.IsCodeTaken("\x81" "Ba", 0));
    EXPECT_TRUE(file.IsCodeTaken("\x81" "az", 0));
    EXPECT_FALSE(file.IsCodeTaken("\x81" "ba", 0));
    EXPECT_FALSE(file.IsCodeTaken("\x81" "AZ", 0));
}

TEST_F(AddressFileTest, SuggestReadsCodesForCodeLikeTextAndFallsBackToNames) {
    Add("zh1", "Zhang Wei", "13800000001");
    Add("zh2", "Zhou Yan", "13800000002");
    Add("ab", "Chen Jia", "13900000003");
    Add("xy", "Liu 13", "13900000004");
    Add("zz", "Wang", "13700000005");
    Add("zh0", "Sun", "13600000006");

    CAddressFile::Slots slots;
    // Entries after the first code match follow in code order, matching or not.
    EXPECT_EQ(file.Suggest(slots, "zh"), 4);
    EXPECT_EQ(Names(slots), (std::vector<std::string>{"Sun", "Zhang Wei", "Zhou Yan", "Wang", "-"}));
    EXPECT_EQ(file.CurrentIndex(), AddressKey::Code);

    // No code begins with "a"+"n": names containing the text, in file order.
    EXPECT_EQ(file.Suggest(slots, "an"), 3);
    EXPECT_EQ(Names(slots), (std::vector<std::string>{"Zhang Wei", "Zhou Yan", "Wang", "-", "-"}));

    // Digits read the code index first, then names containing them.
    EXPECT_EQ(file.Suggest(slots, "13"), 1);
    EXPECT_EQ(Names(slots)[0], "Liu 13");

    // Upper case or a text longer than 11 bytes reads the name index.
    EXPECT_EQ(file.Suggest(slots, "Zh"), 2);
    EXPECT_EQ(file.CurrentIndex(), AddressKey::Name);
    EXPECT_EQ(Names(slots), (std::vector<std::string>{"Zhang Wei", "Zhou Yan", "-", "-", "-"}));
    EXPECT_EQ(file.Suggest(slots, "138000000012"), 0);
    EXPECT_EQ(file.CurrentIndex(), AddressKey::Name);

    EXPECT_EQ(file.Suggest(slots, ""), 0);
    EXPECT_EQ(Names(slots), (std::vector<std::string>(5, "-")));
}

TEST_F(AddressFileTest, SuggestByPhoneHasNoFallback) {
    Add("a", "A", "13800000001");
    Add("b", "B", "13800000002");
    Add("c", "C", "02100000003");
    CAddressFile::Slots slots;
    EXPECT_EQ(file.SuggestByPhone(slots, "0"), 3); // then the following entries in phone order
    EXPECT_EQ(Names(slots), (std::vector<std::string>{"C", "A", "B", "-", "-"}));
    EXPECT_EQ(file.CurrentIndex(), AddressKey::Phone);
    EXPECT_EQ(file.SuggestByPhone(slots, "A"), 0);
    EXPECT_EQ(Names(slots), (std::vector<std::string>(5, "-")));
}

TEST_F(AddressFileTest, FindByNameAndPhoneAreExact) {
    Add("a", "张三", "");
    Add("b", "张三丰", "139");
    Add("c", "Bob", "139");
    ASSERT_NE(file.FindByName("张三"), nullptr);
    EXPECT_STREQ(file.FindByName("张三")->code, "a");
    EXPECT_EQ(file.FindByName("bob"), nullptr);
    EXPECT_STREQ(file.FindByPhone("139")->code, "c"); // the newest of two
    EXPECT_STREQ(file.FindByPhone("")->code, "a");     // an empty phone is a phone too
}

} // namespace
} // namespace orvik
