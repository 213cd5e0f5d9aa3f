/*
 * Runs blocking-style HTTP/1.0 exchanges, one connection per call: posting a transaction,
 * downloading the base data file, and fetching a page with cookies. Each sends its request, reads
 * the status line and the header byte by byte so that no body byte is swallowed, then reads the
 * body. The caller's one buffer serves all these stages in turn, so anything needed from the
 * header must be taken before the body overwrites it. Failures come back as negative numbers whose
 * meaning differs between the three functions. The rest parses replies: cookies, redirect
 * addresses and searches that respect double-byte text.
 */
#include "server/Http.h"

#include "server/Envelope.h"
#include "server/SocketConnection.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace orvik {

// Returns a reference into `address`, which must outlive its use.
const std::string& GetServerHost(const ServerAddress& address) {
    return address.redirectHost.empty() ? address.defaultHost : address.redirectHost;
}

namespace {

using detail::ConnectResult;

// The HTTP/1.0 exchanges use one time-out for sending and receiving.
class Connection : public detail::SocketConnection {
public:
    ConnectResult Open(std::string_view host, int port, const HttpTimeouts& t) {
        return SocketConnection::Open(host, port, t.connectMs, t.sendReceiveMs, t.sendReceiveMs);
    }
};

// Stores bytes from `pos` until a line feed, the end of the connection or
// `bound`; the line feed (or the stop position) becomes a zero byte, whose
// position is returned. One byte per call: nothing past the line is taken.
int ReadStatusLine(Connection& c, char* buffer, int pos, int bound) {
    // `bound` is the last position that may be written, since the closing zero byte can land
    // there; the buffer must hold bound + 1 bytes.
    while (pos < bound) {
        if (c.Receive(buffer + pos, 1) == 0)
            break;
        if (buffer[pos] == '\n')
            break;
        ++pos;
    }
    buffer[pos] = 0;
    return pos;
}

// Stores header bytes from `pos` until a line feed comes fewer than 5 bytes
// after the previous one (the status line's counts as the first), the end of
// the connection or `bound`; the stop position becomes a zero byte.
int ReadHeader(Connection& c, char* buffer, int pos, int bound) {
    int sinceLineFeed = 0;
    while (pos < bound) {
        if (c.Receive(buffer + pos, 1) == 0)
            break;
        ++sinceLineFeed;
        if (buffer[pos] == '\n') {
            // An empty line is CR LF, 2 bytes after the previous line feed, or 1 byte for a bare
            // line feed. The shortest header that reads on is 5 bytes, such as "A:b" with CR LF.
            if (sinceLineFeed < 5)
                break;
            sinceLineFeed = 0;
        }
        ++pos;
    }
    buffer[pos] = 0;
    return pos;
}

// Reads until `limit` bytes are held or the connection ends. Asking for no
// more than what is still missing reads exactly what single bytes would.
int ReadBody(Connection& c, char* buffer, int limit) {
    // One Receive may deliver less than was asked for, so the loop goes on until the limit or the
    // end of the connection.
    int held = 0;
    while (held < limit) {
        int n = c.Receive(buffer + held, limit - held);
        if (n == 0)
            break;
        held += n;
    }
    return held;
}

bool Contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

// Folds ASCII only, independent of the locale, so bytes from 0x80 up stay as they are.
unsigned char Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

constexpr const char* kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";

} // namespace

