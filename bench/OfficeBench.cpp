// Speed of the office jobs once the office runs: a small print job (template copied, 30 cells, two
// pictures, printed to a PDF file), and the report list's sort of 10,000 rows of 20 columns and their
// export to .xls with block writes.
//
// Files go to $ORVIK_BENCH_DIR, or a temporary folder under /tmp. Widgets run offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/ExcelAutomation.h"
#include "common/OfficeService.h"
#include "common/ui/ReportList.h"
#include "platform/Prompt.h"

namespace {

using namespace orvik;

// Points at the office on main's stack while that office runs. The benchmarks dereference it
// without a check, so they can run only between Start() and the reset to null in main.
OfficeService* g_office = nullptr;
std::filesystem::path g_dir;

void WriteBmp(const std::filesystem::path& file, int width, int height) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16,
    // while a width of 300 needs exactly 900.
    int rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> data(54 + static_cast<size_t>(rowBytes * height), 0x80);
    auto put32 = [&](size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // The 0x80 fill that makes the pixels grey also covered the 54 header bytes; they go back to
    // zero so that header fields not set below read as 0.
    std::fill(data.begin(), data.begin() + 54, 0);
    data[0] = 'B';
    data[1] = 'M';
    put32(2, static_cast<unsigned>(data.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(width));
    put32(22, static_cast<unsigned>(height));
    data[26] = 1;
    data[28] = 24;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

void BM_WarmPrintJob(benchmark::State& state) {
    RecordingPrompt prompt;
    auto templ = g_dir / "template.xls";
    auto code = g_dir / "code128.bmp";
    auto qr = g_dir / "qr.bmp";
    WriteBmp(code, 300, 60);
    WriteBmp(qr, 120, 120);
    {
        CExcelAutomation xl(*g_office, prompt);
        xl.OpenFromTemplate(u"LABEL", templ, {}, false);
        xl.SetCellText(1, 1, u"运单");
        xl.SaveAndClose();
    }
    auto job = g_dir / "job.xls";
    for (auto _ : state) {
        CExcelAutomation xl(*g_office, prompt);
        xl.SetAskReplace(false);
        bool ok = xl.OpenFromTemplate({}, job, templ, false) || (prompt.Clear(), false);
        prompt.Clear();
        // Thirty texts fill rows 2 to 16 of columns 1 and 4: i = 17 lands in row 4, column 4. The
        // call stands before "&& ok", so an earlier failure is remembered but does not shorten the
        // loop.
        for (int i = 0; i < 30; ++i)
            ok = xl.SetCellText(2 + i % 15, 1 + i / 15 * 3, u"收件人 " + std::u16string(1, u'A' + i % 26)) && ok;
        ok = xl.AddPictureAt(code, 18, 1, -1, -1) && xl.AddPictureAt(qr, 18, 5, 60, 60) && ok;
        ok = xl.PrintOut(1, 1, 1, true) && ok;
        // Closed before ok is checked, so the break below does not skip the close.
        xl.Close();
        if (!ok) {
            state.SkipWithError("print job failed");
            break;
        }
        // The next job replaces the file without a question.
        std::filesystem::remove(job);
    }
}
BENCHMARK(BM_WarmPrintJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30)->Repetitions(3);

void FillList(CReportList& list, int rows) {
    for (int c = 0; c < 20; ++c)
        list.InsertColumn(c, QString("列%1").arg(c), c % 4 == 1 ? Qt::AlignRight : Qt::AlignLeft, 80);
    // The multipliers scatter the values, so rows do not arrive sorted: column 0 holds 104729 for
    // row 1 but 47287 for row 10. The products are plain int; row 9,999 gives 1,047,185,271, and
    // from row 20,506 on they would no longer fit.
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < 20; ++c)
            cells << (c % 4 == 1 ? QString::number((r * 7919 + c) % 100000 / 10.0)
                                 : QString("EC%1-收件人%2").arg((r * 104729 + c) % 1000003).arg(c));
        list.AddRow(cells);
    }
}

void BM_SortRows(benchmark::State& state) {
    CReportList list;
    FillList(list, static_cast<int>(state.range(0)));
    int column = 0;
    // The list is filled once, outside the timing, and not reset, so each sort starts from what
    // the previous one left. Of the four columns in the cycle only column 1 is numeric, so the
    // mean weighs three text sorts to one numeric sort.
    for (auto _ : state) {
        list.SortByColumn(column, true);  // text and numeric columns in turn
        column = (column + 1) % 4;
    }
}
BENCHMARK(BM_SortRows)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_ExportXls(benchmark::State& state) {
    RecordingPrompt prompt;
    // Declared after prompt, so the list is destroyed first and the prompt pointer it is given
    // below does not outlive its target.
    CReportList list;
    FillList(list, static_cast<int>(state.range(0)));
    list.SetExportServices(g_office, &prompt);
    auto file = g_dir / "export.xls";
    for (auto _ : state) {
        std::filesystem::remove(file);
        if (!list.ExportSpreadsheet(file, "清单", "2024-05-06")) {
            state.SkipWithError("export failed");
            break;
        }
    }
}
BENCHMARK(BM_ExportXls)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* env = std::getenv("ORVIK_BENCH_DIR");
    // An empty variable counts as unset. The process id in the folder name keeps runs that overlap
    // in time out of each other's files.
    std::filesystem::path base = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
    g_dir = base / ("orvik-office-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    // Qt picks its platform plugin when the application object is built, so the offscreen setting
    // has to be in the environment before this line.
    QApplication app(argc, argv);
    int result = 0;
    {
        OfficeSettings settings;
        settings.workFolder = g_dir / "office";
        settings.openDocument = [](const std::filesystem::path&) { return true; };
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
    // Runs after the inner block has destroyed the office, whose work folder lies inside g_dir.
    // With the error code, a failed removal neither throws nor changes the result.
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return result;
}
