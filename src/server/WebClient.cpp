/*
 * Carries out one HTTP exchange over a plain socket and leaves the reply, zero-terminated, in the
 * caller's memory area. SetupWebRequest must come first, since it points the request at its body,
 * header and cookie parts of that area; the caller then fills in host, path and perhaps a body.
 * SendWebRequest composes the text, connects or reuses the kept socket, parses the header, reads
 * the body by length, by chunks or to the end, and inflates it if needed. Its result is the body
 * length or a negative code. Cookies and a kept socket pass from one request to the next through
 * CWebRequest.
 */
#include "server/WebClient.h"

#include "server/Http.h"
#include "server/SocketConnection.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace orvik {

namespace {

using detail::ConnectResult;
using detail::SocketConnection;

constexpr const char* kAcceptList =
    "image/gif, image/jpeg, image/pjpeg, image/pjpeg, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, application/x-shockwave-flash, */*\r\n";
constexpr const char* kUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.2; Trident/4.0; .NET CLR 1.1.4322; InfoPath.1)\r\n";

// The presence of a body, even an empty one, decides between POST and GET. The accept list and the
// user agent bring their own line ends, so nothing may be added after them. The version is written
// with one decimal, 1.1 as "1.1".
std::string ComposeRequest(const CWebRequest& r) {
    char version[16];
    auto [end, error] = std::to_chars(version, version + sizeof version, r.httpVersion, std::chars_format::fixed, 1);
    std::string text = (r.body ? "POST " : "GET ") + r.path + " HTTP/" +
                       std::string(version, error == std::errc() ? end : version) + "\r\nAccept: " + kAcceptList +
                       "Accept-Language: " + (r.english ? "en-us" : "zh-cn") + "\r\n";
    if (r.acceptCompression)
        text += "Accept-Encoding: gzip, deflate\r\n";
    text += "Host: " + r.host;
    if (r.port != 80)
        text += ":" + std::to_string(r.port);
    text += "\r\n";
    text += kUserAgent;
    if (r.body)
        text += "Content-Length: " + std::to_string(r.body->size()) +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\n";
    if (r.cookies != nullptr && std::strlen(r.cookies) > 2)
        text += std::string("Cookie: ") + r.cookies + "\r\n";
    text += r.keepAlive ? "Connection: Keep-Alive\r\n" : "Connection: Close\r\n";
    text += "\r\n";
    return text;
}

// Header bytes one per receive call, so that nothing of the body is taken,
// until a line feed comes fewer than 5 bytes after the previous one; the
// stop position becomes a zero byte.
int ReadHeader(SocketConnection& c, char* into, int bound) {
    // The blank line is found by distance: after the line feed of the last field, "\r\n" brings
    // the next one at a count of 2, which ends the loop. That line feed is not counted in the
    // result and is overwritten by the zero. When the bound is reached the zero lands on
    // into[bound], so the buffer needs bound + 1 bytes.
    int pos = 0;
    int sinceLineFeed = 0;
    while (pos < bound) {
        if (c.Receive(into + pos, 1) == 0)
            break;
        ++sinceLineFeed;
        if (into[pos] == '\n') {
            if (sinceLineFeed < 5)
                break;
            sinceLineFeed = 0;
        }
        ++pos;
    }
    into[pos] = 0;
    return pos;
}

// Until `length` bytes are held or the connection ends. Asking for no more
// than what is still missing takes exactly what single bytes would.
int ReadExactly(SocketConnection& c, char* into, int length) {
    // A length of zero reads nothing and returns 0. A result below the length means that the
    // connection ended, failed or timed out.
    int held = 0;
    while (held < length) {
        int n = c.Receive(into + held, length - held);
        if (n == 0)
            break;
        held += n;
    }
    return held;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; };
               return up(x) == up(y);
           });
}

bool Contains(std::string_view text, std::string_view word) { return FindNoCase(text, word) != std::string_view::npos; }

