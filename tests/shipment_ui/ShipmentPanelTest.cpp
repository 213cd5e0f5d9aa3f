// The entry panel on the offscreen platform: a shipment typed with the
// keyboard (Chinese text committed through the input method), saved, and
// read back from the record file by the independent reader.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>

#include <chrono>
#include <cstdlib>

#include "common/ui/ColourLabel.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/ui/DestinationPopup.h"
#include "server/Envelope.h"
#include "server/Login.h"
#include "shipment/Upload.h"
#include "shipment/ui/ShipmentPanel.h"
#include "storage/RecordText.h"
#include "support/DevServer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/Packed.h"

namespace orvik {
namespace {

using T = EntryText;

// Base data and record fields hold GBK, while the literals in this source are UTF-8.
std::string G(const char* utf8) { return CodePage::Utf8ToGbk(utf8); }

// Gives each test empty record files in its own temporary directory, a small set of base data, a
// fixed clock and a prompt that records messages instead of showing them. The panel works on these
// same objects, so a test can act through the panel and then look directly at the files or the
// prompt.
class ShipmentPanelTest : public ::testing::Test {
protected:
    // The time zone is set first, so that local time equals UTC on every machine and the fixed
    // clock's noon falls on 14 February. The base data is loaded before the panel is built and
    // initialised, so that kinds and destinations are there when the form is first filled.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        ASSERT_EQ(shipments.Open(dir / "recinput.dat"), 0);
        ASSERT_TRUE(goods.OpenFile(dir / "recgoods.dat", sizeof(GoodsRecord)));
        ASSERT_TRUE(pieces.OpenFile(dir / "recweight.dat", sizeof(PieceRecord)));
        // Two kinds; E05 serves 美国纽约 only.
        baseData.LoadText("CD\nEMB\nE01\t" + G("标准快递") + "\nE05\t" + G("国际快递") + "\nEME\n\nGPB\n" +
                              "0 0\tSZ\t\t518000\t" + G("广东深圳") + "\tShenzhen\n" +
                              "2 0\tNYC\t\t\t" + G("美国纽约") + "\tNew York\n" + "GPE\n\nEPB\nE05\n" + G("美国纽约") +
                              "\nEPE\n\a",
                          {});
        panel = std::make_unique<CShipmentPanel>(CShipmentPanel::Mode::Local, Services());
        // The height is less than the form needs. The keyboard test relies on this: focusing the
        // memo has to scroll the form down, or its check that a save scrolls back to the top would
        // prove nothing.
        panel->resize(350, 660);
        panel->show();
        // focusWidget() is null while no window is active, and the key helpers below send to
        // whatever it returns.
        QApplication::setActiveWindow(panel.get());
        panel->InitPanel();
    }

    // Collects what a panel needs from the fixture's members. It is called once for the local
    // panel and again for the server-mode one, so both work on the same files, login and prompt.
    // The defaults are captured by value because the local variable is gone by the time the panel
    // calls the function. The dates run from newest to oldest.
    CShipmentPanel::Services Services() {
        EntryDefaults defaults;
        defaults.origin = u"深圳";
        defaults.senderName = u"李四";
        defaults.senderPhone = u"0755-1234567";
        return CShipmentPanel::Services{ShipmentStore{shipments, goods, pieces, lock},
                                        baseData,
                                        dictionary,
                                        login,
                                        server,
                                        WaybillNumbering{login, server, 3, shipments, clock},
                                        prompt,
                                        clock,
                                        [defaults] { return defaults; },
                                        {u"2025.02.14", u"2025.02.13", u"2025.02.12"}};
    }