// Returns the body length, with the body zero-terminated in `buffer`, or a code from -2 to -6 that
// TransactionErrorText puts into words. A length of 0 is an empty body, not an error.
int PostTransaction(std::string_view host, int port, std::string_view path, std::string_view body, char* buffer,
                    int bufferSize, const HttpTimeouts& timeouts) {
    Connection c;
    switch (c.Open(host, port, timeouts)) {
    case ConnectResult::Socket: return -2;
    case ConnectResult::Resolve: return -3;
    case ConnectResult::SendOption:
    case ConnectResult::ReceiveOption:
    case ConnectResult::NonBlocking:
    case ConnectResult::Blocking: return -4;
    case ConnectResult::Connect: return -5;
    case ConnectResult::Ok: break;
    }
    // The length is counted in bytes and the body is sent unchanged, so it must already be in the
    // GBK that the content type declares.
    std::string head = "POST " + std::string(path) + " HTTP/1.0\r\nAccept: */*\r\nHost: " + std::string(host) +
                       "\r\n" + kUserAgent + "Content-Length: " + std::to_string(body.size()) +
                       "\r\nContent-Type: text/xml; charset=gbk\r\nConnection: close\r\n\r\n";
    c.Send(head);
    c.Send(body);

    int bound = bufferSize - 2;
    int statusEnd = ReadStatusLine(c, buffer, 0, bound);
    if (!Contains(buffer, "200"))
        return -6;
    // Starts on the status line's zero byte, so the status line and the header lie together in the
    // buffer as one text.
    int headerEnd = ReadHeader(c, buffer, statusEnd, bound);
    std::string_view head_text(buffer, static_cast<std::size_t>(headerEnd));
    // Without a usable Content-Length, reading goes on until the server closes or only the byte
    // for the terminator is left.
    int limit = bufferSize - 1;
    std::size_t at = FindNoCase(head_text, "Content-Length: ");
    if (at != std::string_view::npos) {
        // 16 is the length of "Content-Length: ". A length of 0, or one that would leave no room
        // for the closing zero byte, is ignored.
        int n = LeadingInt(head_text.substr(at + 16));
        if (n > 0 && n < bufferSize)
            limit = n;
    }
    // `head_text` looks into this buffer, so the length had to be read before this line.
    std::memset(buffer, 0, static_cast<std::size_t>(bufferSize));
    int length = ReadBody(c, buffer, limit);
    buffer[length] = 0;
    return length;
}

// Returns 0 when the file was written and 1 when the server named another host. In that case
// `buffer` holds the host, `port` its port, and the caller has to ask again there. Negative
// results are -100 for the connection, -101 for the reply, -102 for the file and -103 for an
// unusable redirect; `port` is left alone except on 1.
int DownloadBaseData(std::string_view host, int& port, std::string_view siteId, char* buffer, int chunkSize,
                     const std::filesystem::path& file, std::uint8_t mask, const HttpTimeouts& timeouts) {
    Connection c;
    if (c.Open(host, port, timeouts) != ConnectResult::Ok)
        return -100;
    std::string request = "GET /cgi-bin/REriv.dll?ECGetSysData&w=" + std::string(siteId) +
                          " HTTP/1.0\r\nAccept: */*\r\nHost: " + std::string(host) + "\r\n\r\n";
    c.Send(request);
    int bound = chunkSize - 1;
    ReadStatusLine(c, buffer, 0, bound);
    if (!Contains(buffer, "20") && !Contains(buffer, "30"))
        return -101;
    ReadHeader(c, buffer, 0, bound);
    // The first body byte tells the two kinds of reply apart: 'C' announces the data, anything
    // else is already the first character of a redirect address.
    if (c.Receive(buffer, 1) == 0)
        return -101;
    if (buffer[0] == 'C') {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out)
            return -102;
        bool more = true;
        while (more) {
            // Filling restarts at 0, so the leading 'C' is overwritten and never reaches the file.
            int held = 0;
            bool ended = false;
            while (held < chunkSize) {
                char byte;
                if (c.Receive(&byte, 1) == 0) {
                    more = false;
                    break;
                }
                buffer[held++] = static_cast<char>(static_cast<std::uint8_t>(byte) ^ mask);
                // The end is recognised on the byte as received, not on the masked one. The BEL
                // itself is stored too: with a mask of 0x20, 0x07 is written as 0x27.
                if (byte == '\a') {
                    ended = true;
                    break;
                }
            }
            out.write(buffer, held);
            if (ended)
                more = false;
        }
        // Flushing before the result is chosen lets a write that fails only now, such as on a full
        // disk, count as -102.
        return out.flush() ? 0 : -102;
    }
    // Counting starts at 1 because the first address byte is already in the buffer. Up to 61 bytes
    // are held, so the buffer needs at least that much room.
    int held = 1;
    while (held <= 60) {
        int n = c.Receive(buffer + held, 1);
        if (n == 0)
            break;
        ++held;
    }
    std::string text(buffer, static_cast<std::size_t>(held));
    // Cuts at the first zero byte, so that the length checks see only the text.
    text = text.substr(0, std::strlen(text.c_str()));
    int redirectPort = 80;
    if (!ParseRedirectReply(text, redirectPort))
        return -103;
    // ParseRedirectReply has cut off the port part, so only the host and its zero byte are copied.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    port = redirectPort;
    return 1;
}

