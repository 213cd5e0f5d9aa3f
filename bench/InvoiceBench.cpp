// Proforma invoices of 40 goods lines filled from the sample invoice templates, printed into a PDF run
// and saved as workbooks, each set timed against the office's bare work on the same unfilled template
// in the same run: open from its bytes, page 1 exported to PDF (or the workbook saved), closed. The
// ratio says what the fill costs on top of the office work it cannot avoid.
//
// One office is started and warmed up before anything is timed. Files go to $ORVIK_BENCH_DIR, or a
// temporary folder under /tmp.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ExcelAutomation.h"
#include "common/OfficeService.h"
#include "common/PrintTarget.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/FillParts.h"
#include "printing/InvoiceFill.h"
#include "printing/InvoiceLayout.h"
#include "printing/InvoiceValues.h"
#include "printing/PrintTemplate.h"
#include "printing/PrintValues.h"
#include "printing/PrintVocabulary.h"
#include "storage/RecordText.h"

namespace {

using namespace orvik;
using Clock = std::chrono::steady_clock;

// Fills invoices made up in memory through the product's own fill and sets the time against plain
// office jobs. main starts the office and WarmUp exercises it; only then do the cases run, each
// with a Rig that lays out a program folder and the services the fill needs. The print case hands
// pages to a print run and joins them, the save case checks the written workbooks, and the step
// case replays the fill's office calls from values gathered by Work, so each can be clocked alone.
// All share the office pointer and the scratch folder here.
OfficeService* g_office = nullptr;
std::filesystem::path g_dir;

constexpr int kBareJobs = 10;
constexpr int kInvoices = 20;
constexpr int kSteps = 20;
constexpr int kGoodsLines = 40;
// A fixed date for the header, so the texts written do not change from day to day.
constexpr RecordDate kToday{2026, 12, 16};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes UTF-8 and stores GBK; N comes from the array itself, so the whole field must be passed,
// not a pointer into it.
template <std::size_t N>
void Set(char (&field)[N], const std::string& utf8) {
    SetFieldText(field, CodePage::Utf8ToGbk(utf8));
}

// The two sample templates: the default one (goods lines, one barcode anchor) and the one with a row
// per piece (four barcode anchors, of which this shipment fills two).
struct Sample {
    const char16_t* name;
    // Goes into the scratch file names, where it keeps the two templates' files apart.
    const char* tag;
};
constexpr Sample kDefault{u"默认形式发票", "default"};
constexpr Sample kPieces{u"多件形式发票", "pieces"};

// A shipment with every header value the samples place, a waybill and a transfer number (the two
// barcodes), 40 goods lines and, for the piece template, 40 pieces.
ShipmentToPrint Shipment(int id) {
    // The id alone decides the content, so repeated runs fill identical invoices. crno and ccno
    // are not set below, so Work finds no number for two of the four anchors.
    ShipmentToPrint s;
    ShipmentRecord& r = s.record;
    char number[32];
    // Id 1 gives EC202612100001. The saved workbook's path is derived from this number, so ids
    // must differ within a batch.
    std::snprintf(number, sizeof number, "EC2026121%05d", id);
    r.iid = id;
    r.ddate = {2026, 12, 15};
    r.nitemtype = 1;
    r.iitem = kGoodsLines;
    r.iquantity = 1;
    r.fweight = 32.5;
    r.fweighed = 32.4;
    r.idvalue = 480000;
    r.ireserve = 7;
    Set(r.cnum, number);
    Set(r.cno, "ZD" + std::to_string(998800 + id));
    Set(r.czefkind, "国际快递");
    Set(r.cmoney, "USD");
    Set(r.corigin, "CN");
    Set(r.clwh, "60*40*40");
    Set(r.csname, "王小明");
    Set(r.csunit, "杭州小明贸易有限公司");
    Set(r.csaddr, "杭州市文一西路 88 号");
    Set(r.cscity, "杭州");
    Set(r.csprovince, "浙江");
    Set(r.cscountry, "中国");
    Set(r.csphone, "0571-88886666");
    Set(r.cspost, "310012");
    Set(r.crname, "John Smith");
    Set(r.crunit, "Smith Trading LLC");
    Set(r.craddr, "12 Main St, Apt " + std::to_string(id) + ", New York");
    Set(r.crcity, "New York");
    Set(r.crprovince, "NY");
    Set(r.crcountry, "USA");
    Set(r.crphone, "2125550100");
    Set(r.crpost, "10001");
    Set(r.cgoods, "Books");
    Set(r.cmark, "FRAGILE");
    Set(r.cpack, "Carton");
    Set(r.ctransnote, "Sale");
    Set(r.creserve, "R-" + std::to_string(id));
    Set(r.cby1, "by1");
    Set(r.cby2, "by2");
    Set(r.cby3, "by3");
    Set(r.cby4, "by4");
    Set(r.cby5, "by5");
    for (int k = 1; k <= kGoodsLines; ++k) {
        GoodsRecord g{};
        g.id = k;
        g.ownerId = id;
        Set(g.cgoods, "Cotton shirt model " + std::to_string(k));
        g.iquantity = 1 + k % 5;
        g.fprice = 2.5 * k;
        g.fgcustom = 0.5;
        g.fgcrate = 0.05;
        s.goods.push_back(g);

        PieceRecord p{};
        p.id = k;
        p.ownerId = id;
        p.ilong = 30;
        p.iwidth = 20;
        p.iheight = 10 + k % 7;
        p.iweight = 800 + 10 * k;
        p.iquantity = 1 + k % 5;
        // The piece's price is the goods line's times a hundred, in whole numbers: k = 4 has 10.0
        // there and 1000 here.
        p.iprice = 250 * k;
        p.fgcustom = 0.5;
        p.fgcrate = 0.05;
        // The piece dialog's layout: description, then reference, inner and transfer numbers at 64, 96, 128.
        SetFieldText(p.cgoods, "Cotton shirt model " + std::to_string(k));
        // Each number has a slot of 32 bytes including its terminator, and the longest
        // description, 21 characters, ends well before 64. For id 1 and k = 1 the slots hold
        // RF00001, EC202612100001-01 and ZD998801.
        std::snprintf(p.cgoods + 64, 32, "RF%05d", k);
        std::snprintf(p.cgoods + 96, 32, "%s-%02d", number, k);
        std::snprintf(p.cgoods + 128, 32, "ZD%06d", 998800 + k);
        s.pieces.push_back(p);
    }
    return s;
}

struct Rig {
    Rig() {
        // The home folder is the same for every Rig, so the samples may be there from an earlier
        // one and are overwritten.
        std::filesystem::create_directories(home / "DATA_MODEL");
        for (const auto& entry : std::filesystem::directory_iterator(ORVIK_TEMPLATE_SAMPLES))
            if (entry.path().extension() == ".txt" || entry.path().extension() == ".xls")
                std::filesystem::copy_file(entry.path(), home / "DATA_MODEL" / entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        services.office = g_office;
        // Points into this object, so a Rig must stay where it was built and must not be copied.
        services.prompt = &prompt;
        services.programFolder = home;
        services.account = u"demo";
    }
    std::shared_ptr<const CInvoiceLayout> Layout(const Sample& sample) const {
        auto layout = std::make_shared<CInvoiceLayout>();
        // A template that cannot be bound gives a null layout, which each caller tests before use.
        if (!layout->BindInvoiceLayout(LoadPrintTemplate(home, TemplateKind::Invoice, sample.name)))
            return nullptr;
        return layout;
    }
    std::filesystem::path home = g_dir / "home";
    RecordingPrompt prompt;
    FillServices services;
};

// The office's own print of the unfilled workbook, page 1 to PDF; the mean of kBareJobs, in ms.
double BarePrintMs(const CPrintTemplate& t, const std::string& name) {
    RecordingPrompt prompt;
    const std::vector<std::uint8_t>& book = t.Workbook();
    // The clock runs over the opening, export and closing of all ten jobs; the division gives one
    // job's share. A failed step returns -1 instead of a time.
    auto start = Clock::now();
    for (int i = 0; i < kBareJobs; ++i) {
        CExcelAutomation xl(*g_office, prompt);
        // Each job writes the same file name, so a question about replacing it must not come up.
        xl.SetAskReplace(false);
        if (!xl.OpenFromBytes(u"Invoice", g_dir / (name + ".xls"), book.data(), book.size(), false) ||
            !xl.ExportPdf(1, 1, g_dir / (name + ".pdf")))
            return -1;
        xl.Close();
    }
    return Ms(Clock::now() - start) / kBareJobs;
}

// The office's own print of a filled invoice as saved (every page, to PDF): what a fill that prints
// cannot do with less; the mean of kBareJobs, in ms.
double FilledBarePrintMs(const std::filesystem::path& saved, const std::string& name) {
    RecordingPrompt prompt;
    auto start = Clock::now();
    for (int i = 0; i < kBareJobs; ++i) {
        CExcelAutomation xl(*g_office, prompt);
        if (!xl.OpenExisting(saved) || !xl.ExportPdf(0, 0, g_dir / (name + ".pdf")))
            return -1;
        xl.Close();
    }
    return Ms(Clock::now() - start) / kBareJobs;
}

// The office's own save of the unfilled workbook; the mean of kBareJobs, in ms.
double BareSaveMs(const CPrintTemplate& t, const std::string& name) {
    RecordingPrompt prompt;
    const std::vector<std::uint8_t>& book = t.Workbook();
    auto start = Clock::now();
    for (int i = 0; i < kBareJobs; ++i) {
        CExcelAutomation xl(*g_office, prompt);
        xl.SetAskReplace(false);
        if (!xl.OpenFromBytes(u"Invoice", g_dir / (name + ".xls"), book.data(), book.size(), false) ||
            !xl.SaveAndClose())
            return -1;
    }
    return Ms(Clock::now() - start) / kBareJobs;
}

// The office work of one invoice as the fill does it, gathered beforehand so that the steps can be
// timed one by one: the header cells and their values, the whole batch of writes once the captions
// are known, and the barcodes the template anchors.
struct InvoiceWork {
    // Parallel to appendValues: the entries at one index belong together. The text these cells
    // already hold is read first and kept in front of the value, while goodsWrites replaces whole
    // cells.
    std::vector<std::pair<int, int>> appendCells;
    std::vector<std::u16string> appendValues;
    std::vector<CellText> goodsWrites;
    struct Barcode {
        std::string text; // GBK
        BarcodeSize size;
        int row = 0;
        int column = 0;
    };
    std::vector<Barcode> barcodes;
    bool noText = false;
};

InvoiceWork Work(const ShipmentToPrint& shipment, const CInvoiceLayout& layout) {
    InvoiceWork work;
    const CPrintTemplate& t = *layout.Template();
    const ShipmentRecord& s = shipment.record;
    // Drops an empty value or a field the template does not place, so no caption is read for a
    // cell that would stay as it is.
    auto append = [&](int field, const std::u16string& value) {
        int row = 0;
        int column = 0;
        if (value.empty() || !layout.FieldCell(field, row, column))
            return;
        work.appendCells.emplace_back(row, column);
        work.appendValues.push_back(value);
    };
    const auto header = InvoiceHeaderValues(s, kToday);
    for (int field = 0; field < kInvoiceFieldCount; ++field)
        append(field, header[static_cast<std::size_t>(field)]);
    const InvoiceGoodsTable goods =
        InvoiceGoods(s, shipment.goods, shipment.pieces, layout.GoodsFromPieces(), layout.Language(), nullptr);
    // Totals are worked out from the finished goods table, so they come after it.
    for (const InvoiceTotal& total : InvoiceTotals(s, goods))
        append(total.field, total.text);

    int firstRow = 0;
    int column = 0;
    layout.FieldCell(kInvoiceDescriptionField, firstRow, column);
    std::array<int, kInvoiceGoodsFields.size()> columns{};
    for (std::size_t c = 0; c < columns.size(); ++c) {
        int row = 0;
        // Zero marks a goods field without a place in this template; the loop below writes columns
        // from 1 up.
        if (!layout.FieldCell(kInvoiceGoodsFields[c], row, columns[c]))
            columns[c] = 0;
    }
    int row = firstRow;
    for (const InvoiceGoodsRow& line : goods.rows) {
        // Advanced before the writes, so the lines start below the description field's cell: with
        // that cell in row 12, 40 lines take rows 13 to 52. Empty texts are skipped but the line
        // keeps its row.
        ++row;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c] >= 1 && !line[c].empty())
                work.goodsWrites.push_back({row, columns[c], line[c]});
    }

