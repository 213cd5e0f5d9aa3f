// Template files on disk, the listing of a kind, the store's slots, the
// label layout that follows the label slot, and the express kinds' templates.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "printing/PrintVocabulary.h"
#include "printing/TemplateFiles.h"
#include "printing/TemplateStore.h"
#include "server/BaseData.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// Each test runs on a fresh fixture object, and so on its own temporary home directory with an
// empty DATA_MODEL.
class TemplateStoreTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir / "DATA_MODEL"); }
    // A file of DATA_MODEL named by its bytes.
    void Put(const std::string& fileName, const std::string& bytes) {
        // Binary, so that CRLF and GBK bytes reach the disk unchanged. An existing file is
        // truncated, which lets a test replace a pair.
        std::ofstream(dir.path() / "DATA_MODEL" / fileName, std::ios::binary) << bytes;
    }
    // A pair whose definition text places 收件人 at `cell`.
    void PutPair(const std::string& utf8Base, const std::string& cell = "C2", const std::string& options = "") {
        Put(utf8Base + ".txt", Gbk(options + "<列表定义开始>\r\n收件人=" + cell + "\r\n<列表定义结束>\r\n"));
        // The workbook names its own pair, so a test can tell which file was loaded.
        Put(utf8Base + ".xls", "workbook of " + utf8Base);
    }
    test::TempDir dir;
};

TEST_F(TemplateStoreTest, NamesAreCheckedOnTheirCharacters) {
    struct Case {
        std::string gbk;
        bool ok;
    };
    // A name may have 31 bytes at most. The check goes by characters, not bytes: 乗 ends in 0x5C,
    // the code of the backslash, and must pass, while a real backslash, a slash, a tab or half a
    // character must not.
    const Case cases[] = {
        {Gbk("默认标签"), true},
        {std::string(31, 'a'), true},
        {std::string(32, 'a'), false},
        {"", false},
        {"../../x", false},
        {"a/b", false},
        {"..\\y", false},
        {"/abs/z", false},
        {"tab\there", false},
        {"\x81", false},          // a lead byte alone
        {"\xff\xfe", false},      // not GBK
        {Gbk("乗"), true},        // trail byte 0x5C: a character, not a backslash
        {"..", true},             // harmless once the prefix stands before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gbk);
        EXPECT_EQ(IsTemplateName(c.gbk), c.ok);
        // The path function must refuse exactly the names that the check refuses, so no caller can
        // get a path for one of them.
        EXPECT_EQ(TemplateFilePath(dir.path(), TemplateKind::Label, c.gbk, ".txt").has_value(), c.ok);
    }
    // Confirms that 乗 really has that trail byte; otherwise its case above would prove nothing.
    EXPECT_EQ(static_cast<unsigned char>(Gbk("乗")[1]), 0x5C);
    EXPECT_EQ(*TemplateFilePath(dir.path(), TemplateKind::Invoice, Gbk("默认形式发票"), ".xls"),
              dir.path() / "DATA_MODEL" / "IVC_默认形式发票.xls");
}

TEST_F(TemplateStoreTest, ListingShowsEachChoosableNameOnce) {
    PutPair("LBL_默认标签");
    PutPair("LBL_abc");
    // Names that differ only in case fold into one entry, ABC, even when the disk holds both.
    Put("LBL_Abc.xls", "other case");
    Put("lbl_only.XLS", "no definition text");
    PutPair("TAB_面单");
    PutPair("LBL_" + std::string(28, 'x'));
    PutPair("LBL_" + std::string(32, 'y')); // a name of 32 bytes
    // These raw bytes need a file system that takes file names as plain bytes.
    Put("LBL_\xff\xfe.xls", "not UTF-8");
    Put("LBL_\xff\xfe.txt", "not UTF-8");
    PutPair("LBL_笑😀"); // not GBK
    Put("LBL_mixed.xls", "x");
    Put("LBL_MIXED.TXT", "definition in other case");
    // Names come out upper-cased and in code unit order, Latin before Chinese. The extension
    // matches in either case, which is why LBL_mixed.xls and LBL_MIXED.TXT make one pair. ONLY is
    // not listed because it has no definition text.
    std::vector<std::u16string> expected = {u"ABC", u"MIXED", u"XXXXXXXXXXXXXXXXXXXXXXXXXXXX", u"默认标签"};
    EXPECT_EQ(ListTemplates(dir.path(), TemplateKind::Label), expected);
    EXPECT_EQ(ListTemplates(dir.path(), TemplateKind::Waybill), std::vector<std::u16string>{u"面单"});
    EXPECT_TRUE(ListTemplates(dir.path(), TemplateKind::Invoice).empty());
    std::filesystem::remove_all(dir / "DATA_MODEL");
    // An absent directory gives an empty list and no exception.
    EXPECT_TRUE(ListTemplates(dir.path(), TemplateKind::Label).empty());
}