// `cookies` goes both ways: it is sent with the request and replaced by what the reply sets. A 30x
// reply is not followed; its body and cookies are handed back like those of a 20x.
int GetWithCookies(std::string_view host, std::string_view pathAndQuery, char* buffer, unsigned bufferSize,
                   std::string& cookies, const char* referer, int port, const HttpTimeouts& timeouts) {
    Connection c;
    switch (c.Open(host, port, timeouts)) {
    case ConnectResult::Socket: return -100;
    case ConnectResult::Resolve: return -103;
    case ConnectResult::SendOption:
    case ConnectResult::ReceiveOption:
    case ConnectResult::NonBlocking:
    case ConnectResult::Blocking:
    case ConnectResult::Connect: return -120;
    case ConnectResult::Ok: break;
    }
    std::string request =
        "GET " + std::string(pathAndQuery) + " HTTP/1.0\r\nAccept: */*\r\nHost: " + std::string(host) + "\r\n";
    if (referer != nullptr)
        request += "Referer: " + std::string(referer) + "\r\n";
    request += kUserAgent;
    if (!cookies.empty())
        request += "Cookie: " + cookies + "\r\n";
    request += "\r\n";
    c.Send(request);

    int size = static_cast<int>(bufferSize);
    std::memset(buffer, 0, bufferSize);
    int bound = size - 1;
    ReadStatusLine(c, buffer, 0, bound);
    if (!Contains(buffer, "20") && !Contains(buffer, "30"))
        return -102;
    // Written over the status line, which has done its work by now.
    int headerEnd = ReadHeader(c, buffer, 0, bound);
    std::string_view header(buffer, static_cast<std::size_t>(headerEnd));

    std::string collected;
    // The reply's cookies replace the old ones rather than being merged. A reply without
    // Set-Cookie, or with 1024 bytes or more of cookies, leaves the old value in place.
    if (detail::CollectSetCookies(header, collected) && collected.size() < 1024)
        cookies = collected;

    // `header` looks into this buffer, so the cookies must be collected before it is cleared.
    std::memset(buffer, 0, bufferSize);
    int length = ReadBody(c, buffer, size - 1);
    buffer[length] = 0;
    return length;
}

namespace detail {

// Joins the cookies of all Set-Cookie lines into one request value. "a=1; Path=/" is cut before
// "Path=" and trimmed to "a=1;", then "b=2; HttpOnly" has none of the three attributes and gives
// "b=2;", so the result is "a=1;b=2;". Returns false, with `collected` untouched, when no such
// line exists.
bool CollectSetCookies(std::string_view header, std::string& collected) {
    if (FindNoCase(header, "Set-Cookie:") == std::string_view::npos)
        return false;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = FindNoCase(header.substr(from), "Set-Cookie:");
        if (at == std::string_view::npos)
            break;
        // `at` counts from `from`, hence the sum; 11 is the length of "Set-Cookie:".
        std::size_t start = from + at + 11;
        while (start < header.size() && header[start] == ' ')
            ++start;
        std::size_t lineEnd = header.find('\n', start);
        std::string_view line =
            header.substr(start, lineEnd == std::string_view::npos ? header.size() - start : lineEnd - start);
        std::size_t cut = std::string_view::npos;
        // The earliest of the three attributes wins. npos is the largest value, so an attribute
        // that is absent never lowers the minimum.
        for (const char* attribute : {"Path=", "Domain=", "Expires"})
            cut = std::min(cut, FindNoCase(line, attribute));
        std::string cookie;
        if (cut != std::string_view::npos) {
            cookie = std::string(line.substr(0, cut));
            while (!cookie.empty() && cookie.back() == ' ')
                cookie.pop_back();
            if (cookie.empty() || cookie.back() != ';')
                cookie += ';';
        } else {
            std::size_t stop = line.find_first_of("\r;");
            if (stop == std::string_view::npos) {
                if (lineEnd == std::string_view::npos)
                    break; // runs to the end of the header: dropped, and collection ends
                stop = line.size();
            }
            cookie = std::string(line.substr(0, stop)) + ";";
        }
        collected += cookie;
        // Resuming at the line feed guarantees progress and keeps the same line from being matched
        // twice.
        from = lineEnd == std::string_view::npos ? header.size() : lineEnd;
    }
    return true;
}

} // namespace detail

