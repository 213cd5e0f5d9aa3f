// Checkpoint scans: saving one scan into a file that already holds 20,000
// (the form's record built, the duplicate check, the durable append, the new
// row's texts) beside a bare durable append of the same 936 bytes in the same
// run; and the upload of 1,000 scans to the stand-in server through the
// transfer job, accepted ones leaving the file as the page removes them (the
// journal as each result comes, one compaction at the end),
// beside one curl process posting the same envelopes.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "checkpoint/CheckpointScan.h"
#include "checkpoint/CheckpointStore.h"
#include "checkpoint/CheckpointUpload.h"
#include "platform/Prompt.h"
#include "server/Envelope.h"
#include "server/Login.h"
#include "storage/RecordText.h"
#include "support/Curl.h"
#include "support/DevServer.h"
#include "support/TempDir.h"

// Times the saving of a scan and the upload of a batch with its own clock, passing the client's
// share to the framework as manual time and the comparison as counters. Both cases fill a real
// checkpoint file with generated scans whose waybills differ only in a serial number. The save
// case alternates a store save with a raw write and sync on a copy of that file; the upload case
// writes curl's input from the store first, because the transfer job then empties it, and checks
// the server's row count after each sender. One server rig serves all upload iterations.
extern char** environ;

namespace {

using namespace orvik;

constexpr int kBacklog = 20000;
// Also the number of shipments seeded on the server, so the serials 0 to 999 of an upload each
// have their shipment.
constexpr int kUploaded = 1000;

using bench::RunCurl;
using bench::Seconds;

CheckpointForm ScanForm(int serial) {
    CheckpointForm form;
    form.kind = kArrival;
    form.time = u"2026-12-15 09:30";
    form.nextStation = u"HGH01";
    form.placeCn = u"杭州萧山";
    form.infoCn = u"快件到达[地点]";
    char number[24];
    // Serial 20000 gives ck00020000; only this number tells one scan from another.
    std::snprintf(number, sizeof number, "ck%08d", serial);
    form.waybill.assign(number, number + std::char_traits<char>::length(number));
    return form;
}

// A file of `count` scans, written through once.
void FillScans(CCheckpointFile& file, int count, int firstSerial = 0) {
    RecordingPrompt prompt;
    file.SetSyncDeferred(true);
    for (int i = 0; i < count; ++i) {
        CheckpointForm form = ScanForm(firstSerial + i);
        std::optional<CheckpointRecord> r = BuildCheckpointRecord(form, prompt);
        if (!r || file.Append(&*r) < 0)
            throw std::runtime_error("backlog not stored");
    }
    file.SetSyncDeferred(false);
}

void BM_SaveScanWith20000(benchmark::State& state) {
    test::TempDir dir;
    CCheckpointFile file;
    if (file.Open(dir / "reccheck.dat") < 0) {
        state.SkipWithError("file");
        return;
    }
    FillScans(file, kBacklog);
    std::mutex lock;
    CheckpointStore store(file, lock);
    RecordingPrompt prompt;
    // The bare append: the same bytes at the end of a file of the same size.
    const auto barePath = dir / "bare.dat";
    // Copied only after the backlog is complete, so both files start at the same length.
    std::filesystem::copy_file(dir / "reccheck.dat", barePath);
    int bare = ::open(barePath.c_str(), O_RDWR);
    // The append position is kept by hand because pwrite does not move the file offset: the header
    // plus 20,000 * 936 = 18,720,000 bytes.
    off_t bareEnd = static_cast<off_t>(CRecordFile::kHeaderSize) + static_cast<off_t>(kBacklog) * 936;
    CheckpointRecord bareRecord{};
    SetFieldText(bareRecord.waybill, "BARE0000001");

    // Starts past the backlog's serials 0 to 19,999, so no save meets a duplicate.
    int serial = kBacklog;
    double saveTotal = 0;
    double bareTotal = 0;
    {
        // The index is built by the first save, as the page's first scan does.
        CheckpointForm form = ScanForm(serial++);
        std::optional<CheckpointRecord> r = BuildCheckpointRecord(form, prompt);
        store.Save(*r, prompt);
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CheckpointForm form = ScanForm(serial++);
        std::optional<CheckpointRecord> r = BuildCheckpointRecord(form, prompt);
        if (!r || store.Save(*r, prompt) != CheckpointStore::Outcome::Appended) {
            state.SkipWithError("scan not saved");
            break;
        }
        auto row = CheckpointRowTexts(*r);
        benchmark::DoNotOptimize(row);
        auto saved = std::chrono::steady_clock::now();
        // A short write counts as a failure as well. fdatasync waits until the bytes and the new
        // file length have reached storage, which makes this append durable.
        if (::pwrite(bare, &bareRecord, sizeof bareRecord, bareEnd) != static_cast<ssize_t>(sizeof bareRecord) ||
            ::fdatasync(bare) != 0) {
            state.SkipWithError("bare append");
            break;
        }
        bareEnd += static_cast<off_t>(sizeof bareRecord);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(saved - start));
        saveTotal += Seconds(saved - start);
        bareTotal += Seconds(end - saved);
    }
    ::close(bare);
    // A duplicate among them would have been refused: every save appended.
    if (file.GetCount() != kBacklog + 1 + static_cast<int>(state.iterations()))
        state.SkipWithError("a scan went missing");
    double n = static_cast<double>(state.iterations());
    if (n > 0 && bareTotal > 0) {
        state.counters["save_us"] = saveTotal / n * 1e6;
        state.counters["bare_append_us"] = bareTotal / n * 1e6;
        state.counters["save_over_bare"] = saveTotal / bareTotal;
    }
}