TEST_F(TemplateStoreTest, ChoosingLoadsAnewAndTheLayoutFollows) {
    PutPair("LBL_默认标签", "C2");
    PutPair("LBL_abc", "D4");
    PutPair("TAB_默认面单", "E5");
    Put("LBL_half.txt", "definition without a workbook");
    CTemplateStore store(dir.path());
    std::vector<std::pair<TemplateKind, const CPrintTemplate*>> told;
    store.AddSlotChangedListener([&](TemplateKind k, const std::shared_ptr<const CPrintTemplate>& t) {
        told.emplace_back(k, t.get());
    });
    store.LoadDefaultTemplates();
    EXPECT_EQ(store.Current(TemplateKind::Invoice), nullptr);
    ASSERT_NE(store.Current(TemplateKind::Waybill), nullptr);
    std::shared_ptr<const CPrintTemplate> first = store.Current(TemplateKind::Label);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name(), u"默认标签");
    // One call per kind in the order invoice, waybill, label, with a null template for the invoice
    // because no default pair for it exists.
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], std::make_pair(TemplateKind::Invoice, static_cast<const CPrintTemplate*>(nullptr)));
    EXPECT_EQ(told[2], std::make_pair(TemplateKind::Label, first.get()));
    std::shared_ptr<const CLabelSheetLayout> firstLayout = store.LabelLayout();
    EXPECT_EQ(firstLayout->Template(), first);

    // The listed (upper-cased) name finds its files without regard to case.
    ASSERT_TRUE(store.Choose(TemplateKind::Label, u"ABC"));
    std::shared_ptr<const CPrintTemplate> abc = store.Current(TemplateKind::Label);
    const std::string workbook = "workbook of LBL_abc";
    EXPECT_EQ(abc->Workbook(), std::vector<std::uint8_t>(workbook.begin(), workbook.end()));
    int column = 0;
    int row = 0;
    // Field 8 is the one that PutPair places. Columns count from 1, so D4 gives 4.
    ASSERT_TRUE(store.LabelLayout()->FieldCell(8, column, row, 0));
    EXPECT_EQ(column, 4);
    // A fill that held the old template and layout keeps them whole.
    ASSERT_TRUE(firstLayout->FieldCell(8, column, row, 0));
    EXPECT_EQ(column, 3);
    EXPECT_EQ(first->Name(), u"默认标签");

    // A failed choice keeps the current template.
    EXPECT_FALSE(store.Choose(TemplateKind::Label, u"half"));
    // The pair TAB_默认面单 exists, yet the slash makes the name unusable, so the label slot cannot be
    // led to a waybill file.
    EXPECT_FALSE(store.Choose(TemplateKind::Label, u"../TAB_默认面单"));
    EXPECT_FALSE(store.Choose(TemplateKind::Label, u""));
    EXPECT_EQ(store.Current(TemplateKind::Label), abc);

    // Choosing the current one again reads its files again.
    PutPair("LBL_abc", "F6");
    ASSERT_TRUE(store.Choose(TemplateKind::Label, u"ABC"));
    // `abc` still holds the old template, so the new one cannot happen to get the same address and
    // the comparison is reliable.
    EXPECT_NE(store.Current(TemplateKind::Label), abc);
    // The layout is replaced together with the slot: F6 now gives column 6, where D4 gave 4.
    EXPECT_EQ(store.LabelLayout()->Template(), store.Current(TemplateKind::Label));
    ASSERT_TRUE(store.LabelLayout()->FieldCell(8, column, row, 0));
    EXPECT_EQ(column, 6);
}