    QWidget* Focus() { return QApplication::focusWidget(); }
    QWidget* Edit(T text) { return panel->Editor(text); }
    // The panel's editors are line edits, combo boxes or plain text edits. The first two are
    // tested for and the rest is cast unchecked, so an editor of a further type needs its own
    // branch here.
    QString Text(T text) {
        QWidget* w = Edit(text);
        if (auto* line = qobject_cast<QLineEdit*>(w))
            return line->text();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->currentText();
        return static_cast<QPlainTextEdit*>(w)->toPlainText();
    }
    // What an input method hands over when the operator picks the characters.
    void Commit(const QString& text) {
        // The text arrives as one event with no key presses, so nothing that reacts to keys alone
        // will see it.
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(Focus(), &event);
    }
    // The target is looked up at each call. A run of keys therefore follows the focus from field
    // to field, and some field must have the focus.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focus(), static_cast<Qt::Key>(key), modifiers);
    }
    // Emits the signal directly, without mouse events or a visibility check. The control must be a
    // CColourLabel, because the cast is not checked.
    void Click(int label) { static_cast<CColourLabel*>(panel->Control(label))->clicked(); }

    // A separate Python process reads the file, so the result shows only what has really been
    // written to disk. Keys are the record's position and the field name, such as "0.cnum"; text
    // values come in quotes with line breaks escaped, and numbers come plain.
    std::map<std::string, std::string> ReadBack() {
        int status = 0;
        std::string out = test::RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_TEST_TOOLS +
                                               "/read_records.py shipment '" + (dir / "recinput.dat").string() + "'",
                                           &status);
        EXPECT_EQ(status, 0) << out;
        return test::KeyValueLines(out);
    }

    test::TempDir dir;
    CShipmentFile shipments;
    CGoodsFile goods;
    CPieceFile pieces;
    std::mutex lock;
    CBaseData baseData;
    CGoodsDictionary dictionary;
    LoginState login;
    ServerAddress server;
    // Noon on 2025-02-14, the same day as the first of the three dates in Services().
    FixedClock clock{std::chrono::sys_days{std::chrono::year{2025} / 2 / 14} + std::chrono::hours{12}};
    RecordingPrompt prompt;
    // Declared last and so destroyed first, while the files, the lock and the prompt it was given
    // still exist.
    std::unique_ptr<CShipmentPanel> panel;
};