long long NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class ScanUploadRig {
public:
    // The server opens its database in m_dir, so the folder is declared first: it exists before
    // the server starts and is removed after the server is gone.
    ScanUploadRig() : m_server({"--db", (m_dir / "courier.sqlite").string()}) {
        m_address.port = m_server.Port();
        if (!PerformLogin(m_login, m_address, "demo", "demo123", NowSeconds(), "KrdVob").success)
            throw std::runtime_error("login refused");
        // The shipments the scans are for, in the server's records of the account.
        sqlite3* db = nullptr;
        if (sqlite3_open((m_dir / "courier.sqlite").c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("server database");
        // The running server uses the same database, so a locked file is waited for, up to ten
        // seconds, instead of failing at once.
        sqlite3_busy_timeout(db, 10000);
        // One transaction for all the inserts, since SQLite would otherwise commit each of them
        // separately.
        std::string sql = "BEGIN;";
        for (int i = 0; i < kUploaded; ++i) {
            char row[160];
            // The rows belong to the client number the login returned, or to 1001 if it returned
            // none; i = 7 gives CK00000007, the digits ScanForm prints for serial 7.
            std::snprintf(row, sizeof row,
                          "INSERT INTO client_rec (icid, ddate, cnum, cdes) VALUES (%d, '2026-12-14 00:00:00.000', "
                          "'CK%08d', 'BJ');",
                          m_login.clientNumber > 0 ? m_login.clientNumber : 1001, i);
            sql += row;
        }
        sql += "COMMIT;";
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before sqlite3_free, and the connection closed before the
            // throw, since neither has an owner to release it.
            std::string what = error ? error : "insert";
            sqlite3_free(error);
            sqlite3_close(db);
            throw std::runtime_error(what);
        }
        sqlite3_close(db);
    }

    const LoginState& Login() const { return m_login; }
    const ServerAddress& Address() const { return m_address; }
    const std::filesystem::path& Dir() const { return m_dir.path(); }

    // Opens the database anew for each count and returns -1 if the query yields no row. The total
    // grows over the iterations, so callers compare it with an earlier count.
    int ScansOnServer() {
        sqlite3* db = nullptr;
        sqlite3_open_v2((m_dir / "courier.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM check_scan WHERE cnum LIKE 'CK%'", -1, &statement, nullptr);
        int n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return n;
    }

private:
    test::TempDir m_dir;
    test::DevServer m_server;
    LoginState m_login;
    ServerAddress m_address;
};

// What the page does with each result: an accepted scan goes into the journal.
class RemovingNotices : public TransferNotices {
public:
    explicit RemovingNotices(CheckpointStore& store) : m_store(store) {}
    void ViewNotice(int a, int b) override { last = {a, b}; }
    void PagePost(int, int) override {}
    // A result above zero means accepted; any other leaves the scan in the file, where the check
    // for an empty file then finds it.
    void PageSend(int record, int result) override {
        if (result > 0)
            m_store.RemoveAccepted(record);
    }
    void PriceNotice(int, int) override {}
    std::pair<int, int> last{0, 0};

private:
    CheckpointStore& m_store;
};


// The envelopes of the scans, one file each, and a curl config that posts
// them one request per connection with the client's headers.
std::string WriteCurlConfig(ScanUploadRig& rig, CheckpointStore& store, const std::vector<int>& ids) {
    std::string url = "http://127.0.0.1:" + std::to_string(rig.Address().port) + std::string(kTransactionPath);
    const auto path = rig.Dir() / "curl.conf";
    std::ofstream config(path, std::ios::binary | std::ios::trunc);
    config << "silent\nshow-error\n";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::string envelope;
        if (!BuildCheckpointEnvelope(store, rig.Login(), ids[i], envelope))
            throw std::runtime_error("envelope not built");
        auto file = rig.Dir() / ("envelope" + std::to_string(i));
        // The temporary stream closes at the end of the statement, so the envelope is complete on
        // disk before curl starts.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << envelope;
        // The word next makes curl start a new request with fresh options, which is why the
        // address and headers are repeated for each envelope.
        if (i > 0)
            config << "next\n";
        config << "url = \"" << url << "\"\n"
               << "http1.0\n"
               << "data-binary = \"@" << file.string() << "\"\n"
               << "header = \"Content-Type: text/xml; charset=gbk\"\n"
               << "header = \"Connection: close\"\n"
               << "output = \"/dev/null\"\n";
    }
    return path.string();
}

void BM_Upload1000Scans(benchmark::State& state) {
    // Static, so the server, the login and the seeded shipments are set up once; the manual time
    // leaves that work out.
    static std::unique_ptr<ScanUploadRig> rig;
    double clientTotal = 0;
    double curlTotal = 0;
    int batch = 0;
    for (auto _ : state) {
        try {
            if (!rig)
                rig = std::make_unique<ScanUploadRig>();
            const int before = rig->ScansOnServer();
            test::TempDir local;
            CCheckpointFile file;
            if (file.Open(local / "reccheck.dat") < 0)
                throw std::runtime_error("file");
            FillScans(file, kUploaded);
            std::vector<int> ids;
            // The ids are collected up front, because accepted scans leave the file during the
            // upload.
            for (int i = 0; i < file.GetCount(); ++i)
                ids.push_back(file.RecordAt(i)->id);
            std::mutex lock;
            CheckpointStore store(file, lock);
            if (!store.OpenJournal())
                throw std::runtime_error("journal");
            std::string config = WriteCurlConfig(*rig, store, ids);
            RemovingNotices notices(store);
            CTransferJob job;
            job.busy = true;
            auto start = std::chrono::steady_clock::now();
            job.StartUpload(CTransferJob::kCheckpointUpload, ids, rig->Address(),
                            MakeCheckpointBuilder(store, rig->Login()), notices, true);
            // Inside the timed span, since the compaction is part of what an upload costs the
            // client.
            store.EndAcceptedBatch(); // as the page does at the job's end
            double client = Seconds(std::chrono::steady_clock::now() - start);
            // Checked after the clock has stopped: the last notice must read 1,000 and 0, the file
            // must be empty and the server must hold 1,000 more rows.
            if (notices.last != std::make_pair(kUploaded, 0) || file.GetCount() != 0 ||
                rig->ScansOnServer() != before + kUploaded)
                throw std::runtime_error("the server did not accept every scan from the client");
            double curl = RunCurl(config);
            // Both senders add their thousand: a pass that began at 2,000 rows expects 3,000 after
            // the client and 4,000 here.
            if (rig->ScansOnServer() != before + 2 * kUploaded)
                throw std::runtime_error("the server did not accept every scan from curl");
            state.SetIterationTime(client);
            clientTotal += client;
            curlTotal += curl;
            ++batch;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    if (batch > 0 && curlTotal > 0) {
        double n = static_cast<double>(batch) * kUploaded;
        state.counters["client_us_per_scan"] = clientTotal / n * 1e6;
        state.counters["curl_us_per_scan"] = curlTotal / n * 1e6;
        state.counters["client_over_curl"] = clientTotal / curlTotal;
    }
}

} // namespace

// The fixed count keeps the growth of the file small, from 20,001 to 22,001 scans, so the saves
// stay comparable.
BENCHMARK(BM_SaveScanWith20000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);
BENCHMARK(BM_Upload1000Scans)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
