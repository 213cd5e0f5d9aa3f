// The address book's rules without windows: initials and unique codes, the
// form's save in order with its messages, the record read back, deletion.

#include "addressbook/AddressBook.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/AddressFile.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

using T = AddressText;

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }
std::u16string U(const char* utf8) { return CodePage::Utf8ToUtf16(utf8); }

// The GBK bytes of a GB2312 character from its region-position number.
std::string FromRegionPosition(int h) {
    return {static_cast<char>(h / 100 + 160), static_cast<char>(h % 100 + 160)};
}

TEST(PinyinInitialsTest, EveryBoundaryOfTheRegionPositionTable) {
    // First and last character of each initial's run in GB2312 (which orders
    // its level-1 characters by pinyin), with the initial of its reading.
    struct Case {
        int regionPosition;
        const char* character;
        char initial;
    };
    const Case cases[] = {
        {1601, "啊", 'a'}, {1636, "澳", 'a'}, {1637, "芭", 'b'}, {1832, "怖", 'b'}, {1833, "擦", 'c'},
        {2077, "错", 'c'}, {2078, "搭", 'd'}, {2273, "堕", 'd'}, {2274, "蛾", 'e'}, {2301, "贰", 'e'},
        {2302, "发", 'f'}, {2432, "咐", 'f'}, {2433, "噶", 'g'}, {2593, "过", 'g'}, {2594, "哈", 'h'},
        {2786, "祸", 'h'}, {2787, "击", 'j'}, {3105, "骏", 'j'}, {3106, "喀", 'k'}, {3211, "阔", 'k'},
        {3212, "垃", 'l'}, {3471, "络", 'l'}, {3472, "妈", 'm'}, {3634, "穆", 'm'}, {3635, "拿", 'n'},
        {3721, "诺", 'n'}, {3722, "哦", 'o'}, {3729, "沤", 'o'}, {3730, "啪", 'p'}, {3857, "瀑", 'p'},
        {3858, "期", 'q'}, {4026, "群", 'q'}, {4027, "然", 'r'}, {4085, "弱", 'r'}, {4086, "撒", 's'},
        {4389, "所", 's'}, {4390, "塌", 't'}, {4557, "唾", 't'}, {4558, "挖", 'w'}, {4683, "误", 'w'},
        {4684, "昔", 'x'}, {4924, "迅", 'x'}, {4925, "压", 'y'}, {5248, "孕", 'y'}, {5249, "匝", 'z'},
        {5589, "座", 'z'},
        // Outside the table: the first level-2 character, and symbols of row 1.
        {5601, "亍", 0}, {1501, nullptr, 0}, {5590, nullptr, 0}, {101, "　", 0},
    };
    for (const Case& c : cases) {
        std::string bytes = FromRegionPosition(c.regionPosition);
        if (c.character != nullptr) {
            ASSERT_EQ(bytes, G(c.character)) << c.regionPosition;
        }
        std::string expected = c.initial != 0 ? std::string(1, c.initial) : std::string();
        EXPECT_EQ(PinyinInitials(bytes), expected) << c.regionPosition;
        EXPECT_EQ(InitialOfRegionPosition(c.regionPosition), c.initial) << c.regionPosition;
        // A character outside the table ends the initials; one inside continues them.
        EXPECT_EQ(PinyinInitials(G("张") + bytes + G("三")), c.initial != 0 ? "z" + expected + "s" : "z")
            << c.regionPosition;
    }
}

TEST(PinyinInitialsTest, NamesToCandidates) {
    struct Case {
        const char* name;
        const char* initials;
    };
    const Case cases[] = {
        {"张三", "zs"},
        {"张三丰", "zsf"},
        {"Smith", ""},
        {"A张b三 c", "zs"},                       // single-byte characters are passed over
        {"张三（北京）李四", "zs"},                 // a full-width bracket ends the run
        {"欧阳张三李四王五赵六钱七孙八", "oyzslswwzlqq"}, // at most 11 letters
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string expected = c.initials;
        if (expected.size() > 11)
            expected.resize(11);
        EXPECT_EQ(PinyinInitials(G(c.name)), expected) << c.name;
    }
    // A lead byte at the very end is no character.
    EXPECT_EQ(PinyinInitials(G("张") + "\xD5"), "z");
}

