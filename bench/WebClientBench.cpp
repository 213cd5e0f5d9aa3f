// The web client fetching a gzip list reply of about 2 MB from a loopback
// server, beside curl --compressed fetching the same reply from the same
// server in the same run.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/WebClient.h"
#include "support/Compress.h"
#include "support/ScriptedPeer.h"

extern char** environ;

namespace {

// A list reply as the record queries get it: 2,000,000 bytes of records.
std::string ListReply() {
    std::string text;
    // A record takes about 91 bytes, so some 22,000 are built and i * 7919 stays near 174 million,
    // well inside an int. The remainder scatters the numbers but keeps them at eight digits: i =
    // 127 gives 1005713 % 999983 = 5730, hence K110005730.
    for (int i = 0; text.size() < 2000000; ++i)
        text += "\a<RID>" + std::to_string(400000 + i) + "</RID><NUM>K1" + std::to_string(10000000 + i * 7919 % 999983) +
                "</NUM><DES>" + (i % 3 ? "SHANGHAI" : "HONG KONG") + "</DES><W>" + std::to_string(i % 977) +
                ".5</W><DT>2026-12-" + std::to_string(10 + i % 19) + "</DT>\a\n";
    text.resize(2000000);
    return text;
}

std::string Gzip(const std::string& text) { return orvik::test::Compress(text, 31); }

// Frames a body for HTTP/1.1 chunked transfer: size in hex, CRLF, the bytes, CRLF, and a zero-size
// chunk as the end. With 8192, a body of 20000 bytes goes out in chunks of 2000, 2000 and e20. An
// empty body gives just the end mark; chunk must be above zero, or the loop never advances.
std::string Chunked(const std::string& body, std::size_t chunk) {
    std::string wire;
    char size[16];
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        std::string part = body.substr(at, chunk);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        wire += size + part + "\r\n";
    }
    return wire + "0\r\n\r\n";
}

const std::string& Text() {
    static const std::string text = ListReply();
    return text;
}

std::string GzipReply(bool chunked) {
    std::string body = Gzip(Text());
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n";
    if (chunked)
        return head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(body, 8192);
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void Fetch(benchmark::State& state, bool chunked) {
    orvik::test::ScriptedPeer server({GzipReply(chunked)});
    std::vector<char> buffer;
    orvik::CWebRequest request;
    if (!orvik::AllocateNetworkBuffer(buffer, request))
        throw std::runtime_error("no network buffer");
    for (auto _ : state) {
        orvik::SetupWebRequest(request, buffer.data(), static_cast<unsigned>(server.Port()), false);
        request.host = "127.0.0.1";
        request.path = "/cgi-bin/REriv.dll?ECTrans";
        int result = orvik::SendWebRequest(request);
        // The result is the inflated length, so a reply cut short shows as a mismatch.
        // SkipWithError only marks the run as failed; the break is what ends the loop.
        if (result != static_cast<int>(Text().size())) {
            state.SkipWithError("wrong length");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}

// The same reply fetched by the curl program (its start-up included: that is
// what running curl costs), written to /dev/null after inflating it.
void Curl(benchmark::State& state, bool chunked) {
    orvik::test::ScriptedPeer server({GzipReply(chunked)});
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/cgi-bin/REriv.dll?ECTrans";
    std::vector<std::string> args = {"/usr/bin/curl", "--compressed", "-s", "-o", "/dev/null", url};
    // The pointers lead into the strings of args, so args must stay unchanged while argv is in
    // use; the spawn needs the closing null.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot run curl");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A failed exec may show only as exit status 127 while posix_spawn returns 0, so the
        // status is tested as well.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}

// curl's own measure of the transfer (%{time_total}: from the start of the
// connection to the end of the body), without the program's start-up.
void CurlTransferOnly(benchmark::State& state, bool chunked) {
    orvik::test::ScriptedPeer server({GzipReply(chunked)});
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/cgi-bin/REriv.dll?ECTrans";
    std::vector<std::string> args = {"/usr/bin/curl", "--compressed", "-s", "-o", "/dev/null", "-w",
                                     "%{time_total}", url};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // Reading stops at end of file, which comes only when no write end is open: the parent has
        // just closed its own, and curl's goes when it exits. Were the parent's still open, the
        // read would block for good.
        std::string text;
        char buf[64];
        ssize_t n;
        while ((n = ::read(out[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        if (spawned == 0)
            ::waitpid(pid, &status, 0);
        double seconds = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        (void)end;
        // After a failed spawn status is still 0 and looks like a normal exit, so spawned is
        // tested by itself. Empty output makes from_chars report an error.
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || error != std::errc()) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}

void BM_SendWebRequestGzip(benchmark::State& state) { Fetch(state, false); }
void BM_CurlTransferOnlyGzip(benchmark::State& state) { CurlTransferOnly(state, false); }
void BM_CurlTransferOnlyGzipChunked(benchmark::State& state) { CurlTransferOnly(state, true); }
void BM_CurlCompressedGzip(benchmark::State& state) { Curl(state, false); }
void BM_SendWebRequestGzipChunked(benchmark::State& state) { Fetch(state, true); }
void BM_CurlCompressedGzipChunked(benchmark::State& state) { Curl(state, true); }

} // namespace

BENCHMARK(BM_SendWebRequestGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCompressedGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time takes the seconds given to SetIterationTime, so 0.0045 is reported as 4.5 ms and the
// spawning and pipe reading are left out.
BENCHMARK(BM_CurlTransferOnlyGzip)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SendWebRequestGzipChunked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCompressedGzipChunked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlTransferOnlyGzipChunked)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
