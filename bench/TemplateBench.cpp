// Print templates: the download of 200 templates from the stand-in server
// beside curl posting the same 201 requests into files, and the work a fill
// does with a template: load, parse, bind the label layout, 60 option lookups.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "printing/LabelSheetLayout.h"
#include "printing/PrintTemplate.h"
#include "printing/TemplateDownload.h"
#include "support/Curl.h"
#include "support/DevServer.h"
#include "support/TempDir.h"

extern char** environ;

using namespace orvik;

namespace {

const std::filesystem::path kSamples = ORVIK_TEMPLATE_SAMPLES;
// The download must store exactly this many, or the benchmark stops with an error.
constexpr int kTemplates = 200;

using bench::Seconds;

// The seven samples, copied under new names until the server holds 200.
class DownloadRig {
public:
    // With seven samples this makes 193 copies, numbered 000 to 192; the total of 200 counts on
    // the server offering the samples too. At least one .txt sample is needed, since the index is
    // taken modulo their number.
    DownloadRig() {
        std::vector<std::filesystem::path> samples;
        for (const auto& entry : std::filesystem::directory_iterator(kSamples))
            if (entry.path().extension() == ".txt")
                samples.push_back(entry.path());
        // Directory iteration has no fixed order; sorting gives each copy the same source on every
        // run.
        std::sort(samples.begin(), samples.end());
        std::filesystem::create_directories(m_dir / "pairs");
        for (int i = 0; i < kTemplates - static_cast<int>(samples.size()); ++i) {
            const std::filesystem::path& txt = samples[static_cast<std::size_t>(i) % samples.size()];
            // The first four bytes of the name are kept, TAB_ in the case of TAB_全字段面单, so the
            // first such copy at index 0 would be TAB_样本000. The running number keeps copies of
            // different samples from colliding.
            std::string stem = txt.stem().string();
            char number[16];
            std::snprintf(number, sizeof number, "%03d", i);
            std::string name = stem.substr(0, 4) + "样本" + number;
            std::filesystem::copy_file(txt, m_dir / "pairs" / (name + ".txt"));
            // Both halves of a pair are copied under one name. A sample without its .xls makes
            // copy_file throw, which ends up as a skipped benchmark.
            std::filesystem::path xls = txt;
            xls.replace_extension(".xls");
            std::filesystem::copy_file(xls, m_dir / "pairs" / (name + ".xls"));
        }
        // Started only once the folder is filled, which is why the server is held by pointer
        // instead of being built in the initialiser list.
        m_server = std::make_unique<test::DevServer>(
            std::vector<std::string>{"--templates", (m_dir / "pairs").string()});
    }

    int Port() const { return m_server->Port(); }
    const std::filesystem::path& Dir() const { return m_dir.path(); }