// The decimal value after the first space of a line, or -1.
int StatusOf(std::string_view line) {
    // "HTTP/1.1 200 OK" gives 200. from_chars skips no white space, so a second space before the
    // number gives -1.
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return -1;
    int value = -1;
    auto [end, error] = std::from_chars(line.data() + space + 1, line.data() + line.size(), value);
    (void)end;
    return error == std::errc() ? value : -1;
}

// The 4xx range is left out, which lets 400 serve as the mark of an unusable reply.
bool Accepted(int status) { return (status >= 100 && status <= 399) || (status >= 500 && status <= 999); }

// The cookie text becomes what the reply set, and each earlier cookie whose
// name the new text lacks is carried over while it fits with room to spare.
void MergeCookies(CWebRequest& r, std::string_view header) {
    std::string collected;
    // A reply that sets no cookie leaves the stored text untouched.
    if (!detail::CollectSetCookies(header, collected))
        return;
    if (collected.empty() || static_cast<int>(collected.size()) >= r.cookieCapacity)
        return;
    std::string earlier = r.cookies;
    std::string merged = collected;
    std::size_t from = 0;
    while (from < earlier.size()) {
        std::size_t stop = earlier.find(';', from);
        if (stop == std::string::npos)
            stop = earlier.size();
        std::string_view cookie = std::string_view(earlier).substr(from, stop - from);
        from = stop + 1;
        while (!cookie.empty() && cookie.front() == ' ')
            cookie.remove_prefix(1);
        std::size_t eq = cookie.find('=');
        if (cookie.empty() || eq == std::string_view::npos)
            continue;
        // The name is compared with its "=", so a cookie set anew by the reply replaces the
        // earlier value.
        std::string name = std::string(cookie.substr(0, eq + 1));
        if (collected.find(name) != std::string::npos)
            continue;
        // Room must exceed both 64 and the cookie with its ";". With 65 bytes free, a 63-byte
        // cookie takes 64 and leaves one for the final zero; a 64-byte one ends the carrying over,
        // and the cookies after it are dropped too.
        int room = r.cookieCapacity - static_cast<int>(merged.size());
        if (room <= 64 || static_cast<int>(cookie.size()) + 1 >= room)
            break;
        merged.append(cookie).push_back(';');
    }
    std::memcpy(r.cookies, merged.c_str(), merged.size() + 1);
}

