#pragma once
// The HTTP/1.1 web client: one request record working on one network buffer
// allocated at start-up. It serves the long list replies of the courier's
// server (chunked, gzip or deflate) and the carrier's remote-area search page.
// One request at a time, on the user-interface thread.
//
// Network buffer layout:
//   0          2,048,000  request text, then the reply body
//   2,048,000     48,000  reply header text
//   2,096,004      1,148  cookie text (at most 1024 bytes used)
// The body may run on over the header area once the header has been parsed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

inline constexpr std::size_t kNetworkBufferSize = 2097152;
inline constexpr int kWebHeaderOffset = 2048000;
inline constexpr int kWebHeaderAreaSize = 48000;
inline constexpr int kWebCookieOffset = 2096004;
inline constexpr int kWebBodyCapacity = 2096000;
inline constexpr int kWebCookieCapacity = 1024;

class CWebRequest {
public:
    CWebRequest() = default;
    // A kept socket belongs to exactly one record.
    CWebRequest(const CWebRequest&) = delete;
    CWebRequest& operator=(const CWebRequest&) = delete;
    ~CWebRequest();

    // Connection kept for reuse; only when keep-alive was requested and granted.
    int keptSocket = -1;
    double httpVersion = 1.1;
    bool acceptCompression = true;
    bool keepAlive = false;
    bool english = false;      // Accept-Language en-us, else zh-cn
    unsigned port = 80;        // per request; written into Host when not 80
    int sendTimeoutMs = 60000;
    int receiveTimeoutMs = 180000;
    int connectWaitMs = 30000;
    int bufferSize = kWebBodyCapacity; // body capacity; below 4096 a request fails with -900
    int cookieCapacity = kWebCookieCapacity;
    char* area = nullptr;    // request text, then the body
    char* cookies = nullptr; // zero-terminated cookie text
    // Per request:
    std::string host;
    std::string path;        // path and query
    const std::string* body = nullptr; // form body: POST with it, GET without
    int status = 400;        // 400 until a status line is read
    int encoding = 0;        // 0 none, 1 gzip, 2 deflate
    bool chunked = false;
    int contentLength = -1;  // from the header, -1 when absent; afterwards the body length
    char* headerArea = nullptr;
    int headerAreaSize = kWebHeaderAreaSize;
    std::uint64_t lastUse = 0; // steady-clock milliseconds at the end of the last request
};

// Prepares `request` for a request on `area` (a network buffer): header area
// at area + 2,048,000, the port, per-request fields cleared. With `reset`
// also the start-up values (used once, at start-up).
void SetupWebRequest(CWebRequest& request, char* area, unsigned port, bool reset);

// Allocates and zeroes the network buffer and sets the record up with reset;
// false when the memory cannot be had.
bool AllocateNetworkBuffer(std::vector<char>& buffer, CWebRequest& request);

// Sends the request whose host, path and body the caller has set and reads
// the reply. Results: -1 record without area, header area or host; -3 no
// path; -900 buffer too small; -100 socket; -103 host name not resolved;
// -120 send time-out option, connection or mode switch; -121 receive time-out
// option; -122 non-blocking switch; -102 status not accepted; -204 announced
// body larger than the capacity; -200 no memory for decompression; -201
// decompression failed (also when it would not fit the buffer); -205 the
// connection ended before the announced length or the last chunk; 0 no body;
// above 0 the body length, the body zero-terminated at the area start.
int SendWebRequest(CWebRequest& request);
constexpr int kWebBodyCut = -205;

// Form values for an application/x-www-form-urlencoded body: every byte but
// letters, digits and "-_.~" as %XX.
std::string PercentEncode(std::string_view value);

} // namespace orvik
