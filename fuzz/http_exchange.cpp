// The three HTTP/1.0 exchanges (PostTransaction, GetWithCookies,
// DownloadBaseData) against the loopback peer, which answers with the input
// after its first byte. The first byte picks the exchange (bits 0-1) and the
// size of the caller's buffer (bits 2-3), as the callers of each pass them.

#include <cstring>
#include <filesystem>
#include <vector>

#include "server/Http.h"
#include "support/FuzzSupport.h"
#include "support/LoopbackPeer.h"

using namespace orvik;

namespace {

constexpr HttpTimeouts kShortTimeouts{2000, 2000};
constexpr std::uint8_t kMask = 0x1D;

void Post(int port, int bufferSize, std::size_t sent) {
    // Exactly the caller's size, so that a byte written past it is seen.
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize), 'x');
    int length = PostTransaction("127.0.0.1", port, "/cgi-bin/REriv.dll?ECTrans", "<WER>1</WER><DATA>..\a</DATA>\n",
                                 buffer.data(), bufferSize, kShortTimeouts);
    FUZZ_CHECK(length >= -6);
    if (length < 0)
        return;
    FUZZ_CHECK(length < bufferSize && buffer[static_cast<std::size_t>(length)] == 0);
    FUZZ_CHECK(static_cast<std::size_t>(length) <= sent); // nothing but what came
}

void Get(int port, int bufferSize, std::size_t sent, bool withCookies) {
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize), 'x');
    std::string cookies = withCookies ? "ASPSESSIONID=ABCDEF;" : "";
    int length = GetWithCookies("127.0.0.1", "/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=demo", buffer.data(),
                                static_cast<unsigned>(bufferSize), cookies, withCookies ? "http://127.0.0.1/" : nullptr,
                                port, kShortTimeouts);
    FUZZ_CHECK(cookies.size() <= 1023);
    if (length < 0)
        return;
    FUZZ_CHECK(length < bufferSize && buffer[static_cast<std::size_t>(length)] == 0);
    FUZZ_CHECK(static_cast<std::size_t>(length) <= sent);
}

void Download(int port, int chunkSize, std::size_t sent) {
    static const std::filesystem::path file = fuzz::ScratchDir::Path() / "0.dat";
    std::filesystem::remove(file);
    // The command's area is one byte longer than the chunk; the full-size one is made once.
    static std::vector<char> large(4000000);
    std::vector<char> small;
    if (chunkSize + 1 < static_cast<int>(large.size()))
        small.assign(static_cast<std::size_t>(chunkSize) + 1, 'x');
    std::vector<char>& buffer = small.empty() ? large : small;
    int redirectPort = port;
    int result = DownloadBaseData("127.0.0.1", redirectPort, "halbo", buffer.data(), chunkSize, file, kMask,
                                  kShortTimeouts);
    FUZZ_CHECK(result == 0 || result == 1 || result == -100 || result == -101 || result == -102 || result == -103);
    if (result == 1) {
        // A redirect: the address at the start of the buffer, the port in range.
        FUZZ_CHECK(redirectPort >= 80 && redirectPort <= 65535);
        std::string address(buffer.data(), strnlen(buffer.data(), buffer.size()));
        FUZZ_CHECK(address.size() >= 7 && address.size() <= 16);
        FUZZ_CHECK(address.find_first_not_of("0123456789.") == std::string::npos);
        return;
    }
    FUZZ_CHECK(redirectPort == port);
    if (result == 0) {
        std::error_code ec;
        auto stored = std::filesystem::file_size(file, ec);
        FUZZ_CHECK(!ec && stored < sent);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    fuzz::LoopbackPeer& peer = fuzz::LoopbackPeer::Instance();
    std::string_view reply = fuzz::AsText(data + 1, size - 1);
    peer.SetReply(reply);
    // The sizes the callers pass (the job's 1,024, the UI thread's 4,096 and
    // 128,000), a small one that makes every bound bite, and the base data
    // command's chunk of 3,999,999.
    static constexpr int kSizes[] = {1024, 4096, 128000, 64};
    int bufferSize = kSizes[(data[0] >> 2) & 3];
    switch (data[0] & 3) {
    case 0: Post(peer.Port(), bufferSize, reply.size()); break;
    case 1: Get(peer.Port(), bufferSize, reply.size(), false); break;
    case 2: Get(peer.Port(), bufferSize, reply.size(), true); break;
    case 3: Download(peer.Port(), bufferSize == 64 ? 3999999 : bufferSize, reply.size()); break;
    }
    return 0;
}
