// The address suggestion pop-up (148): rows by code, by name and by phone,
// shown only with a filled row and never taking the focus, and rows that stay
// whole when a save re-maps the address file under them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include "addressbook/ui/AddressSuggest.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/AddressFile.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

using T = AddressText;

std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

class AddressSuggestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(file.Open(dir / "rsdata.dat"), 0);
        window.resize(500, 300);
        field = new QLineEdit(&window);
        popup = new CAddressSuggest(store, &window);
        popup->move(0, 30);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
    }

    void Add(const char* code, const char* name, const char* phone) {
        AddressForm form;
        form[T::Code] = CodePage::Utf8ToUtf16(code);
        form[T::Name] = CodePage::Utf8ToUtf16(name);
        form[T::Phone] = CodePage::Utf8ToUtf16(phone);
        form[T::Address] = u"address";
        ASSERT_TRUE(SaveAddress(store, form, prompt)) << CodePage::Utf16ToUtf8(prompt.LastText());
    }

    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < CAddressSuggest::kRows; ++i)
            if (const AddressRecord* r = popup->GetSuggestion(i))
                rows.push_back(std::string(FieldText(r->code)) + " " + CodePage::GbkToUtf8(FieldText(r->name)) + "[" +
                               std::string(FieldText(r->phone)) + "]");
        return rows;
    }

    void Search(const std::string& gbk, int byPhone) {
        popup->SetText(gbk);
        popup->HandleMessage(CAddressSuggest::kSuggestMessage, 0, byPhone);
    }

    test::TempDir dir;
    CAddressFile file;
    std::mutex lock;
    AddressStore store{file, lock};
    RecordingPrompt prompt;
    QWidget window;
    QLineEdit* field = nullptr;
    CAddressSuggest* popup = nullptr;
};

TEST_F(AddressSuggestTest, ByCodeByNameAndByPhone) {
    Add("zhangs", "张三", "13800000001");
    Add("zhaol", "赵六", "13800000002");
    Add("zhouq", "周七", "010-3");
    Add("zhuba", "朱八", "010-4");
    Add("zhujiu", "朱九", "010-5");
    Add("zhushi", "朱十", "010-6");
    Add("ls", "李四13号", "020-7");
    Add("ww", "王五", "020-8");

    Search("zh", 0);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"zhangs 张三[13800000001]", "zhaol 赵六[13800000002]",
                                                "zhouq 周七[010-3]", "zhuba 朱八[010-4]", "zhujiu 朱九[010-5]"}));
    // The field keeps the focus.
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_FALSE(popup->hasFocus());

    // No code begins with "13": names that hold it.
    Search("13", 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"ls 李四13号[020-7]"}));
    // A code that does begins with it comes first.
    Add("1301", "一三", "030-9");
    Search("13", 0);
    EXPECT_EQ(Rows().front(), "1301 一三[030-9]");
    // A name.
    Search(G("王"), 0);
    EXPECT_EQ(Rows().front(), "ww 王五[020-8]");
    // Phones.
    Search("0200", 1);
    EXPECT_TRUE(Rows().empty());
    // The entries after the first match follow in phone order, to the index's end.
    Search("138", 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"zhangs 张三[13800000001]", "zhaol 赵六[13800000002]"}));

    // Nothing found: hidden, the rows empty.
    Search("qq", 0);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(popup->GetSuggestion(0), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(AddressSuggestTest, RowsStayWholeWhenASaveReMapsTheFile) {
    Add("zhangs", "张三", "1");
    Add("zhaol", "赵六", "2");
    Search("zh", 0);
    ASSERT_EQ(Rows().size(), 2u);
    const AddressRecord* shown = popup->GetSuggestion(0);
    // Enough saves for the file to be re-mapped (and its old view released).
    for (int i = 0; i < 520; ++i)
        Add(("a" + std::to_string(i)).c_str(), ("n" + std::to_string(i)).c_str(), ("p" + std::to_string(i)).c_str());
    EXPECT_EQ(popup->GetSuggestion(0), shown);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"zhangs 张三[1]", "zhaol 赵六[2]"}));
    popup->repaint(); // paints from its own copies
}

TEST_F(AddressSuggestTest, RowsPaintedInGreenOnTheLightBackgroundWithinTheirCells) {
    Add("zhangs", "张三", "13800000001");
    // A name and phone far too long for the text cell: cut, never drawn past it.
    Add("zhaol", "赵六赵六赵六赵六赵六赵六赵六", "13800000002-13800000003-13800000004-13800000005");
    Search("zh", 0);
    QImage shot = popup->grab().toImage();
    auto isGreen = [](QColor c) { return c.green() > 60 && c.red() < 120 && c.blue() < 120; };
    auto greenIn = [&](QRect area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += isGreen(shot.pixelColor(x, y));
        return n;
    };
    // The background of the rows, and an empty row's.
    EXPECT_EQ(shot.pixelColor(150, 2 + 4 * 15 + 7), QColor(255, 232, 232));
    // Code cells (x 3-80) and text cells (x 80-300) of the two rows hold green text; the third row none.
    EXPECT_GT(greenIn(QRect(3, 2, 76, 15)), 0);
    EXPECT_GT(greenIn(QRect(80, 2, 220, 15)), 0);
    EXPECT_GT(greenIn(QRect(80, 17, 220, 15)), 0);
    EXPECT_EQ(greenIn(QRect(0, 32, shot.width(), 15)), 0);
    EXPECT_EQ(greenIn(QRect(300, 0, shot.width() - 300, shot.height())), 0);
}

} // namespace
} // namespace orvik