void ParseHeader(CWebRequest& r, std::string_view header, bool& keepAliveGranted) {
    // Refusal is the starting state: each early return below leaves status 400, which
    // SendWebRequest turns into -102. Those returns also skip the cookies of the reply.
    r.status = 400;
    r.encoding = 0;
    r.chunked = false;
    r.contentLength = -1;
    std::size_t lineFeed = header.find('\n');
    if (header.empty() || lineFeed == std::string_view::npos)
        return;
    std::string_view first = header.substr(0, lineFeed);
    if (first.find(' ') == std::string_view::npos)
        return;
    int status = StatusOf(first);
    if (!Accepted(status))
        return;
    r.status = status;
    std::size_t fields = lineFeed + 1;
    // A final status line may follow directly under an interim one, without a blank line between.
    // "HTTP/1.1 100 Continue" followed by "HTTP/1.1 200 OK" then counts as 200, and the fields are
    // read from the line after it. Otherwise the status stays interim and the caller reads another
    // header if it is 100.
    if (status >= 100 && status <= 199) {
        std::size_t nextEnd = header.find('\n', fields);
        std::string_view next = header.substr(fields, nextEnd == std::string_view::npos ? header.npos : nextEnd - fields);
        int nextStatus = StatusOf(next);
        if (next.size() >= 5 && EqualNoCase(next.substr(0, 5), "HTTP/") && nextStatus >= 100 && nextStatus <= 999) {
            r.status = nextStatus;
            fields = nextEnd == std::string_view::npos ? header.size() : nextEnd + 1;
        }
    }
    if ((r.status >= 200 && r.status <= 399) || (r.status >= 500 && r.status <= 999)) {
        // The first occurrence of each field counts; the flags make later repeats fall through
        // unread.
        bool seenConnection = false, seenLength = false, seenTransfer = false, seenEncoding = false;
        for (std::size_t at = fields; at < header.size();) {
            std::size_t end = header.find('\n', at);
            if (end == std::string_view::npos)
                end = header.size();
            std::string_view line = header.substr(at, end - at);
            at = end + 1;
            std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            std::string_view name = line.substr(0, colon);
            std::string_view value = line.substr(colon + 1);
            if (!seenConnection && EqualNoCase(name, "Connection")) {
                seenConnection = true;
                // The socket is kept only when the request asked for it and the server says so in
                // words; the HTTP/1.1 default of staying open is not relied on.
                keepAliveGranted = r.keepAlive && Contains(value, "keep-alive");
            } else if (!seenLength && EqualNoCase(name, "Content-Length")) {
                seenLength = true;
                std::size_t digits = value.find_first_not_of(" \t");
                long long length = -1;
                if (digits != std::string_view::npos) {
                    auto [end2, error] = std::from_chars(value.data() + digits, value.data() + value.size(), length);
                    (void)end2;
                    if (error == std::errc::result_out_of_range)
                        length = LLONG_MAX;
                    else if (error != std::errc())
                        length = -1;
                }
                // A length that is missing, unreadable or negative becomes -1, meaning unknown.
                // One too large for an int becomes INT_MAX, so it meets the size check in
                // SendWebRequest instead of wrapping to a small number.
                r.contentLength = length < 0 ? -1 : static_cast<int>(std::min<long long>(length, INT_MAX));
            } else if (!seenTransfer && EqualNoCase(name, "Transfer-Encoding")) {
                seenTransfer = true;
                r.chunked = Contains(value, "chunked");
            } else if (!seenEncoding && EqualNoCase(name, "Content-Encoding")) {
                seenEncoding = true;
                r.encoding = Contains(value, "gzip") ? 1 : Contains(value, "deflate") ? 2 : 0;
            }
        }
    }
    MergeCookies(r, header);
}

// Hexadecimal, read backwards from the end of the line after dropping the
// trailing characters below "0": at most six digits.
int ChunkSize(const char* line, int length) {
    // For "1a\r\n" the line end is dropped, "a" gives 10 and "1" gives 16, together 26. Six digits
    // reach 16777215 at most, so the result is never negative. A line without digits gives 0,
    // which the caller takes as the last chunk.
    while (length > 0 && static_cast<unsigned char>(line[length - 1]) < '0')
        --length;
    int size = 0;
    int shift = 0;
    for (int i = length - 1; i >= 0 && shift < 24; --i, shift += 4) {
        char ch = line[i];
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 32);
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else
            break;
        size |= digit << shift;
    }
    return size;
}

// Inflates the raw deflate stream in `data` into the area, never past the
// body capacity: a reply that would not fit fails instead of growing memory.
int Inflate(CWebRequest& r, int held) {
    // The output goes to the area that holds the compressed bytes, so the input has to be moved
    // out first or it would be overwritten while being read.
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<std::size_t>(held)]);
    if (!copy)
        return -200;
    std::memcpy(copy.get(), r.area, static_cast<std::size_t>(held));
    int skip = r.encoding == 1 ? 10 : 0; // the fixed gzip header
    if (held <= skip)
        return -201;
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data with no header or checksum; hence
    // the gzip header is skipped by hand, and the gzip trailer is simply left over as input.
    int init = inflateInit2(&stream, -15);
    if (init != Z_OK)
        return init == Z_MEM_ERROR ? -200 : -201;
    stream.next_in = reinterpret_cast<Bytef*>(copy.get() + skip);
    stream.avail_in = static_cast<uInt>(held - skip);
    stream.next_out = reinterpret_cast<Bytef*>(r.area);
    stream.avail_out = static_cast<uInt>(r.bufferSize - 1);
    // One call has to finish the stream. If the output space runs out first, the result is not
    // Z_STREAM_END and the reply fails with -201. The space is one byte short of the buffer, for
    // the final zero.
    int result = inflate(&stream, Z_FINISH);
    uLong produced = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced < 1 || produced > static_cast<uLong>(r.bufferSize - 1))
        return -201;
    r.area[produced] = 0;
    return static_cast<int>(produced);
}

