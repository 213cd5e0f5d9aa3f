// Label sheets and waybills filled from the sample templates and printed into one PDF, each set timed
// against the office's bare print of the same template in the same run: the unfilled workbook opened
// from its bytes, page 1 exported to PDF, closed. The ratio says what the fill costs on top of the
// print it cannot avoid.
//
// One office is started and warmed up before anything is timed. Files go to $ORVIK_BENCH_DIR, or a
// temporary folder under /tmp.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ExcelAutomation.h"
#include "common/OfficeService.h"
#include "common/PrintTarget.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/LabelSheetLayout.h"
#include "printing/PrintTemplate.h"
#include "printing/PrintValues.h"
#include "printing/ShipmentFill.h"
#include "printing/barcode/Code128Picture.h"
#include "printing/barcode/ScaledPicture.h"
#include "storage/RecordText.h"

namespace {

using namespace orvik;
using Clock = std::chrono::steady_clock;

// Set by main for the lifetime of its local office and used unchecked by BarePrintMs(), Rig,
// WarmUp() and the benchmarks.
OfficeService* g_office = nullptr;
std::filesystem::path g_dir;

// One bare print is short and varies from run to run, so the baseline is a mean. The label and
// waybill counts below are also the divisors of the per-item counters.
constexpr int kBarePrints = 10;
constexpr int kLabels = 200;
constexpr int kWaybills = 50;
constexpr int kGoodsLines = 6;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Source literals are UTF-8 while the record fields take GBK, so each text is converted before it
// is stored. N is deduced from the field, which makes this work for char arrays only and not for
// pointers.
template <std::size_t N>
void Set(char (&field)[N], const std::string& utf8) {
    SetFieldText(field, CodePage::Utf8ToGbk(utf8));
}

// A full shipment: every source of a barcode present, six goods lines.
ShipmentToPrint Shipment(int id) {
    // The id drives the numbers, address, weight and pay way, so shipments differ yet stay the
    // same from run to run. Id 7 gives number EC202612100007, pay way 1 and weight 2.5.
    ShipmentToPrint s;
    ShipmentRecord& r = s.record;
    char number[32];
    std::snprintf(number, sizeof number, "EC2026121%05d", id);
    r.iid = id;
    r.ddate = {2026, 12, 15};
    r.nitemtype = 1;
    r.npayway = id % 3;
    r.iitem = 1;
    r.iquantity = 2;
    r.fweight = 2.5 + id % 7;
    r.famount = 66;
    Set(r.cnum, number);
    Set(r.cno, "ZD" + std::to_string(998800 + id));
    Set(r.crno, "RF" + std::to_string(4400 + id));
    Set(r.ccno, "BG" + std::to_string(7700 + id));
    Set(r.cdes, "纽约");
    Set(r.caddrfrom, "杭州");
    Set(r.csname, "王小明");
    Set(r.csunit, "杭州小明贸易有限公司");
    Set(r.csaddr, "杭州市文一西路 88 号");
    Set(r.csphone, "0571-88886666");
    Set(r.cspost, "310012");
    Set(r.crname, "John Smith");
    Set(r.crunit, "Smith Trading LLC");
    Set(r.craddr, "12 Main St, Apt " + std::to_string(id) + ", New York");
    Set(r.crphone, "2125550100");
    Set(r.crpost, "10001");
    Set(r.crcity, "New York");
    Set(r.crcountry, "USA");
    Set(r.cgoods, "书籍");
    Set(r.cmemo, "轻放");
    Set(r.czefkind, "国际快递");
    for (int k = 1; k <= kGoodsLines; ++k) {
        GoodsRecord g{};
        g.ownerId = id;
        Set(g.cgoods, "货物" + std::to_string(k));
        g.iquantity = k;
        g.fprice = 10.5 * k;
        s.goods.push_back(g);
    }
    return s;
}

// The office's own print of the unfilled template, page 1 to PDF; the mean of kBarePrints, in ms.
double BarePrintMs(const CPrintTemplate& t, const std::string& name) {
    RecordingPrompt prompt;
    const std::vector<std::uint8_t>& book = t.Workbook();
    // The clock covers the whole cycle, including construction and destruction of the automation
    // object. The step benchmark starts its clock after construction, so its steps add up to
    // slightly less than this figure.
    auto start = Clock::now();
    for (int i = 0; i < kBarePrints; ++i) {
        CExcelAutomation xl(*g_office, prompt);
        // Each round writes the same .xls name again, so the replace question is switched off.
        xl.SetAskReplace(false);
        if (!xl.OpenFromBytes(u"BILL", g_dir / (name + ".xls"), book.data(), book.size(), false) ||
            !xl.ExportPdf(1, 1, g_dir / (name + ".pdf")))
            return -1;
        xl.Close();
    }
    return Ms(Clock::now() - start) / kBarePrints;
}

// Program folder and fill services shared by the benchmarks. The services hold a pointer to the
// prompt inside the same object, so a copied Rig would still point at the prompt of the first. The
// print callback is left unset here; a benchmark that fills templates installs one for each run.
struct Rig {
    Rig() {
        // The default initializer of home has already run when this body starts, and it reads
        // g_dir, so a Rig can be built only after main has set that path.
        std::filesystem::create_directories(home / "DATA_MODEL");
        // Each Rig uses the same home folder, so a later benchmark finds the samples already
        // there; without overwrite_existing the copy would throw.
        for (const auto& entry : std::filesystem::directory_iterator(ORVIK_TEMPLATE_SAMPLES))
            if (entry.path().extension() == ".txt" || entry.path().extension() == ".xls")
                std::filesystem::copy_file(entry.path(), home / "DATA_MODEL" / entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        services.office = g_office;
        services.prompt = &prompt;
        services.programFolder = home;
        services.account = u"demo";
    }
    std::filesystem::path home = g_dir / "home";
    RecordingPrompt prompt;
    FillServices services;
};

// 200 shipments on the 2 x 5 label sheet, sheet by sheet as the list page prints them.
void BM_LabelSheets(benchmark::State& state) {
    Rig rig;
    auto labels = LoadPrintTemplate(rig.home, TemplateKind::Label, u"A4十签");
    auto layout = std::make_shared<CLabelSheetLayout>();
    if (!labels || !layout->BindTemplate(labels)) {
        state.SkipWithError("label template A4十签 not loaded");
        return;
    }
    // Keyed by id because the queue hands back ids. The sheet entries below hold pointers into
    // this map, which stay valid since nothing is inserted or erased while sheets are filled.
    std::map<int, ShipmentToPrint> shipments;
    std::vector<int> ids;
    for (int id = 1; id <= kLabels; ++id) {
        shipments.emplace(id, Shipment(id));
        ids.push_back(id);
    }
    int column = 0;
    int row = 0;
    // Only the yes or no matters here: whether the template has this field decides how the queue
    // is built. The column and row are just required outputs.
    const bool pieces = labels->FindField(CodePage::Utf8ToGbk("分单序"), column, row);
    // These live outside the loop because the counters are set after it. They are assigned and not
    // summed, so with more than one iteration the last would win.
    double bare = 0;
    double fill = 0;
    double join = 0;
    int sheets = 0;
    for (auto _ : state) {
        // Taken inside the iteration so that both sides of the ratio come from the same moment of
        // the same office. The time the library reports therefore includes these prints; the
        // counters hold the separated figures.
        bare = BarePrintMs(*labels, "bare-label");
        CPrintRun run(*g_office, {"", true}, rig.home / "DATA_TEMP");
        // The callback captures this iteration's run by reference and is replaced at the start of
        // the next one, so no fill may use it once the run has gone out of scope.
        rig.services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
        CLabelQueue queue(ids, layout->LabelsPerSheet(), pieces);
        sheets = 0;
        auto start = Clock::now();
        while (!queue.Empty()) {
            std::vector<LabelToPrint> sheet;
            // The lambda gives the queue each shipment's iitem, which Shipment() sets to 1. With
            // one label per shipment and ten labels to a sheet, 200 shipments make 20 sheets.
            for (const LabelSlot& slot : queue.NextSheet([&](int id) { return shipments.at(id).record.iitem; }))
                sheet.push_back({&shipments.at(slot.record), slot});
            if (!FillLabelSheet(sheet, layout, rig.services, 1)) {
                state.SkipWithError("a label sheet failed");
                return;
            }
            ++sheets;
        }
        // Stamped before Finish() so that joining the printed pieces into one PDF is reported
        // apart from the filling.
        auto filled = Clock::now();
        if (!run.Finish()) {
            state.SkipWithError("the run's PDF was not joined");
            return;
        }
        fill = Ms(filled - start);
        join = Ms(Clock::now() - filled);
        // Removed after both times are taken, so the cleanup counts in neither. On the early
        // returns the folder stays until main deletes g_dir.
        std::filesystem::remove_all(run.Folder());
    }
    state.counters["bare_print_ms"] = bare;
    state.counters["sheets"] = sheets;
    state.counters["per_sheet_ms"] = fill / sheets;
    state.counters["per_label_ms"] = fill / kLabels;
    state.counters["join_ms"] = join;
    // Cost of one label as a share of one bare page: with a bare print of 100 ms, a fill of 4,000
    // ms is 20 ms a label and gives 0.2. A label can come out below 1 because several share a
    // printed sheet.
    state.counters["label_over_bare"] = fill / kLabels / bare;
    state.counters["label_with_join_over_bare"] = (fill + join) / kLabels / bare;
}
// A single iteration already averages over 200 labels, and repeating it would only overwrite the
// counters.
BENCHMARK(BM_LabelSheets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 50 waybills of six goods lines each on the default waybill.
void BM_Waybills(benchmark::State& state) {
    Rig rig;
    auto waybill = LoadPrintTemplate(rig.home, TemplateKind::Waybill, u"默认面单");
    if (!waybill) {
        state.SkipWithError("waybill template 默认面单 not loaded");
        return;
    }
    // Built before the loop, so making up the records is not part of any measured time.
    std::vector<ShipmentToPrint> shipments;
    for (int id = 1; id <= kWaybills; ++id)
        shipments.push_back(Shipment(id));
    double bare = 0;
    double fill = 0;
    double join = 0;
    for (auto _ : state) {
        bare = BarePrintMs(*waybill, "bare-waybill");
        CPrintRun run(*g_office, {"", true}, rig.home / "DATA_TEMP");
        rig.services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
        auto start = Clock::now();
        // Unlike the labels, each shipment is a fill of its own, so the ratio below compares one
        // filled waybill with one bare print directly.
        for (const ShipmentToPrint& s : shipments)
            if (!FillWaybill(s, waybill, rig.services, 1)) {
                state.SkipWithError("a waybill failed");
                return;
            }
        auto filled = Clock::now();
        if (!run.Finish()) {
            state.SkipWithError("the run's PDF was not joined");
            return;
        }
        fill = Ms(filled - start);
        // Covers Finish() alone, since filled was stamped just before it.
        join = Ms(Clock::now() - filled);
        std::filesystem::remove_all(run.Folder());
    }
    state.counters["bare_print_ms"] = bare;
    state.counters["per_waybill_ms"] = fill / kWaybills;
    state.counters["join_ms"] = join;
    state.counters["waybill_over_bare"] = fill / kWaybills / bare;
    state.counters["waybill_with_join_over_bare"] = (fill + join) / kWaybills / bare;
}
BENCHMARK(BM_Waybills)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Where a waybill's time goes: the steps of a fill one by one on the default waybill's workbook, 20 jobs.
// Argument 0: open, export, close only; 3: with 60 cell texts one call each and two barcode pictures;
// 4: the same 60 texts as one block (SetRange), no pictures.
void BM_WaybillSteps(benchmark::State& state) {
    Rig rig;
    auto waybill = LoadPrintTemplate(rig.home, TemplateKind::Waybill, u"默认面单");
    if (!waybill) {
        state.SkipWithError("waybill template 默认面单 not loaded");
        return;
    }
    // A reference into the template, not a copy; waybill keeps the bytes alive for all jobs.
    const std::vector<std::uint8_t>& book = waybill->Workbook();
    std::filesystem::path picture = g_dir / "code.bmp";
    {
        // A Code 128 picture as the fill saves it: 1 bit, enlarged.
        CCode128Picture code;
        code.Encode("EC202612150001", 50, 300, false, 0, nullptr, 0);
        SaveScaledMonoBmp(code.Image(), static_cast<std::size_t>(code.FileSize()), kPrintedPixelsPerModule, picture);
    }
    constexpr int kJobs = 20;
    // Sums over all jobs of the run. They are divided by kJobs alone further down, which is right
    // only while the benchmark is registered with one iteration.
    Clock::duration open{}, cells{}, pictures{}, blocks{}, print{}, close{};
    for (auto _ : state) {
        for (int job = 0; job < kJobs; ++job) {
            CExcelAutomation xl(*g_office, rig.prompt);
            xl.SetAskReplace(false);
            auto t0 = Clock::now();
            bool ok = xl.OpenFromBytes(u"BILL", g_dir / "steps.xls", book.data(), book.size(), false);
            auto t1 = Clock::now();
            // The argument is a set of bits: 1 writes single cells, 2 adds pictures, 4 writes the
            // block. So 3 is cells plus pictures, and 0 leaves only open, export and close.
            const int mode = static_cast<int>(state.range(0));
            // Rows 2 to 16 of columns 1, 4, 7 and 10: i = 47 goes to row 4, column 10, with the
            // letter V.
            for (int i = 0; i < 60 && (mode & 1); ++i)
                ok = xl.SetCellText(2 + i % 15, 1 + i / 15 * 3, u"收件人 " + std::u16string(1, u'A' + i % 26)) && ok;
            auto t2 = Clock::now();
            if (mode & 2)
                ok = xl.AddPictureAt(picture, 1, 7, 200, -1) && xl.AddPictureAt(picture, 16, 9, 170, -1) && ok;
            // Separates the picture step from the block step. A step that the mode leaves out
            // still has its two stamps, so its counter shows nearly zero.
            auto t3b = Clock::now();
            if (mode & 4) {
                std::vector<std::vector<CellValue>> block(15, std::vector<CellValue>(4));
                // The same texts in the same order, but packed into 15 rows of 4 adjacent columns:
                // i = 47 becomes block[2][3]. Building the vectors counts as part of the block
                // time.
                for (int i = 0; i < 60; ++i)
                    block[i % 15][i / 15] = CellValue{u"收件人 " + std::u16string(1, u'A' + i % 26)};
                ok = xl.SetRange(2, 1, block) && ok;
            }
            auto t3 = Clock::now();
            ok = xl.ExportPdf(1, 1, g_dir / "steps.pdf") && ok;
            auto t4 = Clock::now();
            // Closed and stamped before ok is looked at, so a failed job is closed too and adds
            // nothing to the sums.
            xl.Close();
            auto t5 = Clock::now();
            if (!ok) {
                state.SkipWithError("a step failed");
                return;
            }
            open += t1 - t0;
            cells += t2 - t1;
            pictures += t3b - t2;
            blocks += t3 - t3b;
            print += t4 - t3;
            close += t5 - t4;
        }
    }
    state.counters["open_ms"] = Ms(open) / kJobs;
    // Per single cell, and the picture counter below is per picture, while the block counter is
    // for all 60 texts. To compare the two ways of writing, multiply this one by 60.
    state.counters["cell_ms"] = Ms(cells) / kJobs / 60;
    state.counters["picture_ms"] = Ms(pictures) / kJobs / 2;
    state.counters["block_of_60_ms"] = Ms(blocks) / kJobs;
    state.counters["export_ms"] = Ms(print) / kJobs;
    state.counters["close_ms"] = Ms(close) / kJobs;
}
BENCHMARK(BM_WaybillSteps)->Arg(0)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first jobs of a new office load its filters and fonts; none of that is timed.
bool WarmUp() {
    // A folder apart from the one Rig uses, so nothing the warm-up writes here is seen by the
    // benchmarks.
    std::filesystem::path home = g_dir / "warm";
    std::filesystem::create_directories(home / "DATA_MODEL");
    // Each template is a pair of files under one name, .txt and .xls, and both are copied.
    for (const char* name : {"LBL_A4十签", "TAB_默认面单"})
        for (const char* ext : {".txt", ".xls"})
            std::filesystem::copy_file(std::filesystem::path(ORVIK_TEMPLATE_SAMPLES) / (std::string(name) + ext),
                                       home / "DATA_MODEL" / (std::string(name) + ext),
                                       std::filesystem::copy_options::overwrite_existing);
    auto labels = LoadPrintTemplate(home, TemplateKind::Label, u"A4十签");
    auto waybill = LoadPrintTemplate(home, TemplateKind::Waybill, u"默认面单");
    if (!labels || !waybill)
        return false;
    // Both templates are printed in each round. A negative time means the print failed, and the
    // warm-up gives up at once.
    for (int i = 0; i < 3; ++i)
        if (BarePrintMs(*labels, "warm") < 0 || BarePrintMs(*waybill, "warm") < 0)
            return false;
    RecordingPrompt prompt;
    FillServices services;
    services.office = g_office;
    services.prompt = &prompt;
    services.programFolder = home;
    // The bare prints do not touch the fill and join code, so one waybill and one label also go
    // through a complete run.
    CPrintRun run(*g_office, {"", true}, home / "DATA_TEMP");
    services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
    ShipmentToPrint s = Shipment(0);
    auto layout = std::make_shared<CLabelSheetLayout>();
    layout->BindTemplate(labels);
    // Evaluated left to right: the run is finished only when both fills succeeded, and any failure
    // makes main stop with an error.
    return FillWaybill(s, waybill, services, 1) && FillLabelSheet({{&s, {0, 0, 1}}}, layout, services, 1) &&
           run.Finish();
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("ORVIK_NO_VIEWER", "1", 1);
    const char* env = std::getenv("ORVIK_BENCH_DIR");
    std::filesystem::path base = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
    // Set before anything else uses the folder: the office work folder, the warm-up and each Rig
    // are built from this path.
    g_dir = base / ("orvik-print-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    int result = 0;
    {
        OfficeSettings settings;
        settings.workFolder = g_dir / "office";
        settings.openDocument = [](const std::filesystem::path&) { return true; };
        OfficeService office(settings);
        g_office = &office;
        if (!office.Start()) {
            std::fprintf(stderr, "the office did not start: %s\n", office.LastError().c_str());
            // The exit code reports a failed start or warm-up. A benchmark that stops with an
            // error shows it in its own output and leaves this at 0.
            result = 1;
        } else if (!WarmUp()) {
            std::fprintf(stderr, "the warm-up print failed\n");
            result = 1;
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        // Cleared while the office still exists, so the pointer is not left dangling when the
        // block ends.
        g_office = nullptr;
    }
    std::error_code ec;
    // The office has been destroyed by now, so its work folder can go with the rest.
    std::filesystem::remove_all(g_dir, ec);
    return result;
}
