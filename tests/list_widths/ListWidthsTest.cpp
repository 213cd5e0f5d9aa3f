// The six work pages' lists in the font in use, filled as the demo fills them
// plus the longest values their records hold (14-character server waybill
// numbers, 10-digit amounts and weights, dates and date-times): every number,
// code, date and amount is shown whole in its column, and so is every column
// title; a free text too long for its column is whole in its tooltip. CTest
// runs the binary at 96 and at 144 DPI (QT_FONT_DPI, which the application
// reads when it starts).

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddressBook.h"
#include "addressbook/ui/AddressPage.h"
#include "app/ClientContext.h"
#include "checkpoint/CheckpointScan.h"
#include "checkpoint/CheckpointStore.h"
#include "checkpoint/ui/CheckpointPage.h"
#include "common/ui/ReportList.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "queries/QueryForms.h"
#include "queries/ui/QueryExchange.h"
#include "queries/ui/RecordQueryPage.h"
#include "queries/ui/SettlementPage.h"
#include "queries/ui/UploadedQueryPage.h"
#include "server/Login.h"
#include "shipment/ShipmentRecords.h"
#include "shipment/ui/PreEntryPage.h"
#include "storage/RecordText.h"
#include "support/DevServer.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace orvik {
namespace {

// The longest values of the records, as the server and the local files hold them.
constexpr const char* kWaybill = "261218K1000123";
constexpr const char* kTransfer = "ZD261218000123";
constexpr const char* kReference = "REF26121800123";
constexpr const char* kCustoms = "BG261218000123";
constexpr const char* kInvoice = "INV26121800123";
constexpr double kAmount = 99999999.99;
constexpr double kWeight = 9999999.999;
constexpr const char* kLongName = "Anna Kowalczyk-Mayfield";

std::string U8(const QString& text) { return text.toStdString(); }

// A cell holding a number, a code, a date or an amount: a digit among capital
// letters and separators only.
bool NumberLike(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Z+\\-.:/ ]*[0-9][0-9A-Z+\\-.:/ ]*$"));
    return pattern.match(text).hasMatch();
}

// What a text takes in a cell: its advance (rounded up, as the style lays it
// out) and the margin the style keeps on either side of a cell's text.
int CellNeeds(const CReportList& list, const QString& text) {
    const int advance = std::max(list.fontMetrics().horizontalAdvance(text),
                                 static_cast<int>(std::ceil(QFontMetricsF(list.font()).horizontalAdvance(text))));
    return advance + 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
}

// The width a cell gives its text: its column's, less a check box.
int CellRoom(const CReportList& list, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.text = index.data().toString();
    option.rect = QRect(0, 0, list.columnWidth(index.column()), list.rowHeight(index.row()));
    option.features = QStyleOptionViewItem::HasDisplay;
    if (list.model()->flags(index) & Qt::ItemIsUserCheckable)
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return list.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &list).width();
}

struct PageCase {
    const char* name;
    int page;
    // Titles of columns that must have shown a number-like cell: the data
    // reached them, and so the check had something to check.
    std::vector<std::u16string_view> numberColumns;
};

class ListWidthsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home / "DATA");
        std::filesystem::create_directories(home / "DATA_TEMP");
        ASSERT_EQ(context.OpenRecordFiles(), std::nullopt);
        context.OpenStore();
    }

    // The page, shown, with its rows.
    CWorkPage* Open(int index) {
        page.reset();
        switch (index) {
        case 0: StoreShipments(); page = std::make_unique<CPreEntryPage>(context, prompt, clock); break;
        case 1: page = std::make_unique<CRecordQueryPage>(context, prompt, clock); break;
        case 2: StoreScans(); page = std::make_unique<CCheckpointPage>(context, prompt, clock); break;
        case 3: StoreAddresses(); page = std::make_unique<CAddressPage>(context, prompt); break;
        case 4: page = std::make_unique<CSettlementPage>(context, prompt, clock); break;
        case 5: page = std::make_unique<CUploadedQueryPage>(context, prompt, clock); break;
        }
        page->resize(1280, 760);
        page->InitPage();
        page->show();
        if (index == 1 || index == 4 || index == 5)
            Query(index);
        return page.get();
    }

    // Local shipments: the long values once, and some as an operator types them.
    void StoreShipments() {
        std::lock_guard lock(context.StoreMutex());
        for (int i = 0; i < 20; ++i) {
            ShipmentRecord s{};
            const bool longest = i == 0;
            s.ddate = {2025, 6, 16};
            s.nitemtype = 1;
            s.iitem = longest ? 99999 : 1 + i % 3;
            s.iquantity = longest ? 99999 : 2;
            s.fweight = longest ? kWeight : 0.5 + i;
            s.famount = longest ? kAmount : 12.5 * i;
            SetFieldText(s.cnum, longest ? std::string(kWaybill) : "CKDEMO" + std::to_string(1000 + i));
            SetFieldText(s.cno, longest ? kTransfer : "");
            SetFieldText(s.crno, longest ? kReference : "");
            SetFieldText(s.ccno, longest ? kCustoms : "");
            SetFieldText(s.czefkind, CodePage::Utf8ToGbk("国际快递"));
            SetFieldText(s.cdes, CodePage::Utf8ToGbk("北京"));
            SetFieldText(s.crname, longest ? std::string(kLongName) : CodePage::Utf8ToGbk("王五"));
            SetFieldText(s.crpost, "100000");
            SetFieldText(s.craddr, CodePage::Utf8ToGbk("朝阳路八号"));
            context.Shipments().Append(&s);
        }
    }

    // Checkpoint scans: a signing with the longest number, and arrivals.
    void StoreScans() {
        CheckpointStore store(context.Checkpoints(), context.StoreMutex());
        for (int i = 0; i < 5; ++i) {
            CheckpointForm form;
            form.kind = i == 0 ? kSigning : kArrival;
            form.waybill = CodePage::Utf8ToUtf16(i == 0 ? std::string(kWaybill) : "AB" + std::to_string(1234560 + i));
            form.time = u"2025-06-16 14:30:59";
            form.nextStation = u"PEK";
            form.signer = u"王五";
            std::optional<CheckpointRecord> record = BuildCheckpointRecord(form, prompt);
            ASSERT_TRUE(record) << CodePage::Utf16ToUtf8(prompt.LastText());
            ASSERT_EQ(store.Save(*record, prompt), CheckpointStore::Outcome::Appended);
        }
    }

    void StoreAddresses() {
        AddressStore store{context.Addresses(), context.StoreMutex()};
        for (int i = 0; i < 5; ++i) {
            AddressForm form;
            form[AddressText::Name] = i == 0 ? u"欧阳明" : u"张三" + CodePage::Utf8ToUtf16(std::to_string(i));
            form[AddressText::Phone] = i == 0 ? u"+86 13800138000" : u"1380013800" + CodePage::Utf8ToUtf16(std::to_string(i));
            form[AddressText::Sms] = u"13800138000";
            form[AddressText::Postcode] = u"100000";
            form[AddressText::Address] = u"北京市朝阳区建国路八号";
            ASSERT_TRUE(SaveAddress(store, form, prompt)) << CodePage::Utf16ToUtf8(prompt.LastText());
        }
    }

    // The stand-in server with its demo data and a record of each kind
    // carrying the longest values, seen first in its list; logged in.
    void StartServer() {
        server = std::make_unique<test::DevServer>(
            std::vector<std::string>{"--seed-settlements", "230", "--seed-waiting", "300"});
        const std::string day = test::DevServer::kSeedDay;
        const std::string common = std::string("'") + kWaybill + "', 99999, " + std::to_string(kWeight) + ", " +
                                   std::to_string(kAmount) + ", '" + kLongName +
                                   "', '+86 13800138000', '100000', '" + kReference + "', '" + kCustoms + "'";
        server->Sql("INSERT INTO client_rec (icid, ddate, dsysdate, dadate, dtrackdate, cserviceno, nstate, iquantity, "
                    "fgoodst, fgoodsc, cnum, iitem, fweight, famount, creceiver, cphone, crpost, crno, ccno) VALUES "
                    "(1001, '" + day + " 00:00:00.000', '" + day + " 23:59:58.000', '" + day + " 23:59:58.000', '" +
                    day + " 23:59:58.000', '" + kTransfer + "', 3, 99999, " + std::to_string(kAmount) + ", " +
                    std::to_string(kAmount) + ", " + common + ");"
                    "INSERT INTO rec_pre_input (icid, irid, ilocal, ddate, dsysdate, cno, cnum, iitem, fweight, "
                    "famount, creceiver, cphone, crpost, crno, ccno) VALUES (1001, 0, 1, '" + day +
                    " 00:00:00.000', '2099-12-31 23:59:59.000', '" + kTransfer + "', " + common + ");"
                    "INSERT INTO client_fee (icid, dpdate, cinvoice, ntype, ffee, fbill, cmoney, fsource, cmname, "
                    "cinput) VALUES (1001, '" + day + " 23:59:59.000', '" + kInvoice + "', 0, " +
                    std::to_string(kAmount) + ", " + std::to_string(kAmount) + ", 'USD', " + std::to_string(kAmount) +
                    ", 'Anna', 'demo');");
        context.server.port = server->Port();
        ASSERT_TRUE(PerformLogin(context.Login(), context.server, "demo", "demo123",
                                 std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                        .success);
    }

    // Every record the server holds for the account, first page.
    void Query(int index) {
        auto allDays = [this](auto& form) {
            form.dateFrom = u"2000.01.01";
            form.dateTo = u"2099.12.31";
            FormCheck check = CheckForm(form, clock);
            EXPECT_TRUE(check.messages.empty());
            return std::optional<QueryDates>(check.dates);
        };
        CQueryExchange* exchange = nullptr;
        if (auto* records = dynamic_cast<CRecordQueryPage*>(page.get())) {
            records->SetFormRunner(allDays);
            exchange = &records->Exchange();
        } else if (auto* settlements = dynamic_cast<CSettlementPage*>(page.get())) {
            settlements->SetFormRunner(allDays);
            exchange = &settlements->Exchange();
        } else if (auto* waiting = dynamic_cast<CUploadedQueryPage*>(page.get())) {
            waiting->SetFormRunner([](const PreEntryQueryForm&) { return std::optional<PreEntryQueryForm>(PreEntryQueryForm{}); });
            exchange = &waiting->Exchange();
        }
        ASSERT_NE(exchange, nullptr) << "page " << index << " is no query page";
        page->Query();
        ORVIK_ASSERT_WAIT(!exchange->Busy(), 60000);
        ASSERT_TRUE(prompt.Entries().empty()) << CodePage::Utf16ToUtf8(prompt.LastText());
    }

    test::TempDir home;
    ClientContext context{home.path()};
    RecordingPrompt prompt;
    FixedClock clock{test::DevServer::SeedDayNoon()};
    std::unique_ptr<test::DevServer> server;
    std::unique_ptr<CWorkPage> page;
};