// A steady clock suits measuring the time between uses; it does not jump when the system time is
// set, and it gives no date.
std::uint64_t TickMilliseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

// The request owns its kept socket between exchanges.
CWebRequest::~CWebRequest() {
    if (keptSocket >= 0)
        ::close(keptSocket);
}

// The area is borrowed and must outlive the request. Without reset, only the per-request values
// are cleared: the kept socket, cookies, time-outs and options carry on to the next exchange.
void SetupWebRequest(CWebRequest& r, char* area, unsigned port, bool reset) {
    r.area = area;
    r.headerArea = area != nullptr ? area + kWebHeaderOffset : nullptr;
    r.headerAreaSize = kWebHeaderAreaSize;
    r.port = port;
    r.host.clear();
    r.path.clear();
    r.body = nullptr;
    r.status = 400;
    r.encoding = 0;
    r.chunked = false;
    r.contentLength = -1;
    if (reset) {
        if (r.keptSocket >= 0)
            ::close(r.keptSocket);
        r.keptSocket = -1;
        r.httpVersion = 1.1;
        r.acceptCompression = true;
        r.keepAlive = false;
        r.english = false;
        r.sendTimeoutMs = 60000;
        r.receiveTimeoutMs = 180000;
        r.connectWaitMs = 30000;
        r.bufferSize = kWebBodyCapacity;
        r.cookieCapacity = kWebCookieCapacity;
        r.cookies = area != nullptr ? area + kWebCookieOffset : nullptr;
        r.lastUse = 0;
    }
}