// Follows the operator's route through the form. The focus checks are assertions because every
// later key goes to the focused field; after one wrong move the rest would be typed into the wrong
// places.
TEST_F(ShipmentPanelTest, ShipmentTypedWithTheKeyboardIsStored) {
    EXPECT_EQ(panel->StatusText(), QStringLiteral("添加新业务记录"));
    EXPECT_EQ(Text(T::Kind), QStringLiteral("标准快递"));
    EXPECT_EQ(Text(T::Date), QStringLiteral("2025.02.14"));
    EXPECT_EQ(Text(T::Origin), QStringLiteral("深圳"));

    Edit(T::Items)->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(Focus(), "2");
    // Return moves on to the next field in single-line edits; only the address treats it
    // differently, further down.
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::Weight));
    QTest::keyClicks(Focus(), "3.5");
    Key(Qt::Key_Down); // acts as Tab
    ASSERT_EQ(Focus(), Edit(T::Amount));
    QTest::keyClicks(Focus(), "120");
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::Origin));
    // The origin already holds its default, so Return just passes it.
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::Destination));
    // The text is the beginning of 美国纽约 from the base data, which is enough to open the popup.
    Commit(QStringLiteral("美国纽"));
    ASSERT_TRUE(panel->DestinationPopup()->isVisible());
    Key(Qt::Key_Return); // takes the first suggestion and moves on
    EXPECT_EQ(Text(T::Destination), QStringLiteral("美国纽约"));
    // Taking the suggestion also splits it into country and province, 美国 and 纽约, and switches the
    // language to 外语, which the record holds as 2.
    EXPECT_EQ(Text(T::RecipientCountry), QStringLiteral("美国"));
    EXPECT_EQ(Text(T::RecipientProvince), QStringLiteral("纽约"));
    EXPECT_EQ(static_cast<QComboBox*>(panel->Control(1026))->currentText(), QStringLiteral("外语"));
    ASSERT_EQ(Focus(), panel->Control(1021)); // payment
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::Number));
    // Typed in lower case; the stored number is AB12345X. The postcode below is raised to capitals
    // in the same way.
    QTest::keyClicks(Focus(), "ab12345x");
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::Date));
    Key(Qt::Key_Up); // back, and forth again
    ASSERT_EQ(Focus(), Edit(T::Number));
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape); // swallowed: nothing closes, nothing moves
    ASSERT_EQ(Focus(), Edit(T::Date));
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::RecipientName));
    Commit(QStringLiteral("约翰"));
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::RecipientPostcode));
    QTest::keyClicks(Focus(), "ny10001");
    Key(Qt::Key_Return);
    // These keys go to the phone, the field after the postcode; its stored value further down
    // confirms it.
    QTest::keyClicks(Focus(), "12125550100");
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::RecipientEmail));
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::RecipientSms));
    Click(1135); // the phone becomes the SMS number
    EXPECT_EQ(Text(T::RecipientSms), QStringLiteral("12125550100"));
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::RecipientCompany));
    Key(Qt::Key_Return);
    ASSERT_EQ(Focus(), Edit(T::RecipientAddress));
    Commit(QStringLiteral("第五大道"));
    // Because Return belongs to the text here, Tab is the key that leaves the address.
    Key(Qt::Key_Return); // a new line inside the address
    Commit(QStringLiteral("350号"));
    EXPECT_EQ(Text(T::RecipientAddress), QStringLiteral("第五大道\n350号"));
    Key(Qt::Key_Tab);
    ASSERT_EQ(Focus(), Edit(T::RecipientCountry));
    static_cast<QPlainTextEdit*>(Edit(T::Memo))->setPlainText(QStringLiteral("易碎\n轻放"));

    QScrollBar* scroll = panel->findChild<QScrollArea*>()->verticalScrollBar();
    Edit(T::Memo)->setFocus(Qt::TabFocusReason);
    // Lets pending layout and scroll events run, so that the position read next is the one the
    // memo really caused.
    QApplication::processEvents();
    const int scrolledTo = scroll->value();
    // A spy records only what is emitted after it is created, so it has to exist before the save.
    QSignalSpy saved(panel.get(), &CShipmentPanel::ShipmentSaved);
    // The shortcut works from inside the memo; the focus does not have to return to a particular
    // field first.
    Key(Qt::Key_S, Qt::ControlModifier);
    // A refused save explains itself through the prompt, so an empty list means that every check
    // passed. Otherwise the refusal text is printed.
    ASSERT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
    ASSERT_EQ(saved.count(), 1);
    // The signal carries a copy of the stored record, including the id it was given on saving, 1
    // for the first in an empty file.
    const auto record = saved.at(0).at(0).value<ShipmentRecord>();
    EXPECT_EQ(Packed(record.iid), 1);

    // Reset for the next shipment: the form at its top, the focus in its first
    // field, the date kept, the rest new.
    EXPECT_GT(scrolledTo, 0) << "the form was not scrolled down before the save";
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(Focus(), Edit(T::Items));
    EXPECT_EQ(panel->StatusText(), QStringLiteral("添加新业务记录"));
    EXPECT_EQ(Text(T::Destination), QString());
    EXPECT_EQ(Text(T::Number), QString());
    EXPECT_EQ(Text(T::Date), QStringLiteral("2025.02.14"));

    // The form is already cleared, so the values below can come only from the file.
    std::map<std::string, std::string> r = ReadBack();
    EXPECT_EQ(r["count"], "1");
    EXPECT_EQ(r["0.cnum"], "\"AB12345X\"");
    EXPECT_EQ(r["0.iitem"], "2");
    EXPECT_EQ(r["0.fweight"], "3.5");
    EXPECT_EQ(r["0.famount"], "120.0");
    EXPECT_EQ(r["0.cdes"], "\"美国纽约\"");
    EXPECT_EQ(r["0.czefkind"], "\"标准快递\"");
    EXPECT_EQ(r["0.crname"], "\"约翰\"");
    EXPECT_EQ(r["0.crpost"], "\"NY10001\"");
    EXPECT_EQ(r["0.crphone"], "\"12125550100\"");
    EXPECT_EQ(r["0.crsms"], "\"12125550100\"");
    // Line breaks are stored CR LF, as the records and the server hold them.
    EXPECT_EQ(r["0.craddr"], "\"第五大道\\r\\n350号\"");
    EXPECT_EQ(r["0.cmemo"], "\"易碎\\r\\n轻放\"");
    EXPECT_EQ(r["0.crcountry"], "\"美国\"");
    EXPECT_EQ(r["0.crprovince"], "\"纽约\"");
    EXPECT_EQ(r["0.caddrfrom"], "\"深圳\"");
    EXPECT_EQ(r["0.csname"], "\"李四\"");
    EXPECT_EQ(r["0.nlanguage"], "2");
    // Return merely passed over the payment, so way 1 with PP is what a new shipment starts with.
    EXPECT_EQ(r["0.npayway"], "1");
    EXPECT_EQ(r["0.cpaydir"], "\"PP\"");
    EXPECT_EQ(r["0.cmoney"], "\"USD\"");
    EXPECT_EQ(r["0.ddate"], "2025-02-14");
}

