// The server link end to end, against the stand-in courier server.

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "server/BaseData.h"
#include "server/Http.h"
#include "server/Login.h"
#include "server/Pricing.h"
#include "server/TransferJob.h"
#include "shipment/ShipmentRecords.h"
#include "storage/RecordText.h"
#include "support/DevServer.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Seconds since the epoch, the unit in which the login test below shifts the clock by two hours.
long long Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One server serves the whole suite: it is started before the first test and deleted after the
// last, so tests share whatever state it keeps. The pointer is static because the suite hooks are
// static and run without a fixture object.
class DevServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new test::DevServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Each call gives a fresh copy with the default host and the running server's port. Tests need
    // their own copy because a login can rewrite the address it is given.
    ServerAddress Address() const {
        ServerAddress a;
        a.port = server->Port();
        return a;
    }
    static test::DevServer* server;
};
test::DevServer* DevServerTest::server = nullptr;

TEST_F(DevServerTest, LoginWithTheDemoAccount) {
    LoginState state;
    ServerAddress address = Address();
    LoginOutcome outcome = PerformLogin(state, address, "demo", "demo123", Now(), "KrdVob");
    ASSERT_TRUE(outcome.success) << CodePage::Utf16ToUtf8(outcome.message);
    EXPECT_EQ(outcome.message, u"登入验证成功！[0]");
    EXPECT_EQ(state.clientNumber, 1001);
    EXPECT_GT(state.workPeriod, 0);
    EXPECT_TRUE(state.serverNumbering);
    EXPECT_EQ(state.waybillCode, "K1");

    // All three refusals use this one state, and the last check makes sure that none of them left
    // it logged in.
    LoginState other;
    EXPECT_EQ(PerformLogin(other, address, "demo", "wrong", Now(), "KrdVob").message, u"密码不正确。");
    EXPECT_EQ(PerformLogin(other, address, "nobody", "x", Now(), "KrdVob").message, u"帐号不存在。");
    // Account and password are right here; a clock 7200 seconds behind is enough for a refusal.
    EXPECT_EQ(PerformLogin(other, address, "demo", "demo123", Now() - 7200, "KrdVob").message,
              u"本地系统时间错误，请核对订正。");
    EXPECT_FALSE(other.IsLoggedIn());
}

TEST_F(DevServerTest, LoginFollowsARedirect) {
    // A second server on its own port does nothing for this login but point to the suite's server.
    test::DevServer pointer({"--redirect", "127.0.0.1|" + std::to_string(server->Port())});
    LoginState state;
    ServerAddress address;
    address.port = pointer.Port();
    LoginOutcome outcome = PerformLogin(state, address, "direct", "direct123", Now(), "KrdVob");
    ASSERT_TRUE(outcome.success) << CodePage::Utf16ToUtf8(outcome.message);
    // PerformLogin changes the caller's address: host and port now name the server that accepted
    // the login, so later requests with the same address go there directly.
    EXPECT_EQ(address.redirectHost, "127.0.0.1");
    EXPECT_EQ(address.port, server->Port());
    EXPECT_EQ(state.clientNumber, 1002);
    EXPECT_EQ(state.memberType, 1);
}

// Keeps record and price in the order in which the notices arrive, and ignores the other notices
// of the interface.
class PriceNotices : public TransferNotices {
public:
    std::vector<std::pair<int, int>> prices;
    void ViewNotice(int, int) override {}
    void PagePost(int, int) override {}
    void PageSend(int, int) override {}
    void PriceNotice(int record, int price) override { prices.emplace_back(record, price); }
};

TEST_F(DevServerTest, PricingJobOverThreeShipments) {
    LoginState login;
    ServerAddress address = Address();
    // The price envelopes below are built from this login state, so the login has to succeed
    // first.
    ASSERT_TRUE(PerformLogin(login, address, "demo", "demo123", Now(), "KrdVob").success);

    test::TempDir dir;
    CShipmentFile shipments;
    ASSERT_EQ(shipments.Open(dir / "recinput.dat"), 0);
    std::vector<int> ids;
    // The weights rise from one shipment to the next, which the price comparison at the end relies
    // on.
    for (double kg : {0.5, 1.2, 2.0}) {
        ShipmentRecord s{};
        s.fweight = kg;
        s.nitemtype = 1;
        SetFieldText(s.cdes, CodePage::Utf8ToGbk("日本"));
        SetFieldText(s.czefkind, CodePage::Utf8ToGbk("国际快递"));
        shipments.Append(&s);
        // The id is read from the record after Append has had it; the notices are matched against
        // these ids later.
        ids.push_back(s.iid);
    }
    // Takes the place of the kind list: one GBK name has a code, any other gives no value.
    ExpressKindCode codes = [](std::string_view name) -> std::optional<std::string> {
        if (name == CodePage::Utf8ToGbk("国际快递"))
            return std::string("E05");
        return std::nullopt;
    };
    CTransferJob job;
    PriceNotices notices;
    // The caller marks the job as busy before the start, and the job clears the mark itself when
    // it is done, as the last check shows.
    job.busy = true;
    job.StartPricing(ids, address,
                     [&](CTransferJob&, int record, std::string& envelope) {
                         // The job asks for one envelope per record through this callback. It
                         // captures by reference, so the shipments, the login and the codes must
                         // outlive the job.
                         return BuildPriceEnvelope(shipments, record, login, codes, envelope);
                     },
                     notices, true);
    // The results are checked right after StartPricing with no waiting, so the call with true as
    // its last argument must have finished all three records before it returned.
    ASSERT_EQ(notices.prices.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notices.prices[i].first, ids[i]);
        EXPECT_GT(notices.prices[i].second, 0);
    }
    // Heavier shipments cost more.
    EXPECT_LT(notices.prices[0].second, notices.prices[2].second);
    EXPECT_FALSE(job.busy);
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

TEST_F(DevServerTest, BaseDataDownloadsAndLoads) {
    test::TempDir dir;
    ServerAddress address = Address();
    // The download gets one byte less than the area holds, 3999999 of 4000000, which leaves room
    // for a terminator.
    std::vector<char> area(4000000, 0);
    ASSERT_EQ(DownloadBaseData("127.0.0.1", address.port, "halbo", area.data(), 3999999, dir / "0.dat", 0x1D), 0);
    CBaseData data;
    // The mask has to be the one the download stored the file with. The fresh directory has no
    // zefkind.txt, so all ten kinds stay in the list.
    data.LoadBaseData(dir / "0.dat", 0x1D, dir / "zefkind.txt");
    EXPECT_EQ(data.KindCount(), 10u);
    const ExpressKind* international = data.FindKindByName(CodePage::Utf8ToGbk("国际快递"));
    ASSERT_NE(international, nullptr);
    EXPECT_EQ(international->code, "E05");
    EXPECT_GT(data.Destinations().Size(), 200u);
    const DestinationRecord* japan = data.Destinations().FindByName(CodePage::Utf8ToGbk("日本"));
    ASSERT_NE(japan, nullptr);
    EXPECT_EQ(japan->region, 2);
    // The name is passed on as the table stores it, in GBK, which is also the form of the served
    // lists.
    EXPECT_TRUE(CBaseData::KindServesDestination(international, japan->chineseName));
    EXPECT_NE(data.Destinations().Resolve(CodePage::Utf8ToGbk("鞍山")), nullptr);
}

} // namespace
} // namespace orvik