TEST_F(TemplateStoreTest, ExpressKindsGetTheWaybillTheyName) {
    // Only one of the three kinds can get a template: 国际快递 names the pair written here, 标准快递 names
    // one that has no files, and 经济快递 names none.
    PutPair("TAB_国际面单", "B2");
    std::ofstream(dir / "zefkind.txt", std::ios::binary)
        << Gbk("<快递类别顺序定义开始>\r\n国际快递=3=国际面单\r\n标准快递=1=不存在\r\n经济快递\r\n<快递类别顺序定义结束>\r\n");
    std::string kinds = "E01\t" + Gbk("标准快递") + "\nE02\t" + Gbk("经济快递") + "\nE05\t" + Gbk("国际快递") + "\n";
    CBaseData data;
    // The order file must be on disk before this call, which gets its path along with the base
    // data text.
    data.LoadText("CD\nEMB\n" + kinds + "EME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", dir / "zefkind.txt");
    ASSERT_EQ(data.KindCount(), 3u);
    CTemplateStore store(dir.path());
    store.LoadKindTemplates(data);
    std::shared_ptr<const CPrintTemplate> international = store.KindTemplate(Gbk("国际快递"));
    ASSERT_NE(international, nullptr);
    EXPECT_EQ(international->Kind(), TemplateKind::Waybill);
    EXPECT_EQ(international->Name(), u"国际面单");
    EXPECT_EQ(store.KindTemplate(Gbk("标准快递")), nullptr) << "a name that does not load is dropped";
    EXPECT_EQ(store.KindTemplate(Gbk("经济快递")), nullptr);

    // The next load rebuilds them; a held one stays usable.
    std::filesystem::remove(dir / "zefkind.txt");
    CBaseData reloaded;
    reloaded.LoadText("CD\nEMB\n" + kinds + "EME\n\nGPB\nGPE\n\nEPB\nEPE\n\a", dir / "zefkind.txt");
    // With the order file gone the same kinds carry no template names, so this second load must
    // also drop the entry made by the first.
    store.LoadKindTemplates(reloaded);
    EXPECT_EQ(store.KindTemplate(Gbk("国际快递")), nullptr);
    EXPECT_EQ(international->Name(), u"国际面单");
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

// The stand-in server's sample templates, read as the program reads them.
TEST(TemplateSamplesTest, EverySamplePlacesOnlyNamesTheFillsKnow) {
    const std::filesystem::path samples = ORVIK_TEMPLATE_SAMPLES;
    test::TempDir home;
    // The store looks in DATA_MODEL under its home, so the samples are copied into that layout and
    // the originals stay untouched.
    std::filesystem::create_directories(home / "DATA_MODEL");
    for (const auto& entry : std::filesystem::directory_iterator(samples))
        if (entry.path().extension() == ".txt" || entry.path().extension() == ".xls")
            std::filesystem::copy_file(entry.path(), home / "DATA_MODEL" / entry.path().filename());
    CTemplateStore store(home.path());
    std::map<TemplateKind, std::vector<std::u16string>> names;
    for (TemplateKind kind : {TemplateKind::Invoice, TemplateKind::Waybill, TemplateKind::Label})
        names[kind] = store.List(kind);
    // Exact lists in code unit order: 多 is U+591A and 默 is U+9ED8. A new sample has to be added
    // here.
    EXPECT_EQ(names[TemplateKind::Invoice], (std::vector<std::u16string>{u"多件形式发票", u"默认形式发票"}));
    EXPECT_EQ(names[TemplateKind::Waybill], (std::vector<std::u16string>{u"全字段面单", u"国际面单", u"默认面单"}));
    EXPECT_EQ(names[TemplateKind::Label], (std::vector<std::u16string>{u"A4十签", u"默认标签"}));
    for (const auto& [kind, list] : names) {
        for (const std::u16string& name : list) {
            SCOPED_TRACE(CodePage::Utf16ToUtf8(name));
            ASSERT_TRUE(store.Choose(kind, name));
            std::shared_ptr<const CPrintTemplate> t = store.Current(kind);
            EXPECT_FALSE(t->Workbook().empty());
            // Catches a misspelt field name in a sample; the message shows it as UTF-8.
            for (const ListDefinition& d : t->ListDefinitions())
                EXPECT_TRUE(IsKnownPlacedName(d.name)) << CodePage::GbkToUtf8(d.name);
            if (kind == TemplateKind::Invoice) {
                // Every line that looks like a placement places a field.
                int placed = 0;
                std::string_view text = t->DefinitionText();
                // Walks the text from CRLF to CRLF. A last line without CRLF is taken up to the
                // end, and `at` is then set to the size of the text, which ends the loop.
                for (std::size_t at = 0; at < text.size();) {
                    std::size_t end = text.find("\r\n", at);
                    std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
                    at = end == std::string_view::npos ? text.size() : end + 2;
                    placed += ParseInvoiceLine(line).has_value() ? 1 : 0;
                }
                // Lower bounds, so a sample may gain fields without breaking the test: 56 for
                // 多件形式发票 and 10 for the other.
                EXPECT_GE(placed, name == u"多件形式发票" ? 56 : 10);
            } else {
                EXPECT_GT(t->ListDefinitions().size(), 10u);
            }
        }
    }
    ASSERT_TRUE(store.Choose(TemplateKind::Label, u"A4十签"));
    // The number comes from the layout, which follows the label slot, so the template has to be
    // chosen first.
    EXPECT_EQ(store.LabelLayout()->LabelsPerSheet(), 10);
    ASSERT_TRUE(store.Choose(TemplateKind::Waybill, u"全字段面单"));
    std::shared_ptr<const CPrintTemplate> all = store.Current(TemplateKind::Waybill);
    // This waybill sample has to place the whole field vocabulary, so a field added to PrintFields
    // needs a place in it as well.
    for (int field = 0; field < kPrintFieldCount; ++field) {
        int column = 0;
        int row = 0;
        EXPECT_TRUE(all->FindField(PrintFieldGbk(field), column, row)) << PrintFields()[field].name;
    }
}

} // namespace
} // namespace orvik
