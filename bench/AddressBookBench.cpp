// The address book's speed: the import of a 10,000-row .xls workbook against
// the office's bare reading of the same sheet (open, used area, every used
// cell read once as one block, close), timed in turn in the same iteration;
// the page's fill with 50,000 entries (the list refilled and its visible rows
// painted, offscreen); and a name suggestion among 50,000 entries (the pop-up's
// search: lock, index look-up, copies of the five rows).
//
// Files go to $ORVIK_BENCH_DIR, or a temporary folder under /tmp.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "addressbook/AddressOffice.h"
#include "addressbook/ui/AddressPage.h"
#include "addressbook/ui/AddressSuggest.h"
#include "app/ClientContext.h"
#include "common/ExcelAutomation.h"
#include "common/OfficeService.h"
#include "common/ui/ReportList.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "storage/AddressFile.h"
#include "storage/RecordText.h"

namespace {

using namespace orvik;
using Clock = std::chrono::steady_clock;

// Prepares one office and one scratch folder in main, then runs three registered cases that find
// them through the globals here. Random GBK names feed a generated address file and a workbook
// that is written once and reused. The import case builds a new book for each iteration and clocks
// its two contenders itself, so its counters carry the result; the page and pop-up cases share a
// fixture that opens a client context, fills its book if empty and shows the page. The office has
// to be started before the cases run.
OfficeService* g_office = nullptr;
std::filesystem::path g_dir;

// A GB2312 level-1 character (region-position 1601-5589).
std::string RandomHanzi(std::mt19937& random) {
    std::uniform_int_distribution<int> row(16, 55), column(1, 94);
    int r = row(random), c = column(random);
    // Row 55 ends at column 89 in GB2312, so the five unassigned columns 90 to 94 fall back to 89.
    if (r == 55 && c > 89)
        c = 89;
    // Adding 160 turns region and position into GBK bytes: row 16, column 1 becomes B0 A1.
    return {static_cast<char>(r + 160), static_cast<char>(c + 160)};
}

// Gives two or three characters and a number below 97, so names can repeat: i = 99 gets three
// characters and the suffix 2. Callers that need distinct names add # and i.
std::string RandomName(std::mt19937& random, int i) {
    std::string name = RandomHanzi(random) + RandomHanzi(random);
    if (i % 3 == 0)
        name += RandomHanzi(random);
    return name + std::to_string(i % 97);
}

// An address file of `count` entries with distinct names, codes and phones.
void FillAddressFile(CAddressFile& file, int count) {
    std::mt19937 random(42);
    // Deferral spans the whole loop, so the entries are not synced one by one; it is lifted before
    // anyone uses the book.
    file.SetSyncDeferred(true);
    for (int i = 0; i < count; ++i) {
        AddressRecord r{};
        std::string name = RandomName(random, i);
        SetFieldText(r.name, name + "#" + std::to_string(i));
        SetFieldText(r.code, PinyinInitials(name) + std::to_string(i));
        SetFieldText(r.phone, "139" + std::to_string(10000000 + i));
        SetFieldText(r.address, CodePage::Utf8ToGbk("北京市朝阳区建国路" + std::to_string(i) + "号"));
        SetFieldText(r.company, CodePage::Utf8ToGbk("澜川速运有限公司"));
        SetFieldText(r.city, CodePage::Utf8ToGbk("北京"));
        file.Append(&r);
    }
    file.SetSyncDeferred(false);
    file.RebuildIndexes();
}

// The workbook of the import: the twelve titles and `rows` entries, every cell filled.
std::filesystem::path Workbook(int rows) {
    // The row count is part of the name, so both import cases, each with 10,000 rows, share the
    // workbook the first one writes.
    std::filesystem::path file = g_dir / ("addresses-" + std::to_string(rows) + ".xls");
    if (std::filesystem::exists(file))
        return file;
    std::mt19937 random(7);
    std::vector<std::vector<CellValue>> sheet;
    sheet.emplace_back();
    for (std::u16string_view title : kAddressTitles)
        sheet.back().push_back(std::u16string(title));
    for (int i = 0; i < rows; ++i) {
        std::vector<CellValue> row(12);
        auto text = [](const std::string& utf8) { return CellValue{CodePage::Utf8ToUtf16(utf8)}; };
        row[0] = i % 4 == 0 ? text("c" + std::to_string(i)) : CellValue{std::u16string()};
        row[1] = CodePage::GbkToUtf16(RandomName(random, i) + "#" + std::to_string(i));
        // The phone goes in as a number, not text: row 5 holds 13800000005, which a double stores
        // exactly.
        row[2] = 13800000000.0 + i;
        row[3] = text("澜川速运有限公司");
        row[4] = text("上海市浦东新区世纪大道" + std::to_string(i) + "号");
        row[5] = text("中国");
        row[6] = text("上海");
        row[7] = text("上海");
        row[8] = text("200120");
        row[9] = text("user" + std::to_string(i) + "@example.cn");
        row[10] = text("138" + std::to_string(i));
        row[11] = text("备注");
        sheet.push_back(std::move(row));
    }
    RecordingPrompt prompt;
    CExcelAutomation xl(*g_office, prompt);
    if (!xl.OpenWithRows(u"名录格式", file, sheet) || !xl.SaveAndClose())
        return {};
    return file;
}

// Open, used area, one block read of every used cell, close.
bool BareRead(const std::filesystem::path& file, int& cells) {
    RecordingPrompt prompt;
    CExcelAutomation xl(*g_office, prompt);
    int lastRow = 0, lastColumn = 0;
    std::vector<std::vector<std::u16string>> rows;
    bool ok = xl.OpenExisting(file) && xl.UsedArea(lastRow, lastColumn) &&
              xl.GetRangeText(1, 1, lastRow, lastColumn, rows);
    // A failed open leaves both at zero and so the count too; a used area of 10,001 rows by 12
    // columns gives 120,012.
    cells = lastRow * lastColumn;
    xl.Close();
    return ok;
}

void BM_ImportAgainstBareRead(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int existing = static_cast<int>(state.range(1));
    std::filesystem::path workbook = Workbook(rows);
    if (workbook.empty()) {
        state.SkipWithError("the workbook was not written");
        return;
    }
    double bareTotal = 0, importTotal = 0;
    int iterations = 0;
    for (auto _ : state) {
        // A book of `existing` entries for each import.
        state.PauseTiming();
        // The import adds its rows to the book, so each iteration starts from a new file;
        // otherwise the second pass would meet the names of the first.
        std::filesystem::path book = g_dir / "rsdata.dat";
        std::filesystem::remove(book);
        CAddressFile file;
        file.Open(book);
        FillAddressFile(file, existing);
        std::mutex lock;
        AddressStore store{file, lock};
        state.ResumeTiming();

        // The two take turns going first, so that neither always finds the other's warm caches.
        int cells = 0;
        bool bare = false;
        WorkbookImport run;
        double bareMs = 0, importMs = 0;
        for (int turn = 0; turn < 2; ++turn) {
            auto t0 = Clock::now();
            // Iteration 0 reads bare first, iteration 1 imports first, iteration 2 reads bare
            // first again; whichever branch runs, t0 belongs to this turn alone.
            if ((turn == 0) == (iterations % 2 == 0)) {
                bare = BareRead(workbook, cells);
                bareMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            } else {
                RecordingPrompt prompt;
                run = ImportAddressWorkbook(*g_office, prompt, workbook, store, {});
                importMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            }
        }
        // Each row must have been written, or a partial import would pass for a fast one.
        if (!bare || !run.opened || run.result.written != rows) {
            state.SkipWithError("the import or the bare read failed");
            break;
        }
        bareTotal += bareMs;
        importTotal += importMs;
        ++iterations;
        state.counters["cells"] = cells;
    }
    if (iterations > 0) {
        state.counters["bare_ms"] = bareTotal / iterations;
        state.counters["import_ms"] = importTotal / iterations;
        state.counters["ratio"] = importTotal / bareTotal;
    }
}
BENCHMARK(BM_ImportAgainstBareRead)->Args({10000, 0})->Args({10000, 50000})->Iterations(3)->Unit(benchmark::kMillisecond);

struct BookWithPage {
    explicit BookWithPage(int entries) : context(Folder(entries)) {
        context.OpenRecordFiles();
        context.OpenStore();
        // The folder outlives this fixture within a run, so a later fixture with the same entry
        // count finds the book filled and skips the slow part.
        if (context.Addresses().GetCount() == 0)
            FillAddressFile(context.Addresses(), entries);
        page = std::make_unique<CAddressPage>(context, prompt);
        page->resize(1280, 760);
        page->InitPage();
        page->show();
        QApplication::processEvents();
    }
    static std::filesystem::path Folder(int entries) {
        std::filesystem::path folder = g_dir / ("book-" + std::to_string(entries));
        std::filesystem::create_directories(folder / "DATA");
        return folder;
    }
    // Declared before the page, which is built on the context and the prompt: members are
    // destroyed in reverse, so the page goes first.
    ClientContext context;
    RecordingPrompt prompt;
    std::unique_ptr<CAddressPage> page;
};

void BM_PageFill(benchmark::State& state) {
    BookWithPage book(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        book.page->Refresh();
        // Paints at once, where update() would only queue the work for an event loop that is not
        // running here.
        book.page->List()->viewport()->repaint();
        benchmark::DoNotOptimize(book.page->List()->RowCount());
    }
    state.counters["rows"] = book.page->List()->RowCount();
}
BENCHMARK(BM_PageFill)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_SuggestName(benchmark::State& state) {
    BookWithPage book(static_cast<int>(state.range(0)));
    AddressStore store{book.context.Addresses(), book.context.StoreMutex()};
    CAddressSuggest popup(store, book.page.get());
    // Two-character prefixes of names in the book, and (range 1) texts no name begins with.
    std::vector<std::string> texts;
    // The last index is 63 * 700 = 44,100, so the book needs at least 44,101 entries.
    for (int i = 0; i < 64; ++i) {
        std::string name(FieldText(book.context.Addresses().RecordAt(i * 700)->name));
        // GBK takes two bytes per Chinese character, so both kinds of text are four bytes long.
        // The character put in front lies outside GB2312 level 1, from which the names are drawn.
        texts.push_back(state.range(1) == 0 ? name.substr(0, 4) : CodePage::Utf8ToGbk("龘") + name.substr(0, 2));
    }
    std::size_t n = 0;
    int filled = 0;
    for (auto _ : state) {
        popup.SetText(texts[n++ % texts.size()]);
        // Called directly, so the search runs inside the timed loop without waiting for a
        // delivered message.
        popup.HandleMessage(CAddressSuggest::kSuggestMessage, 0, 0);
        filled += popup.FilledRows();
    }
    state.counters["rows_per_search"] = static_cast<double>(filled) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SuggestName)->Args({50000, 0})->Args({50000, 1})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* env = std::getenv("ORVIK_BENCH_DIR");
    std::filesystem::path base = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
    // The process number keeps parallel runs apart and limits the removal at the end to this run's
    // files.
    g_dir = base / ("orvik-address-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    QApplication app(argc, argv);
    int result = 0;
    {
        // The block ends the office before its work folder, which lies under g_dir, is removed.
        OfficeSettings settings;
        settings.workFolder = g_dir / "office";
        OfficeService office(settings);
        g_office = &office;
        if (!office.Start()) {
            std::fprintf(stderr, "the office did not start: %s\n", office.LastError().c_str());
            result = 1;
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        g_office = nullptr;
    }
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return result;
}