    struct Anchor {
        // The field that marks the barcode's cell; stem is the prefix of its size options, as in
        // stem plus 宽 for the width.
        const char* anchor;
        const char* stem;
        std::string_view number; // GBK
    };
    const Anchor anchors[] = {{"内单条码位图", "内单条码", FieldText(s.cnum)},
                              {"转单条码位图", "转单条码", FieldText(s.cno)},
                              {"参考条码位图", "参考条码", FieldText(s.crno)},
                              {"报关条码位图", "报关条码", FieldText(s.ccno)}};
    for (const Anchor& a : anchors) {
        InvoiceWork::Barcode b;
        b.text = std::string(a.number);
        // FindField returns the column before the row, the reverse of FieldCell. A missing number,
        // a missing anchor or a position below 1 leaves the barcode out.
        if (b.text.empty() || !t.FindField(CodePage::Utf8ToGbk(a.anchor), b.column, b.row) || b.row < 1 ||
            b.column < 1)
            continue;
        b.size = ReadBarcodeSize(t, a.stem, 1);
        const int width = t.GetIntOption(CodePage::Utf8ToGbk(std::string(a.stem) + "宽"));
        // Replaces the width in the size read above, so it has to follow that call: 49 or less
        // becomes 150, while 50 and above are kept.
        b.size.pixelWidth = width < 50 ? 150 : width;
        work.barcodes.push_back(std::move(b));
    }
    work.noText = t.GetIntOption(CodePage::Utf8ToGbk("条码不要字符")) == 1;
    return work;
}

