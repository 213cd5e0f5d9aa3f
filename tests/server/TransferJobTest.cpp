/*
 * Drives CTransferJob with the server and the envelope building replaced by lambdas. For each
 * record the job asks the Builder for an envelope, passes it to the Exchange and reports the reply
 * through TransferNotices, which here just records the calls for comparison. When the last
 * argument of a start call is true, the job has finished on return; when it is false, the test
 * must Join before it reads the results. The last test builds a price envelope from a real
 * shipment file.
 */
#include "server/TransferJob.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "server/Pricing.h"
#include "shipment/ShipmentRecords.h"
#include "storage/RecordText.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Keeps each kind of notice in its own list, so the order within a kind can be checked but not the
// order between kinds.
class RecordingNotices : public TransferNotices {
public:
    std::vector<std::pair<int, int>> view, posted, sent, prices;
    void ViewNotice(int a, int b) override { view.emplace_back(a, b); }
    void PagePost(int record, int result) override { posted.emplace_back(record, result); }
    void PageSend(int record, int result) override {
        sent.emplace_back(record, result);
        if (onSend)
            onSend(record);
    }
    void PriceNotice(int record, int price) override { prices.emplace_back(record, price); }
    // Optional hook, run inside PageSend once the notice is stored. It lets a test act on the job
    // between two records.
    std::function<void(int)> onSend;
};

// A server that answers each record's envelope with the reply the test gives.
CTransferJob::Exchange Answers(std::map<int, std::string> replies, std::vector<int>* asked) {
    // The replies are copied into the lambda, but asked is a plain pointer and must outlive the
    // job's run.
    return [replies, asked](std::string_view, int, std::string_view envelope, char* reply, int size) {
        int record = std::stoi(std::string(envelope.substr(1)));
        // Noted before the lookup, so a record whose exchange then fails with -5 is listed too.
        asked->push_back(record);
        auto it = replies.find(record);
        if (it == replies.end())
            return -5;
        std::snprintf(reply, static_cast<std::size_t>(size), "%s", it->second.c_str());
        return static_cast<int>(it->second.size());
    };
}

CTransferJob::Builder BuildAll() {
    return [](CTransferJob&, int record, std::string& envelope) {
        // A negative id stands for a record that cannot be built.
        if (record < 0)
            return false;
        envelope = "#" + std::to_string(record);
        return true;
    };
}

TEST(TransferJobTest, UploadNoticesFollowTheServersAnswers) {
    CTransferJob job;
    std::vector<int> asked;
    job.SetExchange(Answers({{1, "5"}, {2, "-3"}, {3, "7\nmore"}}, &asked));
    RecordingNotices notices;
    // The view pairs are running counts of successes and failures: 5 gives (1, 0), -3 gives (1,
    // 1), 7 gives (2, 1), and the totals come once more at the end. Just the number at the start
    // of a reply is used, so the text after 7 is ignored.
    job.StartUpload(CTransferJob::kShipmentUpload, {1, 2, 3}, {}, BuildAll(), notices, true);
    EXPECT_EQ(notices.view, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 1}, {2, 1}}));
    EXPECT_EQ(notices.sent, (std::vector<std::pair<int, int>>{{1, 5}, {2, -3}, {3, 7}}));
    EXPECT_EQ(notices.posted, (std::vector<std::pair<int, int>>{{0, -1}}));
    EXPECT_EQ(job.continueFlag, 0);
}

TEST(TransferJobTest, AServerWideRefusalEndsTheUpload) {
    CTransferJob job;
    std::vector<int> asked;
    // Unlike -3 in the test above, which counts against its own record alone, -15 ends the run,
    // and record 3 is not asked.
    job.SetExchange(Answers({{1, "4"}, {2, "-15"}, {3, "9"}}, &asked));
    RecordingNotices notices;
    job.StartUpload(CTransferJob::kShipmentUpload, {1, 2, 3}, {}, BuildAll(), notices, true);
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    EXPECT_EQ(notices.view.back(), std::make_pair(1, 1));
}

TEST(TransferJobTest, UnbuildableRecordsAndFailedExchanges) {
    CTransferJob job;
    std::vector<int> asked;
    job.SetExchange(Answers({{1, "1"}}, &asked));
    RecordingNotices notices;
    job.StartUpload(CTransferJob::kCheckpointUpload, {-7, 1, 2, 3}, {}, BuildAll(), notices, true);
    // -7 cannot be built; 2 meets a failed exchange, which ends the job at once.
    EXPECT_EQ(notices.posted, (std::vector<std::pair<int, int>>{{-7, -1}}));
    // The unbuildable -7 already counts as a failure when record 1 succeeds, hence (1, 1). The
    // failed exchange then puts its code -5 in the first place instead of a count.
    EXPECT_EQ(notices.view, (std::vector<std::pair<int, int>>{{1, 1}, {-5, 0}}));
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
}

