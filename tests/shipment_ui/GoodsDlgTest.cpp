// The goods dialog on the offscreen platform, over a real goods file.

#include "shipment/ui/GoodsDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>
#include <iterator>

#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/RecordFiles.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"
#include "support/Packed.h"

namespace orvik {
namespace {

// Reads in binary so that files compare byte for byte. A file that cannot be opened also yields an
// empty string.
std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class GoodsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(file.Open(dir / "recgoods.dat"), 0);
        // Two lines belong to shipment 7 and one to shipment 9, which must survive whatever is
        // done to the first two. They take the ids 1 to 3.
        for (auto [owner, name, quantity] : {std::tuple{7, "茶叶", 2}, {7, "瓷器", 1}, {9, "other", 5}}) {
            GoodsRecord g{};
            g.ownerId = owner;
            // Records hold text in GBK while the literals here are UTF-8, so names are converted
            // on the way in and back again when compared.
            SetFieldText(g.cgoods, CodePage::Utf8ToGbk(name));
            g.iquantity = quantity;
            g.fprice = 12.5;
            file.Append(&g);
        }
        file.CopyByOwner(lines, 7);
    }
    // Uses show instead of exec, which would block in its own event loop; the tests click the
    // buttons themselves and read the result afterwards.
    std::unique_ptr<CGoodsDlg> Open(int shipmentId, bool serverMode = false) {
        auto dialog = std::make_unique<CGoodsDlg>(lines, shipmentId, serverMode, file, lock, dictionary, prompt);
        dialog->show();
        return dialog;
    }
    // Widgets are found by object names that are plain numbers: 1065 is the description, 1067 the
    // quantity, 1068 the price, 1239 the rate kept in fgcrate. 1012 adds or modifies, 1017
    // deletes, 1041 restores and 1 confirms. A wrong name or widget type gives a null pointer.
    QLineEdit* Edit(CGoodsDlg& d, const char* id) { return d.findChild<QLineEdit*>(QString::fromLatin1(id)); }
    QPushButton* Button(CGoodsDlg& d, const char* id) { return d.findChild<QPushButton*>(QString::fromLatin1(id)); }

    test::TempDir dir;
    CGoodsFile file;
    std::mutex lock;
    CGoodsDictionary dictionary;
    // Keeps the messages in a list, so refusals can be checked by caption and text.
    RecordingPrompt prompt;
    std::vector<GoodsRecord> lines;
};

TEST_F(GoodsDlgTest, OpensWithTheLinesAndConfirmingWithoutChangesWritesNothing) {
    std::string before = Bytes(dir / "recgoods.dat");
    auto dialog = Open(7);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("多件物品信息管理"));
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("1000"));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("茶叶"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("12.50"));
    EXPECT_EQ(Edit(*dialog, "1067")->text(), QStringLiteral("1"));
    EXPECT_EQ(Edit(*dialog, "1068")->text(), QStringLiteral("1.00"));
    // Deleting needs a row under edit, so the button stays disabled until EditRow picks one.
    EXPECT_FALSE(Button(*dialog, "1017")->isEnabled());
    Button(*dialog, "1")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Rewriting the same lines would give them new ids and change the file, so equal bytes show
    // that the confirm step skipped the write.
    EXPECT_EQ(Bytes(dir / "recgoods.dat"), before);
    EXPECT_EQ(dialog->Goods().size(), 2u);
}