// One shipment is taken through refusal, saving, loading, copying and deletion. The steps build on
// each other: the id from the save is loaded twice, and the file has to hold exactly that shipment
// until the deletion at the end.
TEST_F(ShipmentPanelTest, LoadSaveDeleteAndTheLabels) {
    // A refused save keeps everything typed.
    panel->Editor(T::Destination)->setFocus();
    static_cast<QLineEdit*>(Edit(T::RecipientName))->setText(QStringLiteral("王五"));
    static_cast<QLineEdit*>(Edit(T::RecipientPhone))->setText(QStringLiteral("1380013"));
    static_cast<QPlainTextEdit*>(Edit(T::RecipientAddress))->setPlainText(QStringLiteral("短"));
    EXPECT_FALSE(panel->SaveShipment());
    // The address is a single character, and the message names the field and its minimum.
    EXPECT_EQ(prompt.LastText(), u"[收件地址]不得短于 5 字符。");
    EXPECT_EQ(Text(T::RecipientName), QStringLiteral("王五"));
    EXPECT_EQ(shipments.GetCount(), 0);

    // The kind decides the indicator; the payment the settlement.
    static_cast<QLineEdit*>(Edit(T::Kind))->setText(QStringLiteral("国际快递"));
    static_cast<QLineEdit*>(Edit(T::Destination))->setText(QStringLiteral("美国纽约"));
    // Also clears what the refused save left behind, which is why the recipient fields are filled
    // again before the next save.
    panel->NewShipment();
    EXPECT_EQ(static_cast<QLabel*>(panel->Control(1123))->text(), QStringLiteral("※")); // destination cleared
    // Emitting the signal stands in for picking the entry. It does not change the combo's current
    // index, so what follows comes from the panel's handler alone: entry 2 sets the settlement to
    // CC.
    static_cast<QComboBox*>(panel->Control(1021))->activated(2);
    EXPECT_EQ(Text(T::PayDir), QStringLiteral("CC"));

    // Five characters, exactly the minimum that the refusal above named.
    static_cast<QPlainTextEdit*>(Edit(T::RecipientAddress))->setPlainText(QStringLiteral("朝阳路八号"));
    static_cast<QLineEdit*>(Edit(T::RecipientName))->setText(QStringLiteral("王五"));
    static_cast<QLineEdit*>(Edit(T::RecipientPhone))->setText(QStringLiteral("13800138000"));
    static_cast<QLineEdit*>(Edit(T::Destination))->setText(QStringLiteral("广东深圳"));
    static_cast<QCheckBox*>(panel->Control(1167))->setChecked(true);
    ASSERT_TRUE(panel->SaveShipment()) << CodePage::Utf16ToUtf8(prompt.LastText());
    ASSERT_EQ(shipments.GetCount(), 1);
    // Copied out as a plain number, since it is still compared after the record has been deleted.
    const int id = shipments.At<ShipmentRecord>(0)->iid;
    EXPECT_EQ(shipments.At<ShipmentRecord>(0)->bmark, 1);
    // The 6-character rule: an empty number was assigned locally.
    EXPECT_EQ(std::string(shipments.At<ShipmentRecord>(0)->cnum), "CF500013XXXXX");

    // Loading switches the panel from adding to editing, and the status line shows the id. The
    // values checked next, CC among them, come from the stored record.
    panel->LoadShipment(id);
    EXPECT_EQ(panel->StatusText(), QStringLiteral("修改业务记录:%1").arg(id));
    EXPECT_EQ(Text(T::RecipientAddress), QStringLiteral("朝阳路八号"));
    EXPECT_TRUE(static_cast<QCheckBox*>(panel->Control(1167))->isChecked());
    EXPECT_EQ(Text(T::PayDir), QStringLiteral("CC"));

    // 整体拷贝 / 整体粘贴 carry the values into a new shipment.
    panel->BackupFields();
    panel->NewShipment();
    // The empty name in between shows that the value seen after the restore comes from the backup
    // and was not simply left in the form.
    EXPECT_EQ(Text(T::RecipientName), QString());
    panel->RestoreFields();
    EXPECT_EQ(Text(T::RecipientName), QStringLiteral("王五"));
    // Restoring brings back values but not identity: -1 means that no stored shipment is being
    // edited.
    EXPECT_EQ(panel->CurrentId(), -1);

    // Locks: the edit is disabled and keeps its value through the reset.
    Click(1163);
    EXPECT_EQ(static_cast<QLabel*>(panel->Control(1163))->text(), QStringLiteral("◆"));
    EXPECT_FALSE(Edit(T::RecipientName)->isEnabled());
    panel->NewShipment();
    EXPECT_EQ(Text(T::RecipientName), QStringLiteral("王五"));

    // Dates step through the page's three; filters tell the page.
    Click(1061);
    EXPECT_EQ(Text(T::Date), QStringLiteral("2025.02.13"));
    QSignalSpy filter(panel.get(), &CShipmentPanel::FilterChanged);
    // click() toggles the box as a user would and so raises the signal once.
    static_cast<QCheckBox*>(panel->Control(1169))->click();
    ASSERT_EQ(filter.count(), 1);
    EXPECT_EQ(filter.at(0).at(0).toInt(), 0);

    // Sections share one place; the visible tab is red.
    panel->ShowSection(2);
    EXPECT_TRUE(Edit(T::Transfer)->isVisible());
    EXPECT_FALSE(Edit(T::Goods)->isVisible());
    EXPECT_EQ(static_cast<CColourLabel*>(panel->Control(1203))->TextColour(), QColor(255, 0, 0));

    // Deletion asks first; No keeps the shipment.
    panel->LoadShipment(id);
    // The scripted No serves the next question only. The second deletion finds no script and gets
    // the prompt's usual Yes.
    prompt.Script(PromptAnswer::No);
    panel->DeleteShipment();
    EXPECT_EQ(shipments.GetCount(), 1);
    // Created after the refused deletion, so the single signal counted below belongs to the
    // confirmed one.
    QSignalSpy deleted(panel.get(), &CShipmentPanel::ShipmentDeleted);
    panel->DeleteShipment();
    EXPECT_EQ(prompt.Entries().back().caption, u"确认提示");
    EXPECT_EQ(shipments.GetCount(), 0);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).toInt(), id);
    EXPECT_EQ(panel->StatusText(), QStringLiteral("添加新业务记录"));
}

