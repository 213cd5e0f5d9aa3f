// Upload of local shipments to the stand-in courier server on loopback
// through the transfer job, beside one curl process posting the same
// envelopes to the same server, one connection per request as the client
// makes them. Both sides share the server, so its own time is in both.
// The batch is 1,000 shipments in a file of their own, or 500 shipments from
// the front of a backlog of 1,000 or 50,000 (the removals must not cost more
// with the backlog).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "server/Envelope.h"
#include "server/Login.h"
#include "shipment/Upload.h"
#include "storage/RecordText.h"
#include "support/Curl.h"
#include "support/DevServer.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using namespace orvik;

constexpr int kShipments = 1000;

long long Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using bench::RunCurl;
using bench::Seconds;

// A shipment as an operator enters one: sender, recipient, two goods lines, one piece.
ShipmentRecord Shipment(int serial) {
    ShipmentRecord s{};
    s.ddate = {2026, 12, 15};
    s.nitemtype = 1;
    s.npayway = 1;
    s.iquantity = 3;
    s.igprice = 1250;
    s.idvalue = 3750;
    s.iitem = 1;
    s.fweight = 1.2;
    s.famount = 23.5;
    s.fweighed = 1.2;
    SetFieldText(s.czefkind, CodePage::Utf8ToGbk("国际快递"));
    SetFieldText(s.caddrfrom, CodePage::Utf8ToGbk("浙江杭州"));
    SetFieldText(s.cdes, CodePage::Utf8ToGbk("日本"));
    char number[32];
    std::snprintf(number, sizeof number, "BM%08d", serial);
    SetFieldText(s.cnum, number);
    SetFieldText(s.csname, CodePage::Utf8ToGbk("张三"));
    SetFieldText(s.csaddr, CodePage::Utf8ToGbk("杭州市文三路100号"));
    SetFieldText(s.csphone, "0571-88886666");
    SetFieldText(s.crname, "Yamada Taro");
    SetFieldText(s.crunit, "Yamada Trading Co.");
    SetFieldText(s.craddr, "1-2-3 Marunouchi, Chiyoda-ku, Tokyo");
    SetFieldText(s.crphone, "+81-3-1234-5678");
    SetFieldText(s.crpost, "100-0005");
    SetFieldText(s.crcountry, "Japan");
    SetFieldText(s.crcity, "Tokyo");
    SetFieldText(s.cmemo, "O'Brien's parcel, fragile");
    SetFieldText(s.cgoods, "BOOKS,PENS");
    SetFieldText(s.cpack, "BOX");
    SetFieldText(s.cmoney, "CNY");
    SetFieldText(s.cpaydir, "PP");
    SetFieldText(s.corigin, "CN");
    return s;
}

// The local record files of one batch, in a folder of their own.
struct LocalFiles {
    explicit LocalFiles(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        if (shipments.Open(folder / "recinput.dat") < 0 || goods.Open(folder / "recgoods.dat") < 0 ||
            pieces.Open(folder / "recweight.dat") < 0)
            throw std::runtime_error("record files");
    }
    CShipmentFile shipments;
    CGoodsFile goods;
    CPieceFile pieces;
};

class UploadRig {
public:
    UploadRig() : m_server({"--db", (m_dir / "courier.sqlite").string()}), m_clock(std::chrono::system_clock::now()) {
        m_address.port = m_server.Port();
        if (!PerformLogin(m_login, m_address, "demo", "demo123", Now(), "KrdVob").success)
            throw std::runtime_error("login refused");
        m_base.LoadText("CD\nEMB\nE05\t" + CodePage::Utf8ToGbk("国际快递") + "\nEME\n\a", {});
    }

    UploadSource Source(LocalFiles& files) {
        return {m_login, m_address, m_base, files.shipments, files.goods, files.pieces, m_lock,
                {m_login, m_address, 0, files.shipments, m_clock}};
    }