    // One curl process: the list, then every template, each reply into a file.
    double RunCurl(const std::vector<ListedTemplate>& list, const std::filesystem::path& into) {
        std::filesystem::create_directories(into);
        const std::string url = "http://127.0.0.1:" + std::to_string(Port()) + std::string(kTemplatePath);
        std::ofstream config(m_dir / "curl.conf", std::ios::binary | std::ios::trunc);
        config << "silent\nshow-error\n";
        // In a curl config "next" begins a new request with its own options, so the URL, protocol,
        // header and output are repeated for each one. The first block has nothing before it to
        // separate from.
        auto request = [&](const std::string& body, const std::string& output, bool first) {
            if (!first)
                config << "next\n";
            config << "url = \"" << url << "\"\nhttp1.0\n"
                   << "data-binary = \"" << body << "\"\n"
                   << "header = \"Connection: close\"\n"
                   << "output = \"" << output << "\"\n";
        };
        // The list request and the 200 that follow make 201 in one curl process.
        request("w=halbo", (into / "list").string(), true);
        for (std::size_t i = 0; i < list.size(); ++i)
            request("w=halbo&cmodel=" + list[i].name, (into / ("t" + std::to_string(i))).string(), false);
        // Closing flushes the text to the disk; curl would otherwise read a cut-off config.
        config.close();
        return bench::RunCurl((m_dir / "curl.conf").string());
    }

private:
    // Declared before the server and so destroyed after it: the server is gone before its folder
    // is removed.
    test::TempDir m_dir;
    std::unique_ptr<test::DevServer> m_server;
};

void BM_DownloadTemplates200(benchmark::State& state) {
    // Made in the first iteration and kept, so the rounds share one server. It's built before the
    // clock is read, and inside the try so that a failure is reported as a skip.
    static std::unique_ptr<DownloadRig> rig;
    double clientTotal = 0;
    double curlTotal = 0;
    int round = 0;
    for (auto _ : state) {
        try {
            if (!rig)
                rig = std::make_unique<DownloadRig>();
            // A new home for each round, so templates stored by the round before can't influence
            // the download. The same number names curl's output folder further down.
            std::filesystem::path home = rig->Dir() / ("home" + std::to_string(++round));
            std::filesystem::create_directories(home / "DATA_MODEL");
            ServerAddress server;
            server.port = rig->Port();
            auto start = std::chrono::steady_clock::now();
            TemplateDownloadResult result = DownloadTemplates(server, "halbo", home);
            double client = Seconds(std::chrono::steady_clock::now() - start);
            // A short download would look fast, so the count is checked before the time is used.
            if (result.count != kTemplates)
                throw std::runtime_error("the client did not store every template");
            // curl asks for the same names, in the same order.
            std::vector<char> reply(kTemplateReplySize + 1);
            // The buffer is one byte larger than the size passed and starts out zeroed, so the
            // last byte stays zero.
            int got = PostTransaction("127.0.0.1", rig->Port(), kTemplatePath, "w=halbo", reply.data(),
                                      kTemplateReplySize);
            // A negative result is turned into an empty view; cast directly to size_t it would
            // become a huge length.
            std::vector<ListedTemplate> list =
                ParseTemplateList(std::string_view(reply.data(), static_cast<std::size_t>(std::max(got, 0))));
            double curl = rig->RunCurl(list, rig->Dir() / ("curl" + std::to_string(round)));
            // Only the client's download is the benchmark's time. Fetching the list and the curl
            // run come after it and appear in the counters alone.
            state.SetIterationTime(client);
            clientTotal += client;
            curlTotal += curl;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    // Three rounds make n = 600, so a client total of 1.2 s shows as 2000 microseconds per
    // template. The check below avoids dividing by zero when no round was completed.
    double n = static_cast<double>(state.iterations()) * kTemplates;
    if (n > 0 && curlTotal > 0) {
        state.counters["client_us_per_template"] = clientTotal / n * 1e6;
        state.counters["curl_us_per_template"] = curlTotal / n * 1e6;
        state.counters["client_over_curl"] = clientTotal / curlTotal;
    }
}
BENCHMARK(BM_DownloadTemplates200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The 60 lookups of a waybill fill: the picture keys, the goods columns, the
// text options and the switches.
const std::vector<std::string>& FillKeys() {
    // Converted to GBK once, at the first call. Four stems with four parts give 16 keys and the
    // list below adds 44, which makes the 60 that the waybill benchmark checks for.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const char* stem : {"内单条码", "转单条码", "参考号条码", "报关号条码"})
            for (const char* part : {"方向", "宽", "像素宽", "像素高"})
                out.push_back(CodePage::Utf8ToGbk(std::string(stem) + part));
        for (const char* k : {"内单条码方向2", "内单条码宽2", "内单条码像素高2", "内单条码方向3", "内单条码宽3",
                              "内单条码像素高3", "转单条码方向2", "转单条码宽2", "转单条码像素高2", "二维码宽",
                              "物品明细打印最大条数", "物品名称语言选择", "物品第二组右移列数", "条码不要字符",
                              "全部转换大写", "换行转空格", "文件", "包裹", "防水袋", "月结", "现付", "到付",
                              "物品名称首行", "物品别名首行", "物品甲码首行", "物品乙码首行", "物品丙码首行",
                              "物品关税首行", "物品税率首行", "物品编码首行", "物品数量首行", "物品价格首行",
                              "横向标签个数", "纵向标签个数", "内单条码方向4", "内单条码宽4", "内单条码像素高4",
                              "转单条码方向3", "转单条码宽3", "转单条码像素高3", "转单条码方向4", "转单条码宽4",
                              "转单条码像素高4", "横向每标签占有栏数"})
            out.push_back(CodePage::Utf8ToGbk(k));
        return out;
    }();
    return keys;
}

// Asks for each key both as a number and as a cell, so one pass over the 60 keys makes 120 calls.
// Row and column start from zero for each key, so no result carries over.
void Lookups(const CPrintTemplate& t) {
    for (const std::string& key : FillKeys()) {
        int row = 0;
        int column = 0;
        benchmark::DoNotOptimize(t.GetIntOption(key));
        benchmark::DoNotOptimize(t.GetCellOption(key, row, column));
    }
}

// The template pair is copied into a temporary home before the timing; each iteration then loads
// it again from there. The file name has the TAB_ prefix, while the loader is given the kind and
// the name without it.
void BM_LoadParseBindFullFieldWaybill(benchmark::State& state) {
    test::TempDir home;
    std::filesystem::create_directories(home / "DATA_MODEL");
    for (const char* ext : {".txt", ".xls"})
        std::filesystem::copy_file(kSamples / (std::string("TAB_全字段面单") + ext),
                                   home / "DATA_MODEL" / (std::string("TAB_全字段面单") + ext));
    // Guards the fixture: if keys are dropped from the list, the timing would no longer stand for
    // 60 of them. Skipping before the loop keeps the loop from running.
    if (FillKeys().size() < 60)
        state.SkipWithError("fewer than 60 keys");
    for (auto _ : state) {
        std::shared_ptr<const CPrintTemplate> t = LoadPrintTemplate(home.path(), TemplateKind::Waybill, u"全字段面单");
        if (!t) {
            state.SkipWithError("not loaded");
            break;
        }
        CLabelSheetLayout layout;
        // Binding has to come before LabelsPerSheet(), whose answer is meant to reflect this
        // template.
        layout.BindTemplate(t);
        Lookups(*t);
        benchmark::DoNotOptimize(layout.LabelsPerSheet());
    }
}
BENCHMARK(BM_LoadParseBindFullFieldWaybill)->Unit(benchmark::kMicrosecond);

// A 64 KiB definition text of 2,000 list lines (the lookups run over all of it).
void BM_ParseBind2000Lines(benchmark::State& state) {
    // Two label counts stand before the list section, whose lines run from 物品名称1=B1 to
    // 物品名称2000=B2000.
    std::string text = "横向标签个数=2\r\n纵向标签个数=5\r\n<列表定义开始>\r\n";
    for (int i = 0; i < 2000; ++i)
        text += "物品名称" + std::to_string(i + 1) + "=B" + std::to_string(i + 1) + "\r\n";
    text += "<列表定义结束>\r\n";
    // The length is measured after the conversion, since a Chinese character takes two bytes in
    // GBK and three in UTF-8.
    std::string gbk = CodePage::Utf8ToGbk(text);
    // The converted text is 37,850 bytes and a padding line is 40, so 693 lines are added and the
    // text ends at 65,570 bytes, a little over 64 KiB. They follow the end marker and so stay
    // outside the list section.
    while (gbk.size() < 64 * 1024)
        gbk += "# padding to 64 KiB of definition text\r\n";
    state.counters["bytes"] = static_cast<double>(gbk.size());
    for (auto _ : state) {
        // A new template for each iteration, so the parsing starts from nothing every time.
        auto t = std::make_shared<CPrintTemplate>(TemplateKind::Label, u"大");
        t->SetContents(gbk, {1});
        CLabelSheetLayout layout;
        layout.BindTemplate(t);
        Lookups(*t);
        benchmark::DoNotOptimize(t->ListDefinitions().size());
    }
}
BENCHMARK(BM_ParseBind2000Lines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