TEST(MakeUniqueCodeTest, NumberedAndRandomFallbacks) {
    std::mt19937 random(7);
    std::vector<std::string> taken;
    auto isTaken = [&](const std::string& code) {
        return std::find(taken.begin(), taken.end(), code) != taken.end();
    };
    EXPECT_EQ(MakeUniqueCode(G("张三"), isTaken, random), "zs");
    taken = {"zs"};
    EXPECT_EQ(MakeUniqueCode(G("赵顺"), isTaken, random), "zs0");
    taken = {"zs", "zs0", "zs1"};
    EXPECT_EQ(MakeUniqueCode(G("赵顺"), isTaken, random), "zs2");
    // Eleven letters leave room for the number: 10 letters + one digit, then 9 + two.
    std::string eleven = G("欧阳张三李四王五赵六钱");
    ASSERT_EQ(PinyinInitials(eleven), "oyzslswwzlq");
    taken = {"oyzslswwzlq"};
    EXPECT_EQ(MakeUniqueCode(eleven, isTaken, random), "oyzslswwzl0");
    taken = {"oyzslswwzlq"};
    for (int i = 0; i < 10; ++i)
        taken.push_back("oyzslswwzl" + std::to_string(i));
    EXPECT_EQ(MakeUniqueCode(eleven, isTaken, random), "oyzslswwz10");
    // Every numbered code taken: the last one.
    EXPECT_EQ(MakeUniqueCode(G("张三"), [](const std::string&) { return true; }, random), "zs99999");

    // Without initials: a decimal number in the range of rand() * 100 + rand(), never a taken one.
    taken.clear();
    for (int i = 0; i < 2000; ++i) {
        std::string code = MakeUniqueCode("Smith", isTaken, random);
        ASSERT_FALSE(code.empty());
        ASSERT_LE(code.size(), 11u);
        ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
        long value = std::stol(code);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 3309467);
        ASSERT_FALSE(isTaken(code));
        taken.push_back(code);
    }
    // The draws spread over the whole range.
    long high = 0;
    for (const std::string& c : taken)
        high = std::max(high, std::stol(c));
    EXPECT_GT(high, 3000000);
}

class AddressFormTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(file.Open(dir / "rsdata.dat"), 0); }

    // Fills a form with a name, a phone and an address of 5 bytes or more.
    static AddressForm Form(const char* name, const char* phone, const char* code = "",
                            const char* address = "北京市朝阳区") {
        AddressForm form;
        form[T::Name] = U(name);
        form[T::Phone] = U(phone);
        form[T::Code] = U(code);
        form[T::Address] = U(address);
        return form;
    }

    std::optional<AddressRecord> Save(AddressForm form) { return SaveAddress(store, form, prompt); }

    std::string CodeOf(int id) { return std::string(FieldText(file.RecordById(id)->code)); }

    test::TempDir dir;
    CAddressFile file;
    std::mutex lock;
    AddressStore store{file, lock};
    RecordingPrompt prompt;
};

TEST_F(AddressFormTest, CodesFromInitialsAndNumberedWhenTaken) {
    auto a = Save(Form("张三", "1"));
    auto b = Save(Form("张三丰", "2"));
    auto c = Save(Form("赵顺", "3"));
    auto d = Save(Form("周生", "4"));
    auto e = Save(Form("Smith", "5"));
    ASSERT_TRUE(a && b && c && d && e) << CodePage::Utf16ToUtf8(prompt.LastText());
    EXPECT_EQ(CodeOf(a->id), "zs");
    EXPECT_EQ(CodeOf(b->id), "zsf");
    EXPECT_EQ(CodeOf(c->id), "zs0");
    EXPECT_EQ(CodeOf(d->id), "zs1");
    std::string latin = CodeOf(e->id);
    EXPECT_LE(latin.size(), 11u);
    EXPECT_EQ(latin.find_first_not_of("0123456789"), std::string::npos);
    // A second 张三 is refused for its name before any code is made.
    EXPECT_FALSE(Save(Form("张三", "6")));
    EXPECT_EQ(prompt.LastText(), kSameNameText);
    EXPECT_EQ(file.GetCount(), 5);
}