// Splits "host|port" and accepts the host only as four dotted numbers up to 255. "|8080" gives
// port 8080, while "|79", "|70000" or a port without digits gives 80. Both arguments may have been
// changed even when the result is false.
bool ParseRedirectReply(std::string& text, int& port) {
    port = 80;
    std::size_t bar = text.find('|');
    if (bar != std::string::npos) {
        int value = LeadingInt(std::string_view(text).substr(bar + 1));
        port = (value < 80 || value > 65535) ? 80 : value;
        text.resize(bar);
    }
    // Seven characters is the shortest form: four digits and three dots.
    if (text.size() < 7 || text.size() > 16)
        return false;
    // The first part, like the three after a dot, begins with a digit: an
    // empty one would send the client to a host such as ".1.1.11".
    if (text[0] < '0' || text[0] > '9' || LeadingInt(text) > 255)
        return false;
    int dots = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '.') {
            if (++dots > 3)
                return false;
            // Each dot checks the number behind it; LeadingInt stops at the next dot, so only that
            // one part is measured.
            if (i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9')
                return false;
            if (LeadingInt(std::string_view(text).substr(i + 1)) > 255)
                return false;
        } else if (ch < '0' || ch > '9') {
            return false;
        }
    }
    // More than three dots were refused in the loop; this refuses fewer.
    return dots == 3;
}

// Ignores case for ASCII letters but compares double-byte characters exactly. The word is folded
// once into a fixed array, so a word of 512 bytes or more counts as not found. An empty word is
// found at 0.
std::size_t FindNoCase(std::string_view text, std::string_view word) {
    if (word.size() >= 512)
        return std::string_view::npos;
    std::array<unsigned char, 512> upper{};
    for (std::size_t i = 0; i < word.size(); ++i) {
        auto b = static_cast<unsigned char>(word[i]);
        if (b & 0x80) {
            upper[i] = b;
            if (i + 1 < word.size()) {
                // The second byte is copied unfolded, since in GBK it may have the value of a
                // lower-case letter.
                upper[i + 1] = static_cast<unsigned char>(word[i + 1]);
                ++i;
            }
        } else {
            upper[i] = Upper(b);
        }
    }
    // Steps over double-byte characters whole. In the bytes 0x81 0x41 the second equals 'A', yet a
    // search for "a" does not stop there.
    for (std::size_t pos = 0; pos + word.size() <= text.size();
         pos += (static_cast<unsigned char>(text[pos]) & 0x80) ? 2 : 1) {
        bool match = true;
        for (std::size_t i = 0; i < word.size() && match;) {
            auto w = upper[i];
            auto t = static_cast<unsigned char>(text[pos + i]);
            if (w & 0x80) {
                match = t == w && (i + 1 >= word.size() || static_cast<unsigned char>(text[pos + i + 1]) == upper[i + 1]);
                i += 2;
            } else {
                match = Upper(t) == w;
                ++i;
            }
        }
        if (match)
            return pos;
    }
    return std::string_view::npos;
}

std::size_t FindCharMbcs(std::string_view text, char c) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) & 0x80) {
            // Skips the second byte too, because in GBK it can equal an ASCII character such as
            // '|' (0x7C). A lone lead byte at the end moves `i` past the size, which ends the
            // loop.
            i += 2;
            continue;
        }
        if (text[i] == c)
            return i;
        ++i;
    }
    return std::string_view::npos;
}

// The order of the texts follows PostTransaction's codes: -2 picks index 1 and -6 index 5. Numbers
// outside -1 to -6, including the -100 range of the other two exchanges, get the first, general
// text.
std::u16string_view TransactionErrorText(int code) {
    static constexpr std::u16string_view kTexts[] = {
        u"数据不正确或未知错误。", u"网络连接套接字创建失败。", u"服务器域名解析失败。",
        u"网络连接参数设置失败。", u"服务器连接失败。", u"服务器返回错误状态码,请求不支持或不存在。"};
    // Any int: the index is found without negating the smallest one.
    int index = code <= -1 && code >= -6 ? -code - 1 : 0;
    return kTexts[index];
}

} // namespace orvik