TEST_F(GoodsDlgTest, AddModifyDeleteAndConfirmReplaceTheStoredLines) {
    auto dialog = Open(7);
    Edit(*dialog, "1065")->setText(QStringLiteral("丝绸"));
    Edit(*dialog, "1067")->setText(QStringLiteral("3"));
    Edit(*dialog, "1068")->setText(QStringLiteral("19.99"));
    Edit(*dialog, "1239")->setText(QStringLiteral("0.1325"));
    EXPECT_TRUE(dialog->AddOrModify());
    EXPECT_EQ(Edit(*dialog, "1065")->text(), QString()); // inputs cleared

    // The added line went to the end as row 2, so row 1 is still the second line from the file.
    dialog->EditRow(1); // 瓷器
    EXPECT_EQ(Button(*dialog, "1012")->text(), QStringLiteral("修改&S"));
    EXPECT_TRUE(Button(*dialog, "1017")->isEnabled());
    EXPECT_EQ(Edit(*dialog, "1065")->text(), QStringLiteral("瓷器"));
    Button(*dialog, "1017")->click();
    // One addition and one deletion make 2; opening a row for editing does not count.
    EXPECT_EQ(dialog->Changes(), 2);

    dialog->EditRow(0);
    Edit(*dialog, "1067")->setText(QStringLiteral("4"));
    // The same call that added a line before now changes row 0, because EditRow made it the
    // current one.
    EXPECT_TRUE(dialog->AddOrModify());
    Button(*dialog, "1")->click();
    ASSERT_EQ(dialog->result(), QDialog::Accepted);

    std::vector<GoodsRecord> stored;
    EXPECT_GE(file.CopyByOwner(stored, 7), 0);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(CodePage::GbkToUtf8(FieldText(stored[0].cgoods)), "茶叶");
    EXPECT_EQ(Packed(stored[0].iquantity), 4);
    EXPECT_EQ(CodePage::GbkToUtf8(FieldText(stored[1].cgoods)), "丝绸");
    EXPECT_EQ(Packed(stored[1].iquantity), 3);
    EXPECT_DOUBLE_EQ(Packed(stored[1].fprice), 19.99);
    EXPECT_DOUBLE_EQ(Packed(stored[1].fgcrate), 0.1325);
    // SetUp used up ids 1 to 3. Even the line that was only modified gets a higher one, as
    // confirming stores the whole list again instead of updating records in place.
    EXPECT_GT(Packed(stored[0].id), 3); // new ids from the file
    ASSERT_EQ(dialog->Goods().size(), 2u);
    // After confirming, the dialog's own list carries the ids given by the file, so a caller can
    // use it without reading the file again.
    EXPECT_EQ(Packed(dialog->Goods()[1].id), stored[1].id);
    std::vector<GoodsRecord> other;
    EXPECT_GE(file.CopyByOwner(other, 9), 0);
    EXPECT_EQ(other.size(), 1u); // another shipment's lines stay
}

TEST_F(GoodsDlgTest, RefusedInputsKeepTheList) {
    auto dialog = Open(7);
    EXPECT_FALSE(dialog->AddOrModify()); // no description
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].caption, u"数据错误");
    // With a description in place the check gets as far as the numbers. Each step below leaves
    // just one input wrong, so the message can be tied to it.
    Edit(*dialog, "1065")->setText(QStringLiteral("x"));
    Edit(*dialog, "1068")->setText(QStringLiteral("-1"));
    EXPECT_FALSE(dialog->AddOrModify());
    EXPECT_EQ(prompt.LastText(), u"数值不能为负数。");
    // A comma is not taken as a decimal sign.
    Edit(*dialog, "1068")->setText(QStringLiteral("1,5"));
    EXPECT_FALSE(dialog->AddOrModify());
    EXPECT_EQ(prompt.LastText(), u"请输入数字。");
    Edit(*dialog, "1068")->setText(QStringLiteral("1.5"));
    // The price of 1.5 is now valid, so the refusal comes from the quantity, which must be whole.
    Edit(*dialog, "1067")->setText(QStringLiteral("2.5"));
    EXPECT_FALSE(dialog->AddOrModify());
    EXPECT_EQ(dialog->Changes(), 0);

    // "刷新原值" drops what was changed.
    Edit(*dialog, "1067")->setText(QStringLiteral("2"));
    EXPECT_TRUE(dialog->AddOrModify());
    EXPECT_EQ(dialog->findChild<QTreeWidget*>(QStringLiteral("1000"))->topLevelItemCount(), 3);
    // Restoring brings back the two lines the dialog was opened with and sets the change count to
    // 0.
    Button(*dialog, "1041")->click();
    EXPECT_EQ(dialog->findChild<QTreeWidget*>(QStringLiteral("1000"))->topLevelItemCount(), 2);
    EXPECT_EQ(dialog->Changes(), 0);
}

TEST_F(GoodsDlgTest, NewShipmentAndServerModeLeaveTheFileAlone) {
    std::string before = Bytes(dir / "recgoods.dat");
    // The first pair is a shipment without an id yet, the second a stored one in server mode. In
    // both, the lines stay in the dialog for the caller.
    for (auto [id, server] : {std::pair{-1, false}, {7, true}}) {
        auto dialog = Open(id, server);
        Edit(*dialog, "1065")->setText(QStringLiteral("书"));
        EXPECT_TRUE(dialog->AddOrModify());
        Button(*dialog, "1")->click();
        // Three lines in the second pass as well show that the dialog edits its own copy;
        // otherwise the line added in the first pass would make four.
        ASSERT_EQ(dialog->Goods().size(), 3u);
        // The temporary ids count from 0, so the third line has 2.
        EXPECT_EQ(Packed(dialog->Goods()[2].id), 2); // lines numbered in order until stored
        EXPECT_EQ(Packed(dialog->Goods()[2].ownerId), id);
    }
    EXPECT_EQ(Bytes(dir / "recgoods.dat"), before);
}

} // namespace
} // namespace orvik