// Server mode against the stand-in server: an uploaded pre-entry is fetched,
// modified and deleted from the panel.
TEST_F(ShipmentPanelTest, ServerModeEditsAnUploadedPreEntry) {
    // The server's database has a directory of its own, apart from the local record files.
    test::TempDir dbDir;
    const auto db = dbDir / "courier.sqlite";
    test::DevServer devServer({"--db", db.string()});
    // The port is known only once the server is running. It must be set before the login and
    // before Services() passes the address on to the remote panel.
    server.port = devServer.Port();
    ASSERT_TRUE(PerformLogin(login, server, "demo", "demo123",
                             std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                    .success);
    // Runs SQL on the server's database file from a separate process, bypassing panel and server,
    // and returns Python's printed row list: a count of zero reads "[(0,)]" and a line break. The
    // statement sits in double quotes on a shell command line, so it must contain no double
    // quotes, dollar signs or backquotes.
    auto query = [&db](const std::string& sql) {
        return test::RunCommand(std::string(ORVIK_PYTHON) +
                                " -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                "print(c.execute(sys.argv[2]).fetchall())\" '" +
                                db.string() + "' \"" + sql + "\"");
    };

    // One local shipment with a goods line, uploaded as a pre-entry.
    ShipmentRecord local{};
    local.ddate = {2025, 3, 7};
    local.iitem = 1;
    local.fweight = 2.5;
    SetFieldText(local.cnum, "SRV000001");
    // The local record holds the kind by its name; in the base data this one has the code E05.
    SetFieldText(local.czefkind, G("国际快递"));
    SetFieldText(local.cdes, G("美国纽约"));
    SetFieldText(local.crname, G("约翰"));
    SetFieldText(local.craddr, G("第五大道350号"));
    SetFieldText(local.crphone, "12125550100");
    // Append writes the new id into local.iid. The shipment must therefore be stored before its
    // goods line can name it as owner and before the upload can refer to it.
    ASSERT_GT(shipments.Append(&local), 0);
    GoodsRecord line{};
    line.ownerId = local.iid;
    line.iquantity = 2;
    line.fprice = 3.5;
    SetFieldText(line.cgoods, G("书"));
    goods.Append(&line);
    // The upload reads the same files under the same lock as the panels.
    UploadSource source{login, server, baseData, shipments, goods, pieces, lock,
                        WaybillNumbering{login, server, 3, shipments, clock}};
    std::string envelope;
    ASSERT_TRUE(BuildUploadEnvelope(source, local.iid, envelope));
    char reply[1024] = {};
    ASSERT_GT(PostTransaction("127.0.0.1", server.port, kTransactionPath, envelope, reply, sizeof reply), 0);
    // The reply starts with a number. A positive one is the id of the new pre-entry on the server,
    // and the rest of the test uses it instead of the local id.
    const int serverId = LeadingInt(reply);
    ASSERT_GT(serverId, 0) << reply;

    // A second panel beside the fixture's local one, sharing its files, so that a stray local
    // write would show in the shipment count below.
    CShipmentPanel remote(CShipmentPanel::Mode::Server, Services());
    remote.show();
    remote.InitPanel();
    remote.LoadShipment(serverId);
    EXPECT_EQ(remote.StatusText(), QStringLiteral("修改预录业务[待处理]"));
    EXPECT_EQ(remote.CurrentId(), serverId);
    const EntryForm& form = remote.Form();
    EXPECT_EQ(form[T::Kind], u"国际快递"); // the server's code shown by its name
    EXPECT_EQ(form[T::Number], u"SRV000001");
    EXPECT_EQ(form[T::RecipientName], u"约翰");
    EXPECT_EQ(form[T::Date], u"2025.03.07");
    ASSERT_EQ(form.goods.size(), 1u);
    // The goods line came along in the upload and returns with the fetched shipment.
    EXPECT_EQ(Packed(form.goods[0].iquantity), 2);

    // The signal carries the server id, then true for a modification or false for a deletion, then
    // the record.
    QSignalSpy changed(&remote, &CShipmentPanel::UploadedChanged);
    static_cast<QPlainTextEdit*>(remote.Editor(T::Memo))->setPlainText(QStringLiteral("改过了"));
    ASSERT_TRUE(remote.SaveShipment()) << CodePage::Utf16ToUtf8(prompt.LastText());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), serverId);
    EXPECT_TRUE(changed.at(0).at(1).toBool());
    const auto saved = changed.at(0).at(2).value<ShipmentRecord>(); // the page rewrites its row from this copy
    EXPECT_EQ(FieldText(saved.cmemo), CodePage::Utf8ToGbk("改过了"));
    EXPECT_EQ(FieldText(saved.cnum), "SRV000001");
    // Server mode does not add shipments, so after a save the panel asks for one to be loaded
    // instead of offering an empty new form.
    EXPECT_EQ(remote.StatusText(), QStringLiteral("请读取(双击)业务记录"));
    EXPECT_EQ(query("SELECT cmemo FROM rec_pre_input WHERE iid=" + std::to_string(serverId)), "[('改过了',)]\n");
    EXPECT_EQ(shipments.GetCount(), 1); // the local files are not touched in server mode

    // Fetching again shows the new memo as the server returns it, not as the form happened to keep
    // it.
    remote.LoadShipment(serverId);
    EXPECT_EQ(remote.Form()[T::Memo], u"改过了");
    remote.DeleteShipment(); // the recording prompt answers Yes
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed.at(1).at(1).toBool());
    EXPECT_EQ(query("SELECT count(*) FROM rec_pre_input WHERE iid=" + std::to_string(serverId)), "[(0,)]\n");

    // Earlier entries, such as the deletion's question, are dropped so that the last text can come
    // only from this load.
    prompt.Clear();
    remote.LoadShipment(serverId); // gone: the fetch says so and the panel stays empty
    EXPECT_EQ(prompt.LastText(), u"查询失败。返回值：-1");
    // A failed fetch leaves no id behind, so a later save or deletion cannot hit the shipment that
    // is gone.
    EXPECT_EQ(remote.CurrentId(), -1);
}

