// Work page 3 and its entry form on the offscreen platform: typing with the
// form's keys, the list following saves and deletions, list-only mode and the
// deletion of selected rows, and an entry removed behind the form's back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "addressbook/ui/AddressForm.h"
#include "addressbook/ui/AddressPage.h"
#include "app/ClientContext.h"
#include "common/ui/ColourLabel.h"
#include "common/ui/ReportList.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

using T = AddressText;

class AddressPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "DATA");
        ASSERT_EQ(context.OpenRecordFiles(), std::nullopt);
        context.OpenStore();
        page = std::make_unique<CAddressPage>(context, prompt);
        page->resize(1200, 700);
        page->InitPage();
        page->show();
        QApplication::setActiveWindow(page.get());
    }

    CAddressForm* Form() { return page->Form(); }
    CReportList* List() { return page->List(); }
    QWidget* Focus() { return QApplication::focusWidget(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focus(), static_cast<Qt::Key>(key), modifiers);
    }
    // What an input method hands over when the operator picks the characters.
    void Commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(Focus(), &event);
    }
    // Types an entry field by field from the code on, with Enter between the fields, and saves with Ctrl+S.
    void TypeEntry(const QString& name, const QString& phone, const QString& address) {
        Form()->Editor(T::Code)->setFocus();
        Key(Qt::Key_Return);                 // code left empty
        ASSERT_EQ(Focus(), Form()->Editor(T::Name));
        Commit(name);
        Key(Qt::Key_Return);                 // looks the name up: new, nothing loaded
        ASSERT_EQ(Focus(), Form()->Editor(T::Phone));
        Commit(phone);
        Key(Qt::Key_Down);
        Key(Qt::Key_Down);
        ASSERT_EQ(Focus(), Form()->Editor(T::Address));
        Commit(address);
        Key(Qt::Key_S, Qt::ControlModifier);
    }
    void Select(std::initializer_list<int> rows) {
        List()->clearSelection();
        for (int row : rows)
            List()->selectionModel()->select(List()->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QString Caption() { return page->CaptionLabel()->text(); }

    test::TempDir dir;
    ClientContext context{dir.path()};
    RecordingPrompt prompt;
    std::unique_ptr<CAddressPage> page;
};

TEST_F(AddressPageTest, TypedEntriesJoinTheListAndEnterOnTheNameLoadsOne) {
    EXPECT_EQ(Caption(), QStringLiteral("●收/发件人记录列表  共 0 条记录"));
    EXPECT_EQ(List()->ColumnCount(), 13);
    EXPECT_TRUE(Form()->isVisible());
    EXPECT_TRUE(page->Flags().canSave && page->Flags().canExport && !page->Flags().canDelete);
    EXPECT_EQ(Form()->Status()->text(), QStringLiteral("添加新收/发件人信息记录"));
    EXPECT_EQ(Form()->Status()->TextColour(), QColor(0, 128, 0));
    EXPECT_EQ(Focus(), Form()->Editor(T::Code));

    TypeEntry(QStringLiteral("张三"), QStringLiteral("13800138000"), QStringLiteral("北京市朝阳区"));
    ASSERT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
    // A 4-byte address is refused; Enter in the address field starts a new line.
    TypeEntry(QStringLiteral("李四"), QStringLiteral("13900139000"), QStringLiteral("上海"));
    EXPECT_EQ(prompt.LastText(), u"[详细地址]不得短于 5 字符。");
    prompt.Clear();
    static_cast<QPlainTextEdit*>(Form()->Editor(T::Address))->moveCursor(QTextCursor::End);
    Form()->Editor(T::Address)->setFocus();
    Key(Qt::Key_Return);
    Commit(QStringLiteral("浦东新区"));
    EXPECT_EQ(Form()->TextOf(T::Address), QStringLiteral("上海\n浦东新区"));
    Key(Qt::Key_F4, Qt::ControlModifier);
    ASSERT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());

    ASSERT_EQ(List()->RowCount(), 2);
    EXPECT_EQ(Caption(), QStringLiteral("●收/发件人记录列表  共 2 条记录"));
    EXPECT_EQ(List()->ItemText(0, 1), QStringLiteral("zs"));
    EXPECT_EQ(List()->ItemText(1, 2), QStringLiteral("李四"));
    EXPECT_EQ(List()->ItemText(1, 4), QStringLiteral("上海  浦东新区"));
    EXPECT_EQ(List()->ItemText(1, 5), QStringLiteral("13900139000"));
    // The form is new again after a save.
    EXPECT_EQ(Form()->CurrentId(), -1);
    EXPECT_TRUE(Form()->TextOf(T::Name).isEmpty());

    // Enter on the name looks the entry up and loads it; Escape changes nothing.
    Form()->Editor(T::Name)->setFocus();
    Commit(QStringLiteral("李四"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Form()->CurrentId(), 2);
    EXPECT_EQ(Form()->TextOf(T::Code), QStringLiteral("ls"));
    EXPECT_EQ(Form()->Status()->text(), QStringLiteral("修改信息记录:2"));
    EXPECT_EQ(Form()->Status()->TextColour(), QColor(255, 0, 0));
    EXPECT_EQ(Focus(), Form()->Editor(T::Phone));
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Form()->isVisible());
    // Enter on the phone too.
    page->New();
    Form()->Editor(T::Phone)->setFocus();
    Commit(QStringLiteral("13800138000"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Form()->CurrentId(), 1);

    // An edit saved updates its row in place.
    Form()->SetTextOf(T::Company, QStringLiteral("澜川"));
    page->Save();
    EXPECT_EQ(List()->RowCount(), 2);
    EXPECT_EQ(List()->ItemText(0, 3), QStringLiteral("澜川"));

    // A picture of the page for a look by eye.
    std::filesystem::create_directories(ORVIK_TEST_ARTIFACTS);
    EXPECT_TRUE(page->grab().save(QStringLiteral(ORVIK_TEST_ARTIFACTS "/address-page.png")));

    // Copy and paste carry every text but the code.
    page->OpenItem(0);
    EXPECT_TRUE(page->Flags().canDelete);
    page->Copy();
    EXPECT_TRUE(page->Flags().hasCopy);
    page->New();
    EXPECT_FALSE(page->Flags().canDelete);
    page->Paste();
    EXPECT_EQ(Form()->TextOf(T::Name), QStringLiteral("张三"));
    EXPECT_EQ(Form()->TextOf(T::Company), QStringLiteral("澜川"));
    EXPECT_TRUE(Form()->TextOf(T::Code).isEmpty());
}

TEST_F(AddressPageTest, DeletionsFromTheFormAndOfSelectedRows) {
    for (int i = 0; i < 5; ++i)
        TypeEntry(QStringLiteral("用户%1").arg(i), QStringLiteral("%1").arg(100 + i), QStringLiteral("某市某区某路"));
    ASSERT_EQ(List()->RowCount(), 5);
    ASSERT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());

    // From the form: asked once; No keeps it.
    page->OpenItem(1);
    prompt.Script(PromptAnswer::No);
    page->Delete();
    EXPECT_EQ(List()->RowCount(), 5);
    page->Delete();
    ASSERT_EQ(prompt.Entries().size(), 2u);
    EXPECT_EQ(prompt.Entries()[1].text, kDeleteOneQuestion);
    EXPECT_EQ(prompt.Entries()[1].caption, kDeleteOneCaption);
    ASSERT_EQ(List()->RowCount(), 4);
    EXPECT_EQ(List()->ItemText(1, 2), QStringLiteral("用户2"));
    EXPECT_EQ(List()->ItemText(1, 0), QStringLiteral("2"));
    EXPECT_EQ(Caption(), QStringLiteral("●收/发件人记录列表  共 4 条记录"));

    // "C": the list alone, where the delete command takes the selected rows.
    prompt.Clear();
    Form()->findChild<QPushButton*>(QStringLiteral("C"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(page->Flags().listOnly);
    EXPECT_FALSE(Form()->isVisible());
    List()->clearSelection();
    page->Delete();
    EXPECT_EQ(prompt.LastText(), kNothingSelectedText);
    Select({0, 2, 3});
    page->Delete();
    ASSERT_EQ(prompt.Entries().size(), 2u);
    EXPECT_EQ(prompt.Entries()[1].text, DeleteRowsQuestion(3));
    EXPECT_EQ(prompt.Entries()[1].caption, kDeleteRowsCaption);
    ASSERT_EQ(List()->RowCount(), 1);
    EXPECT_EQ(List()->ItemText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(List()->ItemText(0, 2), QStringLiteral("用户2"));
    EXPECT_EQ(Caption(), QStringLiteral("●收/发件人记录列表  共 1 条记录"));
    EXPECT_EQ(context.Addresses().GetCount(), 1);
}

TEST_F(AddressPageTest, AnEntryRemovedWhileItWasOpenIsNotWrittenAgain) {
    TypeEntry(QStringLiteral("张三"), QStringLiteral("1"), QStringLiteral("北京市朝阳区"));
    page->OpenItem(0);
    ASSERT_EQ(Form()->CurrentId(), 1);
    // Another window removes it meanwhile.
    AddressStore store{context.Addresses(), context.StoreMutex()};
    ASSERT_EQ(RemoveAddresses(store, {1}), 1);
    Form()->SetTextOf(T::Company, QStringLiteral("新公司"));
    prompt.Clear();
    page->Save();
    EXPECT_EQ(prompt.LastText(), kAddressGoneText);
    EXPECT_EQ(context.Addresses().GetCount(), 0);
    EXPECT_EQ(Form()->CurrentId(), 1);
    EXPECT_EQ(Form()->TextOf(T::Company), QStringLiteral("新公司"));
}

} // namespace
} // namespace orvik
