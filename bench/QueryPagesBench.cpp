// The query pages against the stand-in server. The record query: page 1 of
// 600 records (500 rows) and its tracking request, from the query to the list
// filled and tracked, beside one curl process posting the same two envelopes;
// and the captured replies turned into list rows without the network (the
// reply read, the model reset, every row of the first screen built). The
// settlement page: a page of 100 records from the query to its caption,
// beside curl --http1.0 posting the same envelope. The uploaded pre-entry
// page: a page of 1,000 pre-entries (gzip) from the query to its caption,
// beside curl --compressed, and its captured reply read and filled alone.
// Goals: at most 1.25 times curl; the record rows under 20 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/ClientContext.h"
#include "common/ui/ReportList.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "queries/QueryConditions.h"
#include "queries/PreEntryQuery.h"
#include "queries/SettlementQuery.h"
#include "queries/RecordQuery.h"
#include "queries/ui/QueryExchange.h"
#include "queries/ui/RecordQueryPage.h"
#include "queries/ui/SettlementPage.h"
#include "queries/ui/UploadedQueryPage.h"
#include "server/Envelope.h"
#include "server/Login.h"
#include "support/Curl.h"
#include "support/DevServer.h"
#include "support/TempDir.h"

extern char** environ;

namespace orvik {
namespace {

using bench::RunCurl;
using bench::Seconds;

class QueryRig {
public:
    QueryRig() {
        // The server's port has to be in the context before the login, since PerformLogin and
        // every later request take their address from m_context.server.
        m_context.server.port = m_server.Port();
        if (!PerformLogin(m_context.Login(), m_context.server, "demo", "demo123",
                          std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
                 .success)
            throw std::runtime_error("login");
        // 600 records of May 2003, every third sent and tracked, texts of a usual length.
        m_server.Sql("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 600) "
                     "INSERT INTO client_rec (icid, ddate, dsysdate, cnum, cdes, czefkind, nstate, iitem, fweight, "
                     "famount, csender, creceiver, crunit, craddr, cphone, cgoods, cmemo, "
                     "dtrackdate, ctrackplace, ctrackinfo) "
                     "SELECT 1001, printf('2003-05-%02d 00:00:00.000', x % 28 + 1), '2003-05-01 08:00:00.000', "
                     "printf('BQ%08d', x), 'Singapore', 'E01', CASE WHEN x % 3 = 0 THEN 2 ELSE 0 END, 1, 1.5, 10, "
                     "'Sender Name', 'Recipient Name', 'Recipient Company Ltd', "
                     "printf('%d Long Street Name, District Area, City Province 100000', x), '+65 6123 4567', "
                     "'Cotton shirts and trousers', 'Handle with care', "
                     "'2003-06-01 10:00:00.000', printf('HUB%d', x), 'Departed from the sorting centre' FROM n;");
        RecordQueryForm form = DefaultRecordQueryForm(m_clock);
        // The seeded day is x % 28 + 1, so x = 27 lands on 28 May and x = 28 on 1 May. Every
        // record falls between these two bounds, which is why the total can be checked against
        // exactly 600.
        const QueryDates dates{u"2003.05.01 0:0:0.0", u"2003.05.31 23:59:59.998"};
        m_query = RecordQueryCondition(form, dates, m_context.Login(), &m_context.baseData);
        m_page = std::make_unique<CRecordQueryPage>(m_context, m_prompt, m_clock);
        m_page->resize(1200, 700);
        m_page->InitPage();
        m_page->show();
        // Answers at once in place of the operator: the form is left as it is and the fixed dates
        // are returned. They are captured by value because the local goes away with the
        // constructor while the page keeps the runner.
        m_page->SetFormRunner([dates](RecordQueryForm&) { return std::optional<QueryDates>(dates); });
    }

    CRecordQueryPage& Page() { return *m_page; }
    // The benchmark treats an entry recorded here as a failed query, so nothing may prompt during
    // a good run.
    RecordingPrompt& Prompt() { return m_prompt; }

    // Runs the query and waits until the list and its tracking are in.
    void QueryAndWait() {
        m_page->Query();
        // Only wait when work is pending. If the exchange had already finished inside Query, its
        // Idle signal would have come before the connection below and the loop would never quit.
        if (m_page->Exchange().Busy()) {
            QEventLoop loop;
            QObject::connect(&m_page->Exchange(), &CQueryExchange::Idle, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // The first screen of rows is what the operator sees.
        QApplication::processEvents();
    }

    // One curl process posting the list and the tracking envelopes as the page does.
    std::string CurlConfig() {
        // The tracking envelope needs the total and tracking numbers of a real list reply, so the
        // list is fetched once here, directly and outside any timing.
        const QueryReply list = RunQueryExchange(Request(RecordListEnvelope(m_context.Login(), 1, 0, m_query)));
        RecordListReply reply = ReadRecordListReply(list.result, list.body, nullptr, m_clock);
        if (!reply.page)
            throw std::runtime_error("no list");
        const std::string url =
            "http://127.0.0.1:" + std::to_string(m_context.server.port) + std::string(kTransactionPath);
        // The unnamed stream closes at the end of the statement, so the body is complete on disk
        // before curl opens it.
        std::ofstream(m_dir / "list", std::ios::binary) << RecordListEnvelope(m_context.Login(), 1, 0, m_query);
        std::ofstream(m_dir / "track", std::ios::binary)
            << TrackingEnvelope(m_context.Login(), 1, reply.page->total, reply.page->trackingNumbers);
        std::ofstream config(m_dir / "curl.conf", std::ios::binary | std::ios::trunc);
        config << "silent\nshow-error\n";
        bool first = true;
        for (const char* name : {"list", "track"}) {
            // Starts a fresh set of options for the second request. Without it curl would join
            // both data-binary entries into one body instead of posting two.
            if (!first)
                config << "next\n";
            first = false;
            // The @ makes curl read the body from the file, and data-binary sends its bytes
            // unchanged, line ends included. The reply is discarded, so curl's time covers
            // transfer and decompression but no parsing.
            config << "url = \"" << url << "\"\ncompressed\n"
                   << "data-binary = \"@" << (m_dir / name).string() << "\"\n"
                   << "header = \"Content-Type: text/xml; charset=gbk\"\n"
                   << "output = \"/dev/null\"\n";
        }
        // The path is built first, then the config stream is closed as the function is left, so
        // the caller gets the name of a finished file.
        return (m_dir / "curl.conf").string();
    }

    // Wraps an envelope for RunQueryExchange with the same host, port and path the context holds,
    // for exchanges made without the page.
    QueryRequest Request(std::string body) const {
        QueryRequest request;
        request.host = GetServerHost(m_context.server);
        request.port = m_context.server.port;
        request.path = std::string(kTransactionPath);
        request.body = std::move(body);
        return request;
    }
    const std::string& QueryText() const { return m_query; }
    const LoginState& Login() const { return m_context.Login(); }

private:
    // Declaration order matters here: m_context is initialised from m_dir.path(), so the folder
    // must come first, and it is also removed last.
    test::TempDir m_dir;
    test::DevServer m_server;
    ClientContext m_context{m_dir.path()};
    RecordingPrompt m_prompt;
    SystemClock m_clock;
    std::string m_query;
    // Declared last so that it is destroyed first, while the context, prompt and clock it was
    // built with still exist.
    std::unique_ptr<CRecordQueryPage> m_page;
};

// Made on first use and ended by main while the application object lives: a
// page outliving QApplication crashes at exit.
std::unique_ptr<QueryRig> g_rig;

// The server start, login and seeding are paid only if a record benchmark is selected. Both of
// them get the same page, so whatever one changes on it is seen by the next.
QueryRig& Rig() {
    if (!g_rig)
        g_rig = std::make_unique<QueryRig>();
    return *g_rig;
}


// The page from the query to its tracked list, against curl in the same run.
void PageOneWithTracking(benchmark::State& state) {
    QueryRig& rig = Rig();
    // Done before the loop, so the extra list fetch inside CurlConfig is not part of any measured
    // time.
    const std::string config = rig.CurlConfig();
    double client = 0;
    double curl = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        rig.QueryAndWait();
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        // The list holds only the first page, 500 rows, while the total reports all 600. Checking
        // both, and that nothing was prompted, keeps a failed query from counting as a fast one.
        if (rig.Page().List()->RowCount() != 500 || rig.Page().Total() != 600 || !rig.Prompt().Entries().empty())
            throw std::runtime_error("the page did not fill");
        client += seconds;
        curl += RunCurl(config);
        // With manual time only this value is reported, so the curl run just above does not
        // inflate the result.
        state.SetIterationTime(seconds);
    }
    state.counters["client_ms"] = client * 1000 / static_cast<double>(state.iterations());
    state.counters["curl_ms"] = curl * 1000 / static_cast<double>(state.iterations());
    // Ratio of the summed times, not a mean of per-iteration ratios: 1.0 s for the client against
    // 0.8 s for curl gives 1.25, the limit of the goal.
    state.counters["ratio"] = client / curl;
}
BENCHMARK(PageOneWithTracking)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The captured replies into the list: the exchanges answer at once.
void RepliesIntoRows(benchmark::State& state) {
    QueryRig& rig = Rig();
    const QueryReply list = RunQueryExchange(rig.Request(RecordListEnvelope(rig.Login(), 1, 0, rig.QueryText())));
    RecordListReply read = ReadRecordListReply(list.result, list.body, nullptr, SystemClock());
    if (!read.page)
        throw std::runtime_error("no list");
    const QueryReply tracking = RunQueryExchange(
        rig.Request(TrackingEnvelope(rig.Login(), 1, read.page->total, read.page->trackingNumbers)));
    // Picks the reply by the operation number in the request body: 13 gets the tracking reply,
    // anything else the list. Each call returns a copy, so the captured replies stay intact for
    // the next iteration.
    rig.Page().Exchange().SetRunner([&](const QueryRequest& request) {
        return request.body.find("<OP>13</OP>") != std::string::npos ? tracking : list;
    });
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        rig.QueryAndWait();
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    }
    state.counters["reply_kb"] = static_cast<double>(list.body.size()) / 1024.0;
    // The page outlives this function through g_rig, while the runner above refers to its locals.
    // The network runner has to be put back before returning.
    rig.Page().Exchange().SetRunner(RunQueryExchange);
}
BENCHMARK(RepliesIntoRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A settlement page of 100 records, query to caption, beside curl --http1.0.
void SettlementPageOfAHundred(benchmark::State& state) {
    test::TempDir dir;
    // With 230 settlements the first page is full at 100 rows and more remain, which is what the
    // row count check in the loop relies on.
    test::DevServer server({"--seed-settlements", "230"});
    ClientContext context(dir.path());
    context.server.port = server.Port();
    if (!PerformLogin(context.Login(), context.server, "demo", "demo123",
                      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
             .success)
        throw std::runtime_error("login");
    RecordingPrompt prompt;
    SystemClock clock;
    CSettlementPage page(context, prompt, clock);
    page.resize(1200, 700);
    page.InitPage();
    page.show();
    SettlementQueryForm form = DefaultSettlementQueryForm(clock);
    // Wide enough that the query does not depend on which dates the seeded settlements carry
    // within this century.
    const QueryDates dates{u"2000.01.01 0:0:0.0", u"2099.12.31 23:59:59.998"};
    page.SetFormRunner([dates](SettlementQueryForm&) { return std::optional<QueryDates>(dates); });
    const std::string envelope =
        SettlementListEnvelope(context.Login(), 1, 0, SettlementQueryCondition(form, dates, context.Login()));
    std::ofstream(dir / "settlement", std::ios::binary) << envelope;
    {
        // The enclosing block closes the stream, so the config is flushed before the first curl
        // run reads it.
        std::ofstream config(dir / "curl.conf", std::ios::binary | std::ios::trunc);
        config << "silent\nshow-error\nhttp1.0\n"
               << "url = \"http://127.0.0.1:" << server.Port() << kTransactionPath << "\"\n"
               << "data-binary = \"@" << (dir / "settlement").string() << "\"\n"
               << "header = \"Content-Type: text/xml; charset=gbk\"\n"
               << "output = \"/dev/null\"\n";
    }
    double client = 0;
    double curl = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        page.Query();
        // Same rule as in QueryAndWait: a loop entered after Idle has already been emitted would
        // not end.
        if (page.Exchange().Busy()) {
            QEventLoop loop;
            QObject::connect(&page.Exchange(), &CQueryExchange::Idle, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QApplication::processEvents();
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        if (page.List()->RowCount() != 100 || !prompt.Entries().empty())
            throw std::runtime_error("the settlement page did not fill");
        client += seconds;
        curl += RunCurl((dir / "curl.conf").string());
        state.SetIterationTime(seconds);
    }
    state.counters["client_ms"] = client * 1000 / static_cast<double>(state.iterations());
    state.counters["curl_ms"] = curl * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = client / curl;
}
BENCHMARK(SettlementPageOfAHundred)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Waits until the page's exchanges are done and the first screen is painted.
void WaitIdle(CQueryExchange& exchange) {
    if (exchange.Busy()) {
        QEventLoop loop;
        QObject::connect(&exchange, &CQueryExchange::Idle, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QApplication::processEvents();
}

// A page of 1,000 uploaded pre-entries, gzip on the wire, query to caption,
// beside curl --compressed; then the captured reply read and filled alone.
void PreEntryPageOfAThousand(benchmark::State& state, bool captured) {
    test::TempDir dir;
    // 2,100 waiting entries fill the first page of 1,000 with some left over.
    test::DevServer server({"--seed-waiting", "2100", "--compress", "gzip"});
    ClientContext context(dir.path());
    context.server.port = server.Port();
    if (!PerformLogin(context.Login(), context.server, "demo", "demo123",
                      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "KrdVob")
             .success)
        throw std::runtime_error("login");
    RecordingPrompt prompt;
    SystemClock clock;
    CUploadedQueryPage page(context, prompt, clock);
    page.resize(1200, 700);
    page.InitPage();
    page.show();
    const PreEntryQueryForm form;
    page.SetFormRunner([form](const PreEntryQueryForm&) { return std::optional<PreEntryQueryForm>(form); });
    const std::string envelope =
        PreEntryListEnvelope(context.Login(), 1, 0, PreEntryQueryCondition(form, context.Login(), &context.baseData));
    QueryRequest request;
    request.host = GetServerHost(context.server);
    request.port = context.server.port;
    request.path = std::string(kTransactionPath);
    request.body = envelope;
    // Fetched in both variants: the captured one replays it, and both take reply_kb from its body.
    const QueryReply reply = RunQueryExchange(request);
    // The runner holds a reference to reply, so no query may be started on the page once this
    // function's locals begin to go.
    if (captured)
        page.Exchange().SetRunner([&](const QueryRequest&) { return reply; });
    std::ofstream(dir / "pre", std::ios::binary) << envelope;
    {
        std::ofstream config(dir / "curl.conf", std::ios::binary | std::ios::trunc);
        // The compressed option makes curl ask for and unpack gzip, so both sides do the same
        // decoding work.
        config << "silent\nshow-error\ncompressed\n"
               << "url = \"http://127.0.0.1:" << server.Port() << kTransactionPath << "\"\n"
               << "data-binary = \"@" << (dir / "pre").string() << "\"\n"
               << "header = \"Content-Type: text/xml; charset=gbk\"\n"
               << "output = \"/dev/null\"\n";
    }
    double client = 0;
    double curl = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        page.Query();
        WaitIdle(page.Exchange());
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        if (page.List()->RowCount() != 1000 || !prompt.Entries().empty())
            throw std::runtime_error("the pre-entry page did not fill");
        client += seconds;
        // A replayed reply involves no network, so a curl time beside it would compare different
        // things. Curl stays at zero then, and the counters that would divide by it are left out
        // below.
        if (!captured)
            curl += RunCurl((dir / "curl.conf").string());
        state.SetIterationTime(seconds);
    }
    state.counters["reply_kb"] = static_cast<double>(reply.body.size()) / 1024.0;
    if (!captured) {
        state.counters["client_ms"] = client * 1000 / static_cast<double>(state.iterations());
        state.counters["curl_ms"] = curl * 1000 / static_cast<double>(state.iterations());
        state.counters["ratio"] = client / curl;
    }
}
// The last argument is bound to captured, so one function is registered twice: here over the
// network, and below replaying the stored reply.
BENCHMARK_CAPTURE(PreEntryPageOfAThousand, network, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK_CAPTURE(PreEntryPageOfAThousand, captured, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

} // namespace
} // namespace orvik

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Created after the platform is set, because Qt reads that variable when the application
    // starts. It also takes its own options out of argv before the benchmark library parses the
    // rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    orvik::g_rig.reset();
    benchmark::Shutdown();
    return 0;
}
