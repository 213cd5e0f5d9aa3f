// The record detail report: a full detail (every row of the report present,
// foreign-text recipient, long goods and address texts) read from its tagged
// reply and built into the document, and the same document set into a
// QTextDocument and laid out at the detail area's 348 pixels, as the page's
// text browser does before its first paint (offscreen). Goal: under 10 ms.

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QString>
#include <QTextDocument>

#include <cstdlib>
#include <string>

#include "common/Base64.h"
#include "platform/CodePage.h"
#include "queries/RecordReport.h"

namespace {

using namespace orvik;

// Plain field values travel as GBK bytes, so the Chinese literals pass through here. The values
// marked with a leading \x06 byte are Base64 of the UTF-8 text instead and must not be converted.
std::string G(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// Builds the fixture from tag and value pairs: one line holding 123456, then the fields in table
// order.
std::string FullReply() {
    const std::pair<std::string, std::string> fields[] = {
        {"RID", "123456"}, {"IID", "88"}, {"FID", "99"}, {"STATE", "3"}, {"NUM", "EK123456789CN"},
        {"NO", "1Z999AA10123456784"}, {"RNO", "REF-2013-0715-001"}, {"CNO", "CUS-778899"},
        {"SYSDATE", "2013-07-01 10:22:31"}, {"SENDDATE", "2013-07-02 08:00:00"}, {"ADATE", "2013-07-05 16:45:00"},
        {"SIGN", G("王五 (前台代收)")}, {"AMOUNT", "1288.50"}, {"ABASE", "980.00"}, {"AADDON", "156.80"},
        {"ACUSTOM", "50.00"}, {"AGET", "20.00"}, {"ACARRY", "15.00"}, {"ASAFE", "12.70"}, {"APACK", "10.00"},
        {"AOTHER", "8.00"}, {"ACHECK", "6.00"}, {"AREMOTE", "25.00"}, {"ABY", "5.00"},
        {"GOODS", G("男式棉质衬衫、牛仔裤、运动鞋及配件（样品，无商业价值），共三箱，每箱独立包装，内附装箱单")},
        {"GOODSA", "Men's cotton shirts, jeans, sports shoes and accessories (samples)"}, {"GCODEA", "6205200099"},
        {"GCODEB", "6203429090"}, {"GCODEC", "6404110000"}, {"QUANTITY", "36"}, {"GPRICE", "128800"},
        {"DVALUE", "150000"}, {"IVALUE", "200000"}, {"GCUSTOM", "45.60"}, {"GCRATE", "0.0350"},
        {"PACK", G("纸箱")}, {"TRANSNOTE", G("易碎，请轻放；到付运费由收件人承担")},
        {"RNAME", "\x06" + Base64Encode("Zoë Müller-Lüdenscheidt")},
        {"RUNIT", "\x06" + Base64Encode("Müller & Söhne Textilhandel GmbH")},
        {"RADDR", "\x06" + Base64Encode("Königstraße 123, Hinterhaus, 3. Obergeschoss links, c/o Empfang")},
        {"RPHONE", "+49 711 1234567"}, {"RSMS", "+49 170 1234567"}, {"REMAIL", "zoe.mueller@example.de"},
        {"RPOST", "70173"}, {"RCOUNTRY", "\x06" + Base64Encode("Deutschland")},
        {"RPROVINCE", "\x06" + Base64Encode("Baden-Württemberg")}, {"RCITY", "\x06" + Base64Encode("Stuttgart")},
        {"SNAME", G("张三")}, {"SUNIT", G("广州市某某服装贸易有限公司")},
        {"SADDR", G("广东省广州市天河区天河路123号某某大厦18楼1801室")}, {"SPHONE", "020-12345678"},
        {"SSMS", "13800138000"}, {"SEMAIL", "zhangsan@example.cn"}, {"SPOST", "510000"}, {"SCOUNTRY", G("中国")},
        {"SPROVINCE", G("广东")}, {"SCITY", G("广州")},
    };
    std::string reply = "123456\n";
    // Each field is framed by a BEL byte on both sides, so {"NUM", "EK123456789CN"} becomes
    // \a<NUM>EK123456789CN</NUM>\a. Values go in without escaping; a new value must not contain
    // its own closing tag or a BEL.
    for (const auto& [tag, value] : fields)
        reply += "\a<" + tag + ">" + value + "</" + tag + ">\a";
    return reply;
}

// Built at the first call and then shared by both benchmarks, so later iterations don't pay again
// for the GBK and Base64 conversions.
const std::string& Reply() {
    static const std::string reply = FullReply();
    return reply;
}

// The detail's tagged reply read and its document built.
void BM_RecordReport(benchmark::State& state) {
    // Kept outside the loop so that the last document's length is still there for the counter.
    std::size_t characters = 0;
    for (auto _ : state) {
        // The reading and the building are both timed. The detail is dereferenced unchecked on the
        // next line, so the fixture must remain a reply that yields one.
        const RecordDetailReply read = ReadRecordDetailReply(static_cast<int>(Reply().size()), Reply());
        const std::u16string doc = RecordReport(*read.detail, true, "www.example.com", 8080);
        characters = doc.size();
        benchmark::DoNotOptimize(doc.data());
    }
    // The two sizes have different units: the reply counts bytes, the document counts UTF-16 code
    // units.
    state.counters["reply_bytes"] = static_cast<double>(Reply().size());
    state.counters["document_chars"] = static_cast<double>(characters);
}
BENCHMARK(BM_RecordReport)->Unit(benchmark::kMicrosecond);

// The same, then set into a QTextDocument and laid out at 348 pixels.
void BM_RecordReportLaidOut(benchmark::State& state) {
    double height = 0;
    for (auto _ : state) {
        const RecordDetailReply read = ReadRecordDetailReply(static_cast<int>(Reply().size()), Reply());
        const std::u16string doc = RecordReport(*read.detail, true, "www.example.com", 8080);
        // A new document each time, so no iteration profits from a layout done earlier.
        QTextDocument document;
        document.setHtml(QString::fromStdU16String(doc));
        document.setTextWidth(348);
        // documentSize() makes the layout run to its end before it answers. Without this call part
        // of the work could stay undone and untimed.
        height = document.documentLayout()->documentSize().height();
        benchmark::DoNotOptimize(height);
    }
    state.counters["height_px"] = height;
}
BENCHMARK(BM_RecordReportLaidOut)->Unit(benchmark::kMicrosecond);

} // namespace

// Written out instead of BENCHMARK_MAIN because text layout needs a QGuiApplication for its fonts.
// The platform variable has to be set before that object exists, since Qt picks its platform
// plugin in the constructor; the 1 overrides a value inherited from the shell.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // Takes the benchmark flags out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