// A typed code is stored in lower case whatever the conversion makes of it
// (an accented capital folds to a capital), and so is found case-blind.
TEST_F(AddressFormTest, CodesAreStoredInLowerCase) {
    const struct {
        const char* name;
        const char* phone;
        const char* typed;
        const char* stored;
    } cases[] = {{"甲", "11", "ABC", "abc"}, {"乙", "12", "Éva", "eva"}, {"丙", "13", "ÀÉ张1", "ae张1"}};
    for (const auto& c : cases) {
        auto saved = Save(Form(c.name, c.phone, c.typed));
        ASSERT_TRUE(saved) << c.typed << ": " << CodePage::Utf16ToUtf8(prompt.LastText());
        EXPECT_EQ(CodeOf(saved->id), G(c.stored)) << c.typed;
    }
    // Taken case-blind: "Eva" is the code of 乙.
    EXPECT_FALSE(Save(Form("丁", "14", "EVA")));
    EXPECT_EQ(prompt.LastText(), kCodeTakenText);
}

TEST_F(AddressFormTest, RefusalsInTheOrderOfTheSave) {
    ASSERT_TRUE(Save(Form("张三", "", "ZS")));
    EXPECT_EQ(CodeOf(1), "zs"); // lower case
    struct Case {
        const char* what;
        AddressForm form;
        std::u16string message;
    };
    const Case cases[] = {
        {"empty name", Form("", "9"), u"[姓名]不得短于 1 字符。"},
        {"long name", Form("这个名字有十六个汉字这个名字有十六个", "9"), u"[姓名]长度不得超过 30 字符。"},
        {"same name", Form("张三", "9"), std::u16string(kSameNameText)},
        {"code taken, any case", Form("李四", "9", "Zs"), std::u16string(kCodeTakenText)},
        {"long code", Form("李四", "9", "abcdefghijkl"), u"[编码]长度不得超过 11 字符。"},
        {"second empty phone", Form("李四", ""), std::u16string(kSamePhoneText)},
        {"short address", Form("李四", "9", "", "北京"), u"[详细地址]不得短于 5 字符。"},
    };
    for (const Case& c : cases) {
        prompt.Clear();
        EXPECT_FALSE(Save(c.form)) << c.what;
        ASSERT_EQ(prompt.Entries().size(), 1u) << c.what;
        EXPECT_EQ(prompt.Entries()[0].text, c.message) << c.what;
        EXPECT_EQ(prompt.Entries()[0].icon, PromptIcon::Error) << c.what;
    }
    EXPECT_EQ(file.GetCount(), 1);
    // Each limit of the other fields, in bytes after conversion.
    struct Limit {
        AddressText text;
        int maximum;
        const char* label;
    };
    const Limit limits[] = {{T::Company, 126, "单位名称"}, {T::Postcode, 15, "邮编"},   {T::Country, 62, "国家"},
                            {T::Province, 30, "省州"},     {T::City, 63, "城市"},     {T::Email, 62, "电子邮件"},
                            {T::Sms, 22, "短信号码"},      {T::Remark, 254, "备注"}, {T::Address, 126, "详细地址"}};
    for (const Limit& l : limits) {
        AddressForm form = Form("李四", "9");
        form[l.text] = std::u16string(static_cast<std::size_t>(l.maximum + 1), u'x');
        prompt.Clear();
        EXPECT_FALSE(Save(form)) << l.label;
        EXPECT_EQ(prompt.LastText(), U("[") + U(l.label) + U("]长度不得超过 ") +
                                         CodePage::Utf8ToUtf16(std::to_string(l.maximum)) + U(" 字符。"));
        form[l.text].pop_back();
        prompt.Clear();
        auto saved = Save(form);
        ASSERT_TRUE(saved) << l.label << CodePage::Utf16ToUtf8(prompt.LastText());
        EXPECT_EQ(FieldOf(std::as_const(*saved), l.text).size(), static_cast<std::size_t>(l.maximum));
        ASSERT_EQ(RemoveAddresses(store, {saved->id}), 1);
    }
}