// Uses neither the fixture nor a server: the files are never opened and nobody is logged in. There
// is also no function for defaults and no list of dates, so initialising the panel in server mode
// must work without them.
TEST(ShipmentPanelServerMode, HidesTheLocalControls) {
    CShipmentFile shipments;
    CGoodsFile goods;
    CPieceFile pieces;
    std::mutex lock;
    CBaseData baseData;
    CGoodsDictionary dictionary;
    LoginState login;
    ServerAddress server;
    FixedClock clock;
    RecordingPrompt prompt;
    CShipmentPanel panel(CShipmentPanel::Mode::Server,
                         {ShipmentStore{shipments, goods, pieces, lock}, baseData, dictionary, login, server,
                          WaybillNumbering{login, server, 0, shipments, clock}, prompt, clock, nullptr, {}});
    panel.show();
    panel.InitPanel();
    // Among these are the mark and filter boxes that the local test uses.
    for (int control : {1167, 1177, 1168, 1169, 1143})
        EXPECT_FALSE(panel.Control(control)->isVisible()) << control;
    EXPECT_EQ(panel.StatusText(), QStringLiteral("请读取(双击)业务记录"));
    // With no shipment loaded the save ends at once: it returns false and, unlike a refused local
    // save, shows no message.
    EXPECT_FALSE(panel.SaveShipment()); // nothing loaded
    EXPECT_TRUE(prompt.Entries().empty());
}

} // namespace
} // namespace orvik