// Fails the benchmark with the prompt's last text (or `what`).
void Fail(benchmark::State& state, const RecordingPrompt& prompt, const std::string& what) {
    const std::u16string last = prompt.LastText();
    state.SkipWithError((what + (last.empty() ? "" : ": " + CodePage::Utf16ToUtf8(last))).c_str());
}

void Describe(benchmark::State& state, const ShipmentToPrint& s, const CInvoiceLayout& layout) {
    const InvoiceWork work = Work(s, layout);
    state.counters["cells"] = static_cast<double>(work.appendCells.size() + work.goodsWrites.size());
    state.counters["barcodes"] = static_cast<double>(work.barcodes.size());
}

// 20 invoices printed into one PDF run.
void BM_InvoicePrint(benchmark::State& state, Sample sample) {
    Rig rig;
    auto layout = rig.Layout(sample);
    if (!layout) {
        state.SkipWithError("invoice template not loaded");
        return;
    }
    std::vector<ShipmentToPrint> shipments;
    for (int id = 1; id <= kInvoices; ++id)
        shipments.push_back(Shipment(id));
    InvoiceFillOptions options;
    options.today = kToday;
    // The loop assigns these figures instead of adding them up, so they describe the last pass;
    // the case is registered with a single one.
    double bare = 0;
    double filledBare = 0;
    double fill = 0;
    double join = 0;
    for (auto _ : state) {
        bare = BarePrintMs(*layout->Template(), std::string("bare-print-") + sample.tag);
        // The same invoice filled and saved (its rows inserted), then printed by the office alone.
        InvoiceFillOptions save = options;
        save.toFile = true;
        // With toFile the invoice goes to a workbook and not into the print run, which is set up
        // only afterwards.
        if (!FillInvoice(shipments.front(), layout, rig.services, save)) {
            Fail(state, rig.prompt, "the invoice to print bare was not saved");
            return;
        }
        filledBare = FilledBarePrintMs(SavedInvoicePath(rig.home, FieldText(shipments.front().record.cnum)),
                                       std::string("filled-bare-print-") + sample.tag);
        CPrintRun run(*g_office, {"", true}, rig.home / "DATA_TEMP");
        // The callback holds run by reference, and run ends with this iteration, so the services
        // must not print after it.
        rig.services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
        auto start = Clock::now();
        for (const ShipmentToPrint& s : shipments)
            if (!FillInvoice(s, layout, rig.services, options)) {
                Fail(state, rig.prompt, "an invoice print failed");
                return;
            }
        auto filled = Clock::now();
        // Finish does the joining, so it comes before the page count is read. One page per invoice
        // is expected, 20 in all; the time since filled is the join's own.
        if (!run.Finish() || run.Pages() != kInvoices) {
            state.SkipWithError("the run's PDF was not joined");
            return;
        }
        fill = Ms(filled - start);
        join = Ms(Clock::now() - filled);
        std::filesystem::remove_all(run.Folder());
    }
    Describe(state, shipments.front(), *layout);
    state.counters["bare_print_ms"] = bare;
    state.counters["invoice_print_ms"] = fill / kInvoices;
    state.counters["join_ms"] = join;
    // Compares with page 1 of the empty template, while print_over_filled_bare compares with the
    // finished invoice, whose rows the office has to print in either case.
    state.counters["print_over_bare"] = fill / kInvoices / bare;
    state.counters["filled_bare_print_ms"] = filledBare;
    state.counters["print_over_filled_bare"] = fill / kInvoices / filledBare;
}
// Wall time, since the measuring thread also waits for the office. One iteration is enough, as it
// already holds 20 printed fills and 20 bare jobs.
BENCHMARK_CAPTURE(BM_InvoicePrint, default, kDefault)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_InvoicePrint, pieces, kPieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 20 invoices saved as DATA_TEMP/INVOICE_<number>.xls.
void BM_InvoiceSave(benchmark::State& state, Sample sample) {
    Rig rig;
    auto layout = rig.Layout(sample);
    if (!layout) {
        state.SkipWithError("invoice template not loaded");
        return;
    }
    std::vector<ShipmentToPrint> shipments;
    for (int id = 1; id <= kInvoices; ++id)
        shipments.push_back(Shipment(id));
    InvoiceFillOptions options;
    options.toFile = true;
    options.today = kToday;
    double bare = 0;
    double fill = 0;
    for (auto _ : state) {
        bare = BareSaveMs(*layout->Template(), std::string("bare-save-") + sample.tag);
        auto start = Clock::now();
        for (const ShipmentToPrint& s : shipments)
            if (!FillInvoice(s, layout, rig.services, options)) {
                Fail(state, rig.prompt, "an invoice save failed");
                return;
            }
        // Taken before the files are checked and removed, so neither adds to the fill's time.
        fill = Ms(Clock::now() - start);
        for (const ShipmentToPrint& s : shipments) {
            std::error_code ec;
            const std::filesystem::path saved = SavedInvoicePath(rig.home, FieldText(s.record.cnum));
            // For a missing file file_size returns the largest value, not zero, so ec has to be
            // tested too.
            if (std::filesystem::file_size(saved, ec) == 0 || ec) {
                state.SkipWithError("a saved invoice is missing");
                return;
            }
            // The other template's case saves under the same names, so a leftover here could hide
            // a save that failed there.
            std::filesystem::remove(saved, ec);
        }
    }
    Describe(state, shipments.front(), *layout);
    state.counters["bare_save_ms"] = bare;
    state.counters["invoice_save_ms"] = fill / kInvoices;
    state.counters["save_over_bare"] = fill / kInvoices / bare;
}
BENCHMARK_CAPTURE(BM_InvoiceSave, default, kDefault)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_InvoiceSave, pieces, kPieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Where an invoice's time goes: the fill's office steps one by one on the template's workbook, 20 jobs,
// ending in a print of page 1 (argument 0) or a save (1). The captions are read and all writes sent
// as the fill sends them (one read, one batch); each barcode is drawn, saved and inserted.
void BM_InvoiceSteps(benchmark::State& state, Sample sample) {
    Rig rig;
    auto layout = rig.Layout(sample);
    if (!layout) {
        state.SkipWithError("invoice template not loaded");
        return;
    }
    const bool save = state.range(0) == 1;
    const std::vector<std::uint8_t>& book = layout->Template()->Workbook();
    // Gathered before the loop, so the steps time office calls and not the computing of values.
    const InvoiceWork work = Work(Shipment(1), *layout);
    Clock::duration open{}, read{}, writes{}, pictures{}, out{}, close{};
    for (auto _ : state) {
        for (int job = 0; job < kSteps; ++job) {
            CExcelAutomation xl(*g_office, rig.prompt);
            xl.SetAskReplace(false);
            const std::filesystem::path file = g_dir / (std::string("steps-") + sample.tag + ".xls");
            auto t0 = Clock::now();
            // After a failure the later steps are skipped through ok, though the clock is still
            // read; those times are dropped below.
            bool ok = xl.OpenFromBytes(u"Invoice", file, book.data(), book.size(), false);
            auto t1 = Clock::now();
            std::vector<std::u16string> captions;
            ok = ok && xl.GetCellTexts(work.appendCells, captions);
            auto t2 = Clock::now();
            std::vector<CellText> batch;
            // ok stands in the condition because captions is filled only by a successful read and
            // would be indexed past its end otherwise.
            for (std::size_t i = 0; ok && i < work.appendCells.size(); ++i)
                batch.push_back({work.appendCells[i].first, work.appendCells[i].second,
                                 captions[i] + work.appendValues[i]});
            batch.insert(batch.end(), work.goodsWrites.begin(), work.goodsWrites.end());
            ok = ok && xl.SetCellTexts(std::move(batch));
            auto t3 = Clock::now();
            // Numbers the pictures steps-code1.bmp, steps-code2.bmp and so on; each job reuses the
            // names.
            int n = 0;
            for (const InvoiceWork::Barcode& b : work.barcodes)
                ok = ok && PlaceBarcode(xl, b.text, b.size, work.noText,
                                        g_dir / ("steps-code" + std::to_string(++n) + ".bmp"), b.row,
                                        b.column) == BarcodePlacement::Placed;
            auto t4 = Clock::now();
            ok = ok && (save ? xl.SaveAndClose() : xl.ExportPdf(1, 1, g_dir / "steps.pdf"));
            auto t5 = Clock::now();
            // After a save the workbook is closed already, so close_ms then measures just this
            // extra call; after an export it is the real closing.
            xl.Close();
            auto t6 = Clock::now();
            if (!ok) {
                state.SkipWithError(("a step failed: " + CodePage::Utf16ToUtf8(xl.GetErrorText())).c_str());
                return;
            }
            open += t1 - t0;
            read += t2 - t1;
            // Building the batch in memory falls between t2 and t3 as well, so it is part of
            // writes_ms.
            writes += t3 - t2;
            pictures += t4 - t3;
            out += t5 - t4;
            close += t6 - t5;
        }
    }
    state.counters["cells"] = static_cast<double>(work.appendCells.size() + work.goodsWrites.size());
    state.counters["open_ms"] = Ms(open) / kSteps;
    state.counters["caption_read_ms"] = Ms(read) / kSteps;
    state.counters["writes_ms"] = Ms(writes) / kSteps;
    state.counters["pictures_ms"] = Ms(pictures) / kSteps;
    state.counters[save ? "save_ms" : "export_ms"] = Ms(out) / kSteps;
    state.counters["close_ms"] = Ms(close) / kSteps;
}
BENCHMARK_CAPTURE(BM_InvoiceSteps, default, kDefault)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_InvoiceSteps, pieces, kPieces)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The first jobs of a new office load its filters and fonts; none of that is timed.
bool WarmUp() {
    // For each template, 30 bare prints, 10 bare saves, one printed fill and one saved fill are
    // run, and the first failure among them ends the warm-up.
    Rig rig;
    InvoiceFillOptions print;
    print.today = kToday;
    InvoiceFillOptions save = print;
    save.toFile = true;
    CPrintRun run(*g_office, {"", true}, rig.home / "DATA_TEMP");
    rig.services.print = [&](CExcelAutomation& xl, int copies, int pages) { return run.Print(xl, copies, pages); };
    // Id 0 gives EC202612100000, a number outside the timed ids 1 to 20.
    const ShipmentToPrint s = Shipment(0);
    for (const Sample& sample : {kDefault, kPieces}) {
        auto layout = rig.Layout(sample);
        if (!layout)
            return false;
        for (int i = 0; i < 3; ++i)
            if (BarePrintMs(*layout->Template(), "warm") < 0)
                return false;
        if (BareSaveMs(*layout->Template(), "warm") < 0 || !FillInvoice(s, layout, rig.services, print) ||
            !FillInvoice(s, layout, rig.services, save))
            return false;
    }
    // Joined before the folder goes, because the run works in DATA_TEMP under home. The next Rig
    // creates the folder again.
    const bool joined = run.Finish();
    std::error_code ec;
    std::filesystem::remove_all(rig.home, ec);
    return joined;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("ORVIK_NO_VIEWER", "1", 1);
    const char* env = std::getenv("ORVIK_BENCH_DIR");
    std::filesystem::path base = env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
    g_dir = base / ("orvik-invoice-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    int result = 0;
    {
        OfficeSettings settings;
        settings.workFolder = g_dir / "office";
        // Takes the place of a viewer: reports success and opens nothing.
        settings.openDocument = [](const std::filesystem::path&) { return true; };
        OfficeService office(settings);
        g_office = &office;
        // If the start or the warm-up fails, no case runs and the exit code is 1, so missing
        // figures are not taken for a good run.
        if (!office.Start()) {
            std::fprintf(stderr, "the office did not start: %s\n", office.LastError().c_str());
            result = 1;
        } else if (!WarmUp()) {
            std::fprintf(stderr, "the warm-up invoices failed\n");
            result = 1;
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        // Cleared while the office still exists, so the pointer does not outlast it.
        g_office = nullptr;
    }
    std::error_code ec;
    // A folder that cannot be removed leaves the result as it is, since the error goes into ec.
    std::filesystem::remove_all(g_dir, ec);
    return result;
}