TEST(TransferJobTest, TheOperatorStopsAfterTheRecordInHand) {
    CTransferJob job;
    std::vector<int> asked;
    job.SetExchange(Answers({{1, "1"}, {2, "0"}, {3, "1"}}, &asked));
    RecordingNotices notices;
    notices.onSend = [&](int record) {
        if (record == 2)
            job.RequestStop();
    };
    // Runs apart from the caller, so the vectors may be read only after Join. Record 2's answer of
    // 0 counts as a failure.
    job.StartUpload(CTransferJob::kShipmentUpload, {1, 2, 3}, {}, BuildAll(), notices, false);
    job.Join();
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    EXPECT_EQ(notices.view.back(), std::make_pair(1, -2)); // stopped: -1 - one failure
}

TEST(TransferJobTest, PricingReadsThePrice) {
    CTransferJob job;
    std::vector<int> asked;
    job.SetExchange(Answers({{1, "12.345"}, {2, "0.5"}}, &asked));
    RecordingNotices notices;
    // The caller raises busy before the start, and the job clears it when it ends.
    job.busy = true;
    job.StartPricing({1, -1, 2, 3}, {}, BuildAll(), notices, true);
    // Prices are in hundredths: 12.345 gives 1234, 0.5 gives 50. Record -1 cannot be built and is
    // reported with -1. Record 3 has no reply, and its failed exchange is reported as (-1, 0).
    EXPECT_EQ(notices.prices, (std::vector<std::pair<int, int>>{{1, 1234}, {-1, -1}, {2, 50}, {-1, 0}}));
    EXPECT_FALSE(job.busy);
}

TEST(TransferJobTest, PricesThatDoNotFitAreRefused) {
    CTransferJob job;
    std::vector<int> asked;
    // In hundredths, 21474836.47 is 2147483647, the largest 32-bit int, and 21474836.48 is one too
    // many. Prices out of range, infinite or not a number are reported as 0, and the job goes on.
    job.SetExchange(Answers({{1, "1e10"}, {2, "-1e10"}, {3, "inf"}, {4, "nan"}, {5, "21474836.48"}, {6, "21474836.47"}},
                            &asked));
    RecordingNotices notices;
    job.busy = true;
    job.StartPricing({1, 2, 3, 4, 5, 6}, {}, BuildAll(), notices, true);
    EXPECT_EQ(notices.prices,
              (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 2147483647}}));
}

TEST(TransferJobTest, PriceEnvelopeOfALocalShipment) {
    test::TempDir dir;
    CShipmentFile shipments;
    ASSERT_EQ(shipments.Open(dir / "recinput.dat"), 0);
    auto add = [&](double weight, const char* destination, const char* kind) {
        ShipmentRecord s{};
        s.fweight = weight;
        s.nitemtype = 1;
        SetFieldText(s.cdes, destination);
        SetFieldText(s.czefkind, kind);
        shipments.Append(&s);
        // Read after Append, which gives the record its number.
        return s.iid;
    };
    int good = add(1.2345, "日本", "国际快递");
    int weightless = add(0, "日本", "国际快递");
    int nowhere = add(1, "", "国际快递");
    int unknownKind = add(1, "日本", "不存在");
    LoginState login;
    login.account = "demo01";
    login.workPeriod = 9;
    ExpressKindCode codes = [](std::string_view name) -> std::optional<std::string> {
        if (name == "国际快递")
            return "EX";
        return std::nullopt;
    };
    std::string envelope;
    ASSERT_TRUE(BuildPriceEnvelope(shipments, good, login, codes, envelope));
    // The weight goes out in thousandths, 1.2345 as 1234, and RAND carries the login's work
    // period.
    EXPECT_EQ(envelope, "<WER>1</WER><WCID>halbo</WCID><AC>demo01</AC><OP>3</OP><ID>1</ID><NUMBER>1234</NUMBER>"
                        "<LCID>2052</LCID><RAND>9</RAND><DATA>日本\nEX\n\a</DATA>\n\a");
    // Each breaks one condition: no weight, no destination, a kind without a code, and an id that
    // is not in the file.
    for (int record : {weightless, nowhere, unknownKind, 99})
        EXPECT_FALSE(BuildPriceEnvelope(shipments, record, login, codes, envelope)) << record;
}

} // namespace
} // namespace orvik