bool AllocateNetworkBuffer(std::vector<char>& buffer, CWebRequest& request) {
    try {
        // Assigning may move the vector's storage, so the request is set up again afterwards. If
        // memory runs out, the request is left as it was.
        buffer.assign(kNetworkBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    SetupWebRequest(request, buffer.data(), 80, true);
    return true;
}

int SendWebRequest(CWebRequest& r) {
    if (r.area == nullptr || r.headerArea == nullptr || r.host.empty())
        return -1;
    if (r.path.empty())
        return -3;
    if (r.bufferSize < 4096)
        return -900;

    // The socket is taken out of the request before anything can fail. From here the local
    // connection owns it and closes it on every early return, so the request never holds a closed
    // descriptor.
    int kept = r.keptSocket;
    r.keptSocket = -1;
    if (kept >= 0 && !r.keepAlive) {
        ::close(kept);
        kept = -1;
    }
    SocketConnection c(kept);
    // A reused socket still leads to the peer it was opened for, with the time-outs set then; host
    // and port now only shape the Host line.
    if (kept < 0) {
        switch (c.Open(r.host, static_cast<int>(r.port), r.connectWaitMs, r.sendTimeoutMs, r.receiveTimeoutMs)) {
        case ConnectResult::Socket: return -100;
        case ConnectResult::Resolve: return -103;
        case ConnectResult::SendOption:
        case ConnectResult::Connect:
        case ConnectResult::Blocking: return -120;
        case ConnectResult::ReceiveOption: return -121;
        case ConnectResult::NonBlocking: return -122;
        case ConnectResult::Ok: break;
        }
    }
    // Send reports no failure. If no header comes back, the empty text parses as status 400 and
    // the result is -102.
    c.Send(ComposeRequest(r));
    if (r.body)
        c.Send(*r.body);

    std::memset(r.area, 0, static_cast<std::size_t>(r.bufferSize));
    bool keepAliveGranted = false;
    int headerLength = ReadHeader(c, r.headerArea, r.headerAreaSize - 1);
    ParseHeader(r, std::string_view(r.headerArea, static_cast<std::size_t>(headerLength)), keepAliveGranted);
    // Interim replies are skipped, each header overwriting the one before. The loop also ends when
    // the peer closes, since an empty header sets 400.
    while (r.status == 100) {
        headerLength = ReadHeader(c, r.headerArea, r.headerAreaSize - 1);
        ParseHeader(r, std::string_view(r.headerArea, static_cast<std::size_t>(headerLength)), keepAliveGranted);
    }
    if (!Accepted(r.status))
        return -102;
    // A chunked body is framed by its chunks: a Content-Length beside it is ignored.
    if (r.chunked)
        r.contentLength = -1;
    // The connection closes on this return, even if the server granted keep-alive.
    if (r.contentLength == 0)
        return 0;

    char* body = r.area;
    std::memset(body, 0, 64000);
    if (r.contentLength > r.bufferSize)
        return -204;
    // One byte stays free for the zero written at body[held]. With no length announced, reading
    // goes on until the peer closes or this limit is reached.
    int limit = (r.contentLength >= 0 && r.contentLength < r.bufferSize) ? r.contentLength : r.bufferSize - 1;
    int held = 0;
    // A body cut short by the peer (fewer bytes than announced, or a chunked
    // body without its last chunk) is a failure: the cleared area would
    // otherwise pass for the missing bytes.
    bool cut = false;
    if (r.chunked) {
        for (;;) {
            char line[12];
            int n = 0;
            bool ended = false;
            while (n < 12) {
                if (c.Receive(line + n, 1) == 0) {
                    ended = true;
                    break;
                }
                if (line[n++] == '\n')
                    break;
            }
            // The peer ended the connection inside a size line, before the last chunk was seen.
            if (ended && (n == 0 || line[n - 1] != '\n')) {
                cut = true;
                break;
            }
            int size = ChunkSize(line, n);
            if (size <= 0)
                break;
            // The body never runs past the limit; what does not fit is left unread.
            int wanted = std::min(size, limit - held);
            int got = ReadExactly(c, body + held, wanted);
            held += got;
            if (got < wanted) {
                cut = true;
                break;
            }
            // With a limit of 1000 and 900 held, a chunk of 300 gives 100 wanted. The full area
            // ends the loop here without counting as a cut.
            if (wanted < size)
                break;
            // The line end after the chunk data must be consumed, or the next size line would
            // start with it and read as size 0.
            char lineEnd[2];
            if (ReadExactly(c, lineEnd, 2) < 2) {
                cut = true;
                break;
            }
        }
    } else {
        held = ReadExactly(c, body, limit);
        // Without an announced length, the end of the connection is the regular end of the body,
        // so nothing can be called missing.
        cut = r.contentLength >= 0 && held < r.contentLength;
    }
    // Release gives up ownership, so the destructor of the connection leaves the kept socket open.
    if (keepAliveGranted)
        r.keptSocket = c.Release();
    else
        c.Close();
    body[held] = 0;
    if (cut) {
        // After a cut the stream has ended or stands at an unknown place, so it cannot carry
        // another exchange.
        if (r.keptSocket >= 0) {
            ::close(r.keptSocket);
            r.keptSocket = -1;
        }
        return kWebBodyCut;
    }

    int result;
    if ((r.encoding == 1 || r.encoding == 2) && held >= 2) {
        result = Inflate(r, held);
        if (result < 0)
            return result;
    } else {
        result = r.contentLength >= 0 ? r.contentLength : held;
    }
    // From now on this is the length of the decoded body, no longer the announced one. The time of
    // last use is set on this path only.
    r.contentLength = result;
    r.lastUse = TickMilliseconds();
    return result;
}

// Works on bytes, not characters: the GBK bytes D6 D0 become "%D6%D0", and a space becomes "%20"
// rather than "+".
std::string PercentEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        // Bytes above 127 may be negative as char; unsigned, their high half stays within 0 to 15
        // as an index into kHex.
        auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

} // namespace orvik