TEST_F(ListWidthsTest, RunsAtTheResolutionCTestAsksFor) {
    // CTest sets it; a run by hand without it is at Qt's 96.
    const char* asked = std::getenv("QT_FONT_DPI");
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()), asked ? std::atoi(asked) : 96);
}

const PageCase kPages[] = {
    {"pre-entries", 0,
     {u"序号", u"业务日期", u"运单号", u"件", u"重量", u"金额", u"收件邮编", u"数量", u"转单号", u"参考号", u"报关号"}},
    {"records", 1,
     {u"序号", u"业务日期", u"运单号", u"转单号", u"件数", u"重量", u"金额", u"收件邮编", u"收件电话", u"代收货款",
      u"返回货款", u"送达日期时间", u"追踪末条日期"}},
    {"checkpoints", 2, {u"序号", u"运单号", u"日期时间", u"签收日期时间"}},
    {"addresses", 3, {u"序号", u"电话", u"邮编", u"短信电话"}},
    {"settlements", 4, {u"序号", u"结算日期", u"发票号", u"结算金额", u"票单金额", u"原币金额"}},
    {"uploaded pre-entries", 5,
     {u"序号", u"业务日期", u"运单号", u"件数", u"重量", u"收件邮编", u"收件电话", u"上传日期时间"}},
};

TEST_F(ListWidthsTest, NumbersDatesAmountsAndTitlesAreWhole) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.name);
        CWorkPage* shown = nullptr;
        ASSERT_NO_FATAL_FAILURE(shown = Open(c.page));
        const CReportList& list = *shown->List();
        ASSERT_GT(list.RowCount(), 3) << "the page listed too little to check";

        const QHeaderView& header = *list.horizontalHeader();
        const int headerMargin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
        std::map<QString, int> checked; // title -> number-like cells seen
        for (int column = 0; column < list.ColumnCount(); ++column) {
            const QString title = list.model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_LE(header.fontMetrics().horizontalAdvance(title) + 2 * headerMargin, list.columnWidth(column))
                << "title " << U8(title);
            for (int row = 0; row < list.RowCount(); ++row) {
                const QString text = list.ItemText(row, column);
                if (!NumberLike(text))
                    continue;
                ++checked[title];
                EXPECT_LE(CellNeeds(list, text), CellRoom(list, list.model()->index(row, column)))
                    << U8(title) << " of row " << row << " cut: \"" << U8(text) << "\" in "
                    << list.columnWidth(column);
            }
        }
        for (std::u16string_view title : c.numberColumns)
            EXPECT_GT(checked[QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size()))], 0)
                << "no number in " << CodePage::Utf16ToUtf8(title);
    }
}

// A name too long for its column is cut on screen and whole in its tooltip;
// a number that fits shows none.
TEST_F(ListWidthsTest, CutNameIsWholeInItsTooltip) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    CWorkPage* shown = nullptr;
    ASSERT_NO_FATAL_FAILURE(shown = Open(5));
    CReportList& list = *shown->List();
    auto* waiting = static_cast<CUploadedQueryPage*>(shown);
    const int nameColumn = waiting->ColumnOf(19), numberColumn = waiting->ColumnOf(3);
    int row = 0;
    while (row < list.RowCount() && list.ItemText(row, nameColumn) != QString::fromUtf8(kLongName))
        ++row;
    ASSERT_LT(row, list.RowCount()) << "the planted pre-entry is not listed";
    const QModelIndex name = list.model()->index(row, nameColumn);
    ASSERT_GT(CellNeeds(list, QString::fromUtf8(kLongName)), CellRoom(list, name)) << "the name is not cut";
    EXPECT_EQ(list.model()->data(name, Qt::ToolTipRole).toString(), QString::fromUtf8(kLongName));

    auto hover = [&list](const QModelIndex& index) {
        list.scrollTo(index);
        const QPoint at = list.visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
    };
    hover(name);
    ORVIK_ASSERT_WAIT(QToolTip::isVisible(), 5000);
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8(kLongName));
    hover(list.model()->index(row, numberColumn));
    ORVIK_ASSERT_WAIT(!QToolTip::isVisible(), 5000);
}

} // namespace
} // namespace orvik
