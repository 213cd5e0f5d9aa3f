/*
 * Sends requests through SendWebRequest to scripted local peers and checks three things: the
 * result, which is the body's length or a negative code, the bytes left in request.area, and the
 * exact text of the request. Fetch calls SetupWebRequest before each send with false as its last
 * argument, which keeps the options, cookies and kept socket that a test or an earlier call has
 * set. The tests of cookies, languages and connection reuse depend on that.
 */
#include "server/WebClient.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/Compress.h"
#include "support/ScriptedPeer.h"

namespace orvik {
namespace {

using test::Compress;

// A text of `size` bytes that does not repeat in short cycles.
std::string ListText(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "<R><NUM>K1" + std::to_string(1000000 + i * 7919 % 1000003) + "</NUM><W>" + std::to_string(i % 97) +
                ".5</W></R>\n";
    text.resize(size);
    return text;
}

// Each line in head must bring its own CRLF, since Content-Length follows directly. The length is
// that of the body as sent, so for a compressed body it is the compressed size.
std::string Reply(const std::string& head, const std::string& body) {
    return "HTTP/1.1 200 OK\r\n" + head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct WebClientTest : ::testing::Test {
    std::vector<char> buffer;
    CWebRequest request;

    void SetUp() override {
        ASSERT_TRUE(AllocateNetworkBuffer(buffer, request));
        request.connectWaitMs = 2000;
        request.sendTimeoutMs = 2000;
        request.receiveTimeoutMs = 2000;
    }

    // Returns the body's length or a negative code. A null body makes a GET, any other a POST. The
    // request holds just a pointer to the text, which must live until the call returns.
    int Fetch(int port, const std::string* body = nullptr) {
        SetupWebRequest(request, buffer.data(), static_cast<unsigned>(port), false);
        request.host = "127.0.0.1";
        request.path = "/cgi-bin/REriv.dll?ECTrans";
        request.body = body;
        return SendWebRequest(request);
    }
    // A failure gives an empty text without looking at the area, so an expected empty body next to
    // a negative result says nothing about what the buffer holds.
    std::string Body(int result) const { return result > 0 ? std::string(request.area, static_cast<std::size_t>(result)) : ""; }
};

TEST_F(WebClientTest, AllocateSetsTheBufferAndTheStartUpValues) {
    EXPECT_EQ(buffer.size(), 2097152u);
    EXPECT_EQ(request.area, buffer.data());
    // The header area runs from 2048000 for 48000 bytes and so ends at 2096000, exactly where the
    // body's range ends: the two overlap. The cookies lie beyond both, from 2096004 to 2097028,
    // inside the 2097152 bytes, so a long body does not overwrite them.
    EXPECT_EQ(request.headerArea, buffer.data() + 2048000);
    EXPECT_EQ(request.cookies, buffer.data() + 2096004);
    EXPECT_EQ(request.bufferSize, 2096000);
    EXPECT_EQ(request.headerAreaSize, 48000);
    EXPECT_EQ(request.cookieCapacity, 1024);
    CWebRequest fresh;
    // With true as the last argument the options and waits take their start-up values, which the
    // lines below pin down.
    SetupWebRequest(fresh, buffer.data(), 8080, true);
    EXPECT_EQ(fresh.port, 8080u);
    EXPECT_EQ(fresh.httpVersion, 1.1);
    EXPECT_TRUE(fresh.acceptCompression);
    EXPECT_FALSE(fresh.keepAlive);
    EXPECT_FALSE(fresh.english);
    EXPECT_EQ(fresh.sendTimeoutMs, 60000);
    EXPECT_EQ(fresh.receiveTimeoutMs, 180000);
    EXPECT_EQ(fresh.connectWaitMs, 30000);
    EXPECT_EQ(fresh.status, 400);
    EXPECT_EQ(fresh.contentLength, -1);
}

TEST_F(WebClientTest, Replies) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
    const std::string megabyte = ListText(1000000);
    // The negative results group by cause: -102 is a status that is not accepted or no status
    // line, -201 data that cannot be inflated into the buffer, -204 an announced length above the
    // limit, -205 a body cut short. A 500 or a 302 is not a failure here: its body is returned
    // like that of a 200.
    const struct {
        const char* name;
        std::string reply;
        // The length after chunks are joined and compression is undone. Chunk sizes are
        // hexadecimal, so 1A and 05 give 26 + 5 = 31.
        int result;
        std::string body;
    } cases[] = {
        {"chunks 0x1A, 0x05 and 0",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1A\r\n" + alphabet + "\r\n05\r\n12345\r\n0\r\n\r\n", 31,
         alphabet + "12345"},
        {"chunk sizes in lower case, more than six digits, trailing blanks",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n0000001a \r\n" + alphabet + "\r\n0\r\n\r\n", 26,
         alphabet},
        // A body cut by the peer is a failure, never the cleared area passed off as its bytes.
        {"chunked reply cut mid-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabcde", -205, ""},
        {"chunked reply cut before its last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n", -205, ""},
        {"chunked reply cut inside a size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n1", -205,
         ""},
        {"chunked with a Content-Length as well",
         "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 3, "abc"},
                {"3 of 10 announced bytes", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", -205, ""},
        {"gzip cut short", Reply("Content-Encoding: gzip\r\n", Compress(alphabet, 31)).substr(0, 80) , -205, ""},
        {"gzip of a 1 MB text", Reply("Content-Encoding: gzip\r\n", Compress(megabyte, 31)), 1000000, megabyte},
        {"raw deflate", Reply("Content-Encoding: deflate\r\n", Compress(alphabet, -15)), 26, alphabet},
        {"gzip in chunks",
         [&] {
             // The second argument of Compress follows zlib's window bits: 31 writes a gzip
             // wrapper, -15 raw deflate, and 15 a zlib header.
             std::string z = Compress(alphabet, 31);
             char size[16];
             // The first chunk holds 5 bytes, half of gzip's 10-byte header, so the inflating has
             // to carry on across a chunk border. The second chunk's size is what remains, written
             // in hexadecimal.
             std::snprintf(size, sizeof size, "%zx", z.size() - 5);
             return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" +
                    z.substr(0, 5) + "\r\n" + size + "\r\n" + z.substr(5) + "\r\n0\r\n\r\n";
         }(),
         26, alphabet},
        {"deflate with a zlib header", Reply("Content-Encoding: deflate\r\n", Compress(alphabet, 15)), -201, ""},
        {"inflating past the buffer", Reply("Content-Encoding: gzip\r\n", Compress(std::string(2096000, 'x'), 31)),
         -201, ""},
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot", -102, ""},
        {"no status line", "garbage\r\n\r\n", -102, ""},
        {"nothing at all", "", -102, ""},
        {"500 with a body", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops", 4, "oops"},
        {"302 is accepted", "HTTP/1.1 302 Found\r\nLocation: /\r\nContent-Length: 2\r\n\r\nok", 2, "ok"},
        {"100 Continue, a blank line, then 200",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 5, "hello"},
        {"100 Continue followed at once by a status line",
         "HTTP/1.1 100 Continue\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 5, "hello"},
        {"Content-Length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nignored", 0, ""},
        {"Content-Length above 2,096,000", "HTTP/1.1 200 OK\r\nContent-Length: 2096001\r\n\r\nabc", -204, ""},
        {"Content-Length beyond 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc", -204, ""},
        {"no length: to the close", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nall of it", 9, "all of it"},
        {"length shorter than the body", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 3\r\n\r\nabcdef", 3, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedPeer peer({c.reply});
        int result = Fetch(peer.Port());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Body(result), c.body);
        // The byte after the body is zero, even for an empty body, so the area can be read as a C
        // string.
        if (result >= 0) {
            EXPECT_EQ(request.area[result], '\0');
        }
    }
}

TEST_F(WebClientTest, RequestTextOfAGetAndOfAPost) {
    test::ScriptedPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"});
    EXPECT_EQ(Fetch(peer.Port()), 1);
    const std::string port = std::to_string(peer.Port());
    // Requests are compared byte for byte, so these lines must match the client's text exactly,
    // the doubled image/pjpeg included.
    const std::string accept =
        "Accept: image/gif, image/jpeg, image/pjpeg, image/pjpeg, application/vnd.ms-excel, "
        "application/vnd.ms-powerpoint, application/msword, application/x-shockwave-flash, */*\r\n";
    const std::string agent =
        "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.2; Trident/4.0; .NET CLR 1.1.4322; InfoPath.1)\r\n";

    // Set between the two calls to change the second request: it gains a Cookie line, asks for
    // en-us and drops Accept-Encoding. The first, sent with no cookies, has no Cookie line at all.
    std::strcpy(request.cookies, "A=1;");
    request.english = true;
    request.acceptCompression = false;
    const std::string body = "a=1&b=2";
    EXPECT_EQ(Fetch(peer.Port(), &body), 1);

    ASSERT_EQ(peer.Requests().size(), 2u);
    EXPECT_EQ(peer.Requests()[0], "GET /cgi-bin/REriv.dll?ECTrans HTTP/1.1\r\n" + accept +
                                      "Accept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\nHost: 127.0.0.1:" +
                                      port + "\r\n" + agent + "Connection: Close\r\n\r\n");
    EXPECT_EQ(peer.Requests()[1], "POST /cgi-bin/REriv.dll?ECTrans HTTP/1.1\r\n" + accept +
                                      "Accept-Language: en-us\r\nHost: 127.0.0.1:" + port + "\r\n" + agent +
                                      "Content-Length: 7\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                      "Cache-Control: no-cache\r\nCookie: A=1;\r\nConnection: Close\r\n\r\na=1&b=2");
}

TEST_F(WebClientTest, CookiesAreMerged) {
    // With its name and semicolon this is 1003 bytes. Out of a capacity of 1024 that leaves 21,
    // under the 64 needed to carry OLD over. The value of 1030 makes 1033 bytes, which does not
    // fit, so the earlier cookies stay as they were.
    const std::string longCookie = "L=" + std::string(1000, 'v') + ";";
    const struct {
        const char* name;
        std::string earlier;
        std::string setCookies;
        std::string after;
    } cases[] = {
        {"new cookies first, then the earlier ones the reply did not set", "A=1;OLD=9;",
         "Set-Cookie: A=2; path=/\r\nSet-Cookie: B=3\r\n", "A=2;B=3;OLD=9;"},
        {"no Set-Cookie: unchanged", "A=1;", "Server: x\r\n", "A=1;"},
        {"collected text not shorter than the capacity: unchanged", "A=1;",
         "Set-Cookie: L=" + std::string(1030, 'v') + "\r\n", "A=1;"},
        {"64 bytes or less of room left: nothing carried over", "OLD=9;",
         "Set-Cookie: L=" + std::string(1000, 'v') + "\r\n", longCookie},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedPeer peer({"HTTP/1.1 200 OK\r\n" + c.setCookies + "Content-Length: 2\r\n\r\nok"});
        // The cases share one request, so each must overwrite what the last reply left in the
        // cookie area.
        std::strcpy(request.cookies, c.earlier.c_str());
        EXPECT_EQ(Fetch(peer.Port()), 2);
        EXPECT_EQ(std::string(request.cookies), c.after);
    }
}

TEST_F(WebClientTest, RecordAndConnectionFailures) {
    EXPECT_EQ(Fetch(test::ClosedPort()), -120);
    SetupWebRequest(request, buffer.data(), 80, false);
    // The .invalid ending is reserved and never resolves, so this fails at the name lookup and
    // gives -103.
    request.host = "no-such-host.invalid";
    request.path = "/";
    EXPECT_EQ(SendWebRequest(request), -103);
    request.path.clear();
    // The host is still the one that cannot be resolved, yet the result is -3: the empty path is
    // noticed before any lookup.
    EXPECT_EQ(SendWebRequest(request), -3);
    request.path = "/";
    request.host.clear();
    EXPECT_EQ(SendWebRequest(request), -1);
    request.host = "127.0.0.1";
    // A buffer this small is refused outright with -900, although host and path are in order.
    request.bufferSize = 4095;
    EXPECT_EQ(SendWebRequest(request), -900);
    // Host and path are set but there is no buffer, which gives the same -1 as an empty host.
    CWebRequest unset;
    unset.host = "127.0.0.1";
    unset.path = "/";
    EXPECT_EQ(SendWebRequest(unset), -1);
}

TEST_F(WebClientTest, AGrantedKeepAliveConnectionIsReused) {
    test::ScriptedPeer peer({"HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 3\r\n\r\none",
                             "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\ntwo"},
                            true, true);
    request.keepAlive = true;
    EXPECT_EQ(Fetch(peer.Port()), 3);
    // A granted connection stays open in keptSocket between calls. The second reply says close, so
    // the socket is given up and the field returns to -1.
    EXPECT_GE(request.keptSocket, 0);
    EXPECT_EQ(Fetch(peer.Port()), 3);
    EXPECT_EQ(Body(3), "two");
    EXPECT_EQ(request.keptSocket, -1);
    // One connection for two requests proves the reuse; the bodies alone would look the same with
    // two.
    EXPECT_EQ(peer.Connections(), 1);
    ASSERT_EQ(peer.Requests().size(), 2u);
    EXPECT_NE(peer.Requests()[1].find("\r\nConnection: Keep-Alive\r\n\r\n"), std::string::npos);
}

TEST_F(WebClientTest, PercentEncodedFormValues) {
    // Letters, digits and the four marks - _ . ~ pass unchanged. Everything else in these cases is
    // escaped byte by byte, a space as %20 and not as a plus sign.
    EXPECT_EQ(PercentEncode("AZaz09-_.~"), "AZaz09-_.~");
    EXPECT_EQ(PercentEncode("X0A 0H0&c=1+2%"), "X0A%200H0%26c%3D1%2B2%25");
    // Bytes above 7F must be treated as unsigned, or a signed char would spoil the two hexadecimal
    // digits.
    EXPECT_EQ(PercentEncode("\xD6\xD0"), "%D6%D0");
}

} // namespace
} // namespace orvik
