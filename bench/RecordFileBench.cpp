// Speed of the record store, beside the plain ways of doing the same work:
// a durable append against pwrite + fdatasync (what the disk allows for one
// durable write) and against SQLite in WAL mode with synchronous=FULL.
//
// Files go to $ORVIK_BENCH_DIR, or a temporary folder on the same disk as /tmp.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shipment/ShipmentRecords.h"
#include "storage/RecordFiles.h"
#include "storage/RecordText.h"

namespace {

using namespace orvik;

std::filesystem::path BenchFolder() {
    const char* env = std::getenv("ORVIK_BENCH_DIR");
    std::filesystem::path base = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
    std::filesystem::path dir = base / ("orvik-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

struct Folder {
    std::filesystem::path path = BenchFolder();
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

ShipmentRecord SampleShipment(int n) {
    ShipmentRecord s{};
    char num[32];
    std::snprintf(num, sizeof num, "EC%012d", n);
    SetFieldText(s.cnum, num);
    SetFieldText(s.crname, "Yamada Taro");
    SetFieldText(s.craddr, "1-2-3 Ginza, Chuo-ku, Tokyo");
    s.fweight = 1.5;
    s.iitem = 1;
    return s;
}

// Durable append: the record and the header reach the disk before Append returns.
void BM_Append(benchmark::State& state) {
    Folder dir;
    CShipmentFile file;
    file.Open(dir.path / "recinput.dat");
    int n = 0;
    for (auto _ : state) {
        ShipmentRecord s = SampleShipment(++n);
        benchmark::DoNotOptimize(file.Append(&s));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_Append)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

// Anchor: one 4000-byte pwrite at the end of a file, then fdatasync.
void BM_PwriteFdatasync(benchmark::State& state) {
    Folder dir;
    int fd = ::open((dir.path / "plain.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::string block(4000, 'x');
    off_t offset = 0;
    for (auto _ : state) {
        if (::pwrite(fd, block.data(), block.size(), offset) != static_cast<ssize_t>(block.size()) ||
            ::fdatasync(fd) != 0) {
            state.SkipWithError("pwrite/fdatasync failed");
            break;
        }
        offset += static_cast<off_t>(block.size());
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_PwriteFdatasync)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

// Anchor: the same write into blocks the file already holds (no size or extent
// change for the sync to commit): the fastest durable 4000-byte write there is.
void BM_PwriteFdatasyncInPlace(benchmark::State& state) {
    Folder dir;
    int fd = ::open((dir.path / "plain.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::string block(4000, 'x');
    constexpr off_t kSpan = 4000 * 20000;
    for (off_t at = 0; at < kSpan; at += static_cast<off_t>(block.size()))
        ::pwrite(fd, block.data(), block.size(), at);
    ::fdatasync(fd);
    off_t offset = 0;
    for (auto _ : state) {
        if (::pwrite(fd, block.data(), block.size(), offset) != static_cast<ssize_t>(block.size()) ||
            ::fdatasync(fd) != 0) {
            state.SkipWithError("pwrite/fdatasync failed");
            break;
        }
        offset = (offset + static_cast<off_t>(block.size())) % kSpan;
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PwriteFdatasyncInPlace)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

// Anchor: SQLite, WAL with synchronous=FULL, one 4000-byte row per transaction.
void BM_SqliteInsert(benchmark::State& state) {
    Folder dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir.path / "bench.sqlite").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE shipment(id INTEGER PRIMARY KEY, cnum TEXT, body BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO shipment(cnum, body) VALUES(?, ?)", -1, &insert, nullptr);
    int n = 0;
    for (auto _ : state) {
        ShipmentRecord s = SampleShipment(++n);
        sqlite3_bind_text(insert, 1, s.cnum, -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, &s, sizeof s, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

// A file of `count` shipments, filled once per benchmark without paying for a
// durable write per record (the searches are what is measured).
struct FilledFile {
    Folder dir;
    CShipmentFile file;
    explicit FilledFile(int count) {
        auto path = dir.path / "recinput.dat";
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            std::int32_t header[64] = {count, count};
            std::fwrite(header, sizeof header, 1, f);
            for (int i = 1; i <= count; ++i) {
                ShipmentRecord s = SampleShipment(i);
                s.iid = i;
                std::fwrite(&s, sizeof s, 1, f);
            }
            std::fclose(f);
        }
        file.Open(path);
    }
};

void BM_GetById(benchmark::State& state) {
    FilledFile filled(static_cast<int>(state.range(0)));
    int id = 0;
    for (auto _ : state) {
        id = id * 1103515245 + 12345;
        benchmark::DoNotOptimize(filled.file.GetById(1 + (id & 0x7fffffff) % static_cast<int>(state.range(0))));
    }
}
BENCHMARK(BM_GetById)->Arg(100000);

// A waybill number that matches nothing: the whole file is scanned.
void BM_FindByWaybill(benchmark::State& state) {
    FilledFile filled(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(filled.file.FindByWaybill("EC999999999999"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindByWaybill)->Arg(100000)->Unit(benchmark::kMillisecond);

// Removing the first of 10,000 records moves the rest and writes them through.
void BM_RemoveAtFront(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FilledFile filled(count + 600);
    for (auto _ : state) {
        if (filled.file.GetCount() <= count) {
            state.PauseTiming();
            while (filled.file.GetCount() < count + 500) {
                ShipmentRecord s = SampleShipment(0);
                filled.file.Append(&s);
            }
            state.ResumeTiming();
        }
        filled.file.RemoveAt(0);
    }
}
BENCHMARK(BM_RemoveAtFront)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One batch of 500 removals from the front of 50,000 records: the gaps closed
// in one pass (RemoveKeys), in memory, then written through to the disk.
void BM_RemoveKeysFront(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double writeThrough = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FilledFile filled(count);
        filled.file.WriteThrough();
        std::vector<int> keys(500);
        for (int i = 0; i < 500; ++i)
            keys[static_cast<std::size_t>(i)] = 1 + i;
        filled.file.SetSyncDeferred(true);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (filled.file.RemoveKeys(keys, 0) != 500)
            state.SkipWithError("the records did not go");
        auto compacted = std::chrono::steady_clock::now();
        filled.file.WriteThrough();
        writeThrough += std::chrono::duration<double>(std::chrono::steady_clock::now() - compacted).count();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(compacted);
    }
    state.counters["write_through_ms"] = writeThrough / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_RemoveKeysFront)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