    // A backlog of local shipments with their lines, in fresh files; the ids
    // of its first `sent`.
    std::unique_ptr<LocalFiles> StoreBatch(std::vector<int>& ids, int backlog = kShipments, int sent = kShipments) {
        auto files = std::make_unique<LocalFiles>(m_dir / ("batch" + std::to_string(++m_batches)));
        ids.clear();
        for (CRecordFile* f : {static_cast<CRecordFile*>(&files->shipments), static_cast<CRecordFile*>(&files->goods),
                               static_cast<CRecordFile*>(&files->pieces)})
            f->SetSyncDeferred(true); // written through once below
        for (int i = 0; i < backlog; ++i) {
            ShipmentRecord s = Shipment(i);
            files->shipments.Append(&s);
            GoodsRecord g{};
            g.ownerId = s.iid;
            SetFieldText(g.cgoods, "BOOKS");
            g.iquantity = 2;
            g.fprice = 15;
            files->goods.Append(&g);
            g = GoodsRecord{};
            g.ownerId = s.iid;
            SetFieldText(g.cgoods, "PENS");
            g.iquantity = 1;
            g.fprice = 7.5;
            files->goods.Append(&g);
            PieceRecord p{};
            p.ownerId = s.iid;
            p.ilong = 30;
            p.iwidth = 20;
            p.iheight = 10;
            p.iweight = 1200;
            p.iquantity = 3;
            p.iprice = 1250;
            SetFieldText(p.cgoods, "BOOKS");
            files->pieces.Append(&p);
            if (i < sent)
                ids.push_back(s.iid);
        }
        for (CRecordFile* f : {static_cast<CRecordFile*>(&files->shipments), static_cast<CRecordFile*>(&files->goods),
                               static_cast<CRecordFile*>(&files->pieces)})
            f->SetSyncDeferred(false);
        return files;
    }