TEST_F(AddressFormTest, EditKeepsItsOwnKeysAndRefusesAnEntryRemovedMeanwhile) {
    auto first = Save(Form("张三", "100", "", "北京市朝阳区\n建国路1号"));
    ASSERT_TRUE(first);
    // Line breaks are CR LF in the record and LF in the form.
    EXPECT_EQ(FieldText(file.RecordById(first->id)->address), G("北京市朝阳区\r\n建国路1号"));
    AddressForm form;
    LoadAddressForm(form, *file.RecordById(first->id));
    EXPECT_EQ(form[T::Address], U("北京市朝阳区\n建国路1号"));
    EXPECT_EQ(form.currentId, first->id);
    // Saving the entry again with its own name, code and phone overwrites it.
    form[T::Company] = U("  澜川公司 ");
    auto again = SaveAddress(store, form, prompt);
    ASSERT_TRUE(again) << CodePage::Utf16ToUtf8(prompt.LastText());
    EXPECT_EQ(form[T::Company], U("澜川公司")); // trimmed in the form too
    EXPECT_EQ(file.GetCount(), 1);
    EXPECT_EQ(FieldText(file.RecordById(first->id)->company), G("澜川公司"));

    // Removed meanwhile: refused with our message, nothing written, the form kept.
    ASSERT_EQ(RemoveAddresses(store, {first->id}), 1);
    prompt.Clear();
    form[T::Company] = U("别的公司");
    EXPECT_FALSE(SaveAddress(store, form, prompt));
    EXPECT_EQ(prompt.LastText(), kAddressGoneText);
    EXPECT_EQ(file.GetCount(), 0);
    EXPECT_EQ(form[T::Company], U("别的公司"));
    EXPECT_EQ(form.currentId, first->id);
}

TEST_F(AddressFormTest, LookUpsCopyAndDeletion) {
    ASSERT_TRUE(Save(Form("张三", "100")));
    ASSERT_TRUE(Save(Form("李四", "200")));
    ASSERT_TRUE(Save(Form("王五", "300")));
    AddressForm form = Form(" 李四 ", "");
    auto found = LookUpName(store, form, prompt);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 2);
    form[T::Phone] = U("300");
    found = LookUpPhone(store, form, prompt);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 3);
    form[T::Name] = U("");
    EXPECT_FALSE(LookUpName(store, form, prompt));
    EXPECT_EQ(prompt.LastText(), u"[姓名]不得短于 1 字符。");

    // Copy and paste carry everything but the code.
    AddressForm source;
    LoadAddressForm(source, *file.RecordById(1));
    AddressForm target;
    target[T::Code] = U("keep");
    PasteAddressTexts(target, CopyAddressTexts(source));
    EXPECT_EQ(target[T::Code], U("keep"));
    EXPECT_EQ(target[T::Name], U("张三"));
    EXPECT_EQ(target[T::Address], U("北京市朝阳区"));

    // Three rows at once, in any order; gone ids are passed over; the indexes follow.
    ASSERT_TRUE(Save(Form("赵六", "400")));
    EXPECT_EQ(RemoveAddresses(store, {3, 1, 2, 99}), 3);
    EXPECT_EQ(file.GetCount(), 1);
    EXPECT_EQ(file.IndexSize(AddressKey::Name), 1);
    EXPECT_EQ(file.IndexEntry(AddressKey::Name, 0)->id, 4);
}

TEST(AddressListTest, RowTextsInColumnOrder) {
    AddressRecord r{};
    r.id = 7;
    SetFieldText(r.code, "zs");
    SetFieldText(r.name, G("张三"));
    SetFieldText(r.company, "C");
    SetFieldText(r.address, G("一行\r\n二行"));
    SetFieldText(r.phone, "P");
    SetFieldText(r.postcode, "Z");
    SetFieldText(r.city, "CI");
    SetFieldText(r.province, "PR");
    SetFieldText(r.country, "CO");
    SetFieldText(r.sms, "S");
    SetFieldText(r.email, "E");
    SetFieldText(r.remark, "R");
    auto cells = AddressRowTexts(r, 12);
    std::vector<std::u16string> expected = {u"12", u"zs", U("张三"), u"C", U("一行  二行"), u"P", u"Z",
                                            u"CI", u"PR", u"CO", u"S", u"E", u"R"};
    EXPECT_EQ(std::vector<std::u16string>(cells.begin(), cells.end()), expected);
    EXPECT_EQ(AddressListColumns()[0].title, u"序号");
    EXPECT_EQ(AddressListColumns()[12].width, 200);
    EXPECT_EQ(DeleteRowsQuestion(3),
              u"选中的 3 条记录删除后不能恢复！\r\n━━━━━━━━━━━━━━━━━\r\n想好了要删除记录吗？请确认！");
    EXPECT_EQ(EditEntryStatus(42), u"修改信息记录:42");
}

} // namespace
} // namespace orvik
