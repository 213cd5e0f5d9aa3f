// The HTTP/1.1 web client (SendWebRequest) on the network buffer, against the
// loopback peer answering with the input after its first byte: status lines
// (100 Continue too), header fields, Content-Length, chunks, gzip and
// deflate, cookies. The first byte sets the request:
//   bit 0  no Accept-Encoding        bit 1  keep-alive asked
//   bit 2  POST with a form body     bit 3  cookies held from an earlier reply
//   bits 4-5  body capacity: the full 2,096,000 bytes, 4,096, 64,000 or 1,000,000
//   bit 6  HTTP/1.0 in the request line

#include <cstring>
#include <vector>

#include "server/WebClient.h"
#include "support/FuzzSupport.h"
#include "support/LoopbackPeer.h"

using namespace orvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    fuzz::LoopbackPeer& peer = fuzz::LoopbackPeer::Instance();
    std::string_view reply = fuzz::AsText(data + 1, size - 1);
    peer.SetReply(reply);

    // One network buffer for the run, as the program allocates it at start.
    static std::vector<char> buffer;
    CWebRequest request;
    if (buffer.empty()) {
        FUZZ_CHECK(AllocateNetworkBuffer(buffer, request));
    }
    SetupWebRequest(request, buffer.data(), static_cast<unsigned>(peer.Port()), true);
    const std::uint8_t options = data[0];
    request.acceptCompression = (options & 1) == 0;
    request.keepAlive = (options & 2) != 0;
    static constexpr int kCapacities[] = {kWebBodyCapacity, 4096, 64000, 1000000};
    request.bufferSize = kCapacities[(options >> 4) & 3];
    if (options & 64)
        request.httpVersion = 1.0;
    request.sendTimeoutMs = 2000;
    request.receiveTimeoutMs = 2000;
    request.connectWaitMs = 2000;
    request.host = "127.0.0.1";
    request.path = "/cgi-bin/REriv.dll?ECTrans";
    const std::string body = "w=halbo&cno=" + PercentEncode("AB4 0007&x=1");
    if (options & 4)
        request.body = &body;
    // The cookie area outlives a request: each input starts from its own cookies.
    std::strcpy(request.cookies, (options & 8) ? "ASPSESSIONID=ABC; lang=zh;" : "");

    int result = SendWebRequest(request);
    request.body = nullptr;

    // The cookie text always fits its area with its terminator.
    FUZZ_CHECK(strnlen(request.cookies, static_cast<std::size_t>(request.cookieCapacity)) <
               static_cast<std::size_t>(request.cookieCapacity));
    if (result > 0) {
        // The body is zero-terminated at the area start and within the capacity.
        FUZZ_CHECK(result < request.bufferSize);
        FUZZ_CHECK(request.area[result] == 0);
        FUZZ_CHECK(request.contentLength == result);
        // Without decompression every body byte came from the peer.
        if (request.encoding == 0)
            FUZZ_CHECK(static_cast<std::size_t>(result) <= reply.size());
    }
    return 0;
}