    // The envelopes the job will post for `ids`, one file each, and a curl
    // config that posts them one request per connection with the client's headers.
    std::string WriteCurlConfig(LocalFiles& files, const std::vector<int>& ids) {
        UploadSource source = Source(files);
        std::string url = "http://127.0.0.1:" + std::to_string(m_address.port) + std::string(kTransactionPath);
        std::ofstream config(m_dir / "curl.conf", std::ios::binary | std::ios::trunc);
        config << "silent\nshow-error\n";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::string envelope;
            if (!BuildUploadEnvelope(source, ids[i], envelope))
                throw std::runtime_error("envelope not built");
            auto file = m_dir / ("envelope" + std::to_string(i));
            std::ofstream(file, std::ios::binary | std::ios::trunc) << envelope;
            if (i > 0)
                config << "next\n";
            config << "url = \"" << url << "\"\n"
                   << "http1.0\n"
                   << "data-binary = \"@" << file.string() << "\"\n"
                   << "header = \"Content-Type: text/xml; charset=gbk\"\n"
                   << "header = \"Connection: close\"\n"
                   << "output = \"/dev/null\"\n";
        }
        return (m_dir / "curl.conf").string();
    }

    // Removes the batch folder (a backlog of 50,000 is 200 MB).
    void DropBatch() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir / ("batch" + std::to_string(m_batches)), ec);
    }

    // Pre-entries of the batch on the server; deletes them so that the same
    // envelopes are accepted again.
    int CountAndClear() {
        std::vector<std::string> ids;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((m_dir / "courier.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("server database");
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT iid FROM rec_pre_input WHERE cnum LIKE 'BM%'", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (ids.empty())
            return 0;
        std::string list;
        for (const std::string& id : ids)
            list += (list.empty() ? "" : ",") + id;
        int n = static_cast<int>(ids.size());
        std::string envelope =
            Envelope(m_login, 1, 10, n, n, "DELETE orvik.dbo.rec_pre_input WHERE iid IN(" + list + ")");
        std::vector<char> reply(4096, 0);
        int result = PostTransaction(GetServerHost(m_address), m_address.port, kTransactionPath, envelope,
                                     reply.data(), static_cast<int>(reply.size()));
        if (result <= 0 || LeadingInt(reply.data()) != n)
            throw std::runtime_error("server pre-entries not deleted");
        return n;
    }

    const ServerAddress& Address() const { return m_address; }

private:
    test::TempDir m_dir;
    test::DevServer m_server;
    LoginState m_login;
    ServerAddress m_address;
    CBaseData m_base;
    std::mutex m_lock;
    FixedClock m_clock;
    int m_batches = 0;
};

class CountingNotices : public TransferNotices {
public:
    explicit CountingNotices(UploadSource* removeFrom = nullptr) : m_source(removeFrom) {}
    void ViewNotice(int a, int b) override { last = {a, b}; }
    void PagePost(int, int) override {}
    void PageSend(int record, int result) override {
        if (result > 0 && m_source)
            RemoveAcceptedShipment(*m_source, record, true);
    }
    void PriceNotice(int, int) override {}
    std::pair<int, int> last{0, 0};

private:
    UploadSource* m_source;
};


struct BatchTimes {
    double client = 0;     // the job, the compaction in memory and its write-through to the disk
    double compaction = 0; // of which the compaction in memory (the store lock is held for it)
    double writeBack = 0;  // and the write-through (the page leaves it to the journal's writer thread)
    double curl = 0;
};

// One batch: the job uploads `sent` shipments of a fresh backlog (timed), the
// server is cleared, curl posts the batch's envelopes (timed), the server is
// cleared. With `removeAccepted` the page's handler also removes every
// accepted shipment from the three local files as the list page does: its id
// into the journal as the result arrives, one compaction when the job ends.
void RunBatch(UploadRig& rig, bool removeAccepted, int backlog, int sent, BatchTimes& times) {
    std::vector<int> ids;
    std::unique_ptr<LocalFiles> files = rig.StoreBatch(ids, backlog, sent);
    std::string config = rig.WriteCurlConfig(*files, ids);
    UploadSource source = rig.Source(*files);
    if (removeAccepted)
        source.journal = OpenRemovalJournal(files->shipments);
    CountingNotices notices(removeAccepted ? &source : nullptr);
    CTransferJob job;
    job.busy = true;
    auto start = std::chrono::steady_clock::now();
    job.StartUpload(CTransferJob::kShipmentUpload, ids, rig.Address(), MakeUploadBuilder(source), notices, true);
    if (removeAccepted) {
        auto compacting = std::chrono::steady_clock::now();
        EndRemovalBatch(source, true); // as the page does at the job's end
        // The writer thread holds the store lock while it compacts in memory;
        // the files are usable again (the window could read them) once the
        // count has dropped.
        for (;;) {
            {
                std::lock_guard lock(source.storeLock);
                if (files->shipments.GetCount() == backlog - sent)
                    break;
            }
            std::this_thread::yield();
        }
        auto compacted = std::chrono::steady_clock::now();
        source.journal->JoinWriter();
        times.compaction = Seconds(compacted - compacting);
        times.writeBack = Seconds(std::chrono::steady_clock::now() - compacted);
        if (files->shipments.GetCount() != backlog - sent || source.journal->HasUnwritten())
            throw std::runtime_error("the accepted shipments did not leave the files");
    }
    times.client = Seconds(std::chrono::steady_clock::now() - start);
    if (notices.last != std::make_pair(sent, 0) || rig.CountAndClear() != sent)
        throw std::runtime_error("the server did not accept every shipment from the client");
    times.curl = RunCurl(config);
    if (rig.CountAndClear() != sent)
        throw std::runtime_error("the server did not accept every shipment from curl");
    source.journal.reset();
    files.reset();
    rig.DropBatch();
}

void Upload(benchmark::State& state, bool removeAccepted, int backlog = kShipments, int sent = kShipments) {
    // One server for the whole run, stopped when the program ends.
    static std::unique_ptr<UploadRig> rig;
    double clientTotal = 0;
    double compactionTotal = 0;
    double writeBackTotal = 0;
    double curlTotal = 0;
    for (auto _ : state) {
        BatchTimes times;
        try {
            if (!rig)
                rig = std::make_unique<UploadRig>();
            RunBatch(*rig, removeAccepted, backlog, sent, times);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        state.SetIterationTime(times.client);
        clientTotal += times.client;
        compactionTotal += times.compaction;
        writeBackTotal += times.writeBack;
        curlTotal += times.curl;
    }
    double n = static_cast<double>(state.iterations()) * sent;
    if (n > 0 && curlTotal > 0) {
        state.counters["client_us_per_shipment"] = clientTotal / n * 1e6;
        state.counters["curl_us_per_shipment"] = curlTotal / n * 1e6;
        state.counters["client_over_curl"] = clientTotal / curlTotal;
        if (removeAccepted) {
            double batches = static_cast<double>(state.iterations());
            state.counters["compaction_ms"] = compactionTotal / batches * 1e3;
            state.counters["write_through_ms"] = writeBackTotal / batches * 1e3;
            // Without the final write-through, which no one waits for.
            state.counters["files_usable_over_curl"] = (clientTotal - writeBackTotal) / curlTotal;
        }
    }
}

void BM_Upload1000(benchmark::State& state) { Upload(state, false); }
void BM_Upload1000RemovingAccepted(benchmark::State& state) { Upload(state, true); }
// 500 shipments from the front of a backlog (the worst place: every later
// record moves), accepted ones removed; the argument is the backlog.
void BM_Upload500OfBacklog(benchmark::State& state) {
    Upload(state, true, static_cast<int>(state.range(0)), 500);
}

} // namespace

BENCHMARK(BM_Upload1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Upload1000RemovingAccepted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Upload500OfBacklog)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

BENCHMARK_MAIN();
