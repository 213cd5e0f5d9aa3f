/*
 * Runs the HTTP calls against small scripted peers on the local machine and checks both the bytes
 * sent and the results returned. A positive result is the length of the body, and negative numbers
 * tell the failures apart, with separate ranges for POST and GET. Base data downloads are followed
 * into the masked file or, on a redirect, into the changed host and port. The last tests cover the
 * address rules and the text searches directly.
 */
#include "server/Http.h"

#include <gtest/gtest.h>

#include <climits>

#include <fstream>
#include <string>
#include <vector>

#include "support/ScriptedPeer.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

constexpr HttpTimeouts kQuick{2000, 2000};

struct Post {
    int result;
    std::string body;
};

Post PostTo(test::ScriptedPeer& peer, int bufferSize = 1024) {
    // The filling of 'x' makes a missing terminator visible: the body is read as a C string and
    // would then come out too long.
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize), 'x');
    int result = PostTransaction("127.0.0.1", peer.Port(), "/cgi-bin/REriv.dll?ECTrans", "<WER>1</WER>", buffer.data(),
                                 bufferSize, kQuick);
    return {result, result > 0 ? std::string(buffer.data()) : std::string()};
}

TEST(HttpTest, PostTransactionReplies) {
    // A length of 0 counts as no length, and a length beyond the buffer is cut so that the
    // terminator fits: 63 bytes in a buffer of 64. A header line of two characters already ends
    // the header, so the Content-Length line after it becomes part of the body, 17 + 4 + 3 = 24
    // bytes.
    const struct {
        const char* name;
        std::string reply;
        int bufferSize;
        int result;
        std::string body;
    } cases[] = {
        {"HTTP/1.1 200", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n123tail", 1024, 3, "123"},
        {"lower-case header name", "HTTP/1.0 200 OK\r\ncontent-length: 2\r\n\r\n45678", 1024, 2, "45"},
        {"no length: to the close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nall of it", 1024, 9, "all of it"},
        {"length 0: to the close", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nabc", 1024, 3, "abc"},
        {"length too large: to the buffer", "HTTP/1.0 200 OK\r\nContent-Length: 64\r\n\r\n" + std::string(100, 'b'),
         64, 63, std::string(63, 'b')},
        {"short header line ends the header", "HTTP/1.0 200 OK\r\nab\r\nContent-Length: 1\r\n\r\nxyz", 1024,
         24, "Content-Length: 1\r\n\r\nxyz"},
        {"404", "HTTP/1.0 404 Not Found\r\n\r\n", 1024, -6, ""},
        {"302 refused for the POST", "HTTP/1.0 302 Found\r\nLocation: /\r\n\r\n", 1024, -6, ""},
        {"empty body", "HTTP/1.0 200 OK\r\n\r\n", 1024, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedPeer peer({c.reply});
        Post p = PostTo(peer, c.bufferSize);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.body, c.body);
    }
}

TEST(HttpTest, PostTransactionSendsTheHeadAndTheBody) {
    test::ScriptedPeer peer({"HTTP/1.0 200 OK\r\n\r\n1"});
    PostTo(peer);
    ASSERT_EQ(peer.Requests().size(), 1u);
    // The request is compared byte for byte, so the order of the header lines is fixed as well.
    // The length 12 is that of the body alone.
    EXPECT_EQ(peer.Requests()[0],
              "POST /cgi-bin/REriv.dll?ECTrans HTTP/1.0\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\nContent-Length: 12\r\n"
              "Content-Type: text/xml; charset=gbk\r\nConnection: close\r\n\r\n<WER>1</WER>");
}

TEST(HttpTest, ConnectionFailures) {
    char buffer[1024];
    EXPECT_EQ(PostTransaction("127.0.0.1", test::ClosedPort(), "/", "x", buffer, 1024, kQuick), -5);
    // Names under .invalid are reserved and do not resolve, so this reaches the name lookup
    // failure without depending on a real host.
    EXPECT_EQ(PostTransaction("no-such-host.invalid", 80, "/", "x", buffer, 1024, kQuick), -3);
    std::string cookies;
    EXPECT_EQ(GetWithCookies("127.0.0.1", "/", buffer, 1024, cookies, nullptr, test::ClosedPort(), kQuick), -120);
    EXPECT_EQ(GetWithCookies("no-such-host.invalid", "/", buffer, 1024, cookies, nullptr, 80, kQuick), -103);

    // A server that accepts and never answers: the receive time-out ends the wait.
    test::ScriptedPeer silent({""}, false);
    // The limit of 300 is well below the usual 2000, which keeps the wait for the silent peer
    // short.
    EXPECT_EQ(PostTransaction("127.0.0.1", silent.Port(), "/", "x", buffer, 1024, {2000, 300}), -6);
}

TEST(HttpTest, GetWithCookiesCollectsTheCookies) {
    test::ScriptedPeer peer({"HTTP/1.0 302 Moved\r\nSet-Cookie: A=1; path=/\r\nSet-Cookie: B=2\r\n\r\nbody"});
    char buffer[1024];
    std::string cookies = "OLD=1;";
    int n = GetWithCookies("127.0.0.1", "/login?x=1", buffer, sizeof buffer, cookies, "http://ref/", peer.Port(), kQuick);
    // A GET takes the 302 and returns its body, unlike the POST, which refuses the same status.
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(buffer, "body");
    // The new cookies replace the old string instead of joining it, although OLD=1 was still sent
    // with this request. Attributes such as the path are dropped.
    EXPECT_EQ(cookies, "A=1;B=2;");
    EXPECT_EQ(peer.Requests()[0],
              "GET /login?x=1 HTTP/1.0\r\nAccept: */*\r\nHost: 127.0.0.1\r\nReferer: http://ref/\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\nCookie: OLD=1;\r\n\r\n");

    test::ScriptedPeer plain({"HTTP/1.0 200 OK\r\nServer: y\r\n\r\nok"});
    EXPECT_EQ(GetWithCookies("127.0.0.1", "/", buffer, sizeof buffer, cookies, nullptr, plain.Port(), kQuick), 2);
    EXPECT_EQ(cookies, "A=1;B=2;"); // no Set-Cookie: unchanged

    test::ScriptedPeer refused({"HTTP/1.0 500 Oops\r\n\r\n"});
    EXPECT_EQ(GetWithCookies("127.0.0.1", "/", buffer, sizeof buffer, cookies, nullptr, refused.Port(), kQuick), -102);
}

TEST(HttpTest, BaseDataIsStoredMaskedUpToTheBel) {
    test::TempDir dir;
    auto file = dir / "0.dat";
    // The first byte, C, is left out of the file; the BEL is stored as the last byte, and what
    // follows it is dropped.
    test::ScriptedPeer peer({"HTTP/1.0 200 OK\r\n\r\nCabc\ndef\aIGNORED"});
    std::vector<char> buffer(4096, 0);
    int port = peer.Port();
    EXPECT_EQ(DownloadBaseData("127.0.0.1", port, "halbo", buffer.data(), 4095, file, 0x1D, kQuick), 0);
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    std::string expected = "abc\ndef\a";
    for (char& c : expected)
        c = static_cast<char>(c ^ 0x1D);
    EXPECT_EQ(stored, expected);
    EXPECT_NE(peer.Requests()[0].find("GET /cgi-bin/REriv.dll?ECGetSysData&w=halbo HTTP/1.0\r\n"), std::string::npos);
}

TEST(HttpTest, BaseDataRedirects) {
    // Result 1 means a redirect: the host is left in the buffer and the port is set. A port of 21
    // is not accepted and falls back to 80, as does a missing one. For the refused rows the port
    // column is not compared, since the caller's port has to stay as it was.
    const struct {
        std::string body;
        int result;
        int port;
        std::string left;
    } cases[] = {
        {"10.0.0.5|8080", 1, 8080, "10.0.0.5"},
        {"10.0.0.5|21", 1, 80, "10.0.0.5"},
        {"10.0.0.5", 1, 80, "10.0.0.5"},
        {"10.0.0", -103, 81, ""},
        {"10.0.0.256", -103, 81, ""},
        {"10.0.0.5.6", -103, 81, ""},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        test::ScriptedPeer peer({"HTTP/1.0 302 Moved\r\n\r\n" + c.body});
        std::vector<char> buffer(4096, 0);
        // The call takes the port by reference and may change it, so each row works on its own
        // copy.
        int port = peer.Port();
        int result = DownloadBaseData("127.0.0.1", port, "halbo", buffer.data(), 4095, dir / "0.dat", 0x1D, kQuick);
        EXPECT_EQ(result, c.result);
        if (result == 1) {
            EXPECT_EQ(port, c.port);
            EXPECT_STREQ(buffer.data(), c.left.c_str());
        } else {
            EXPECT_EQ(port, peer.Port()); // the port is not touched
        }
    }
    // No redirect, accepted or refused, may leave a data file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "0.dat"));
}

TEST(HttpTest, RedirectAddressRules) {
    // An address needs exactly four numeric parts, none above 255; a leading zero is allowed. A
    // port out of range does not spoil the address but gives 80: 65535 is kept and 65536 is not.
    const struct {
        std::string text;
        bool valid;
        int port;
    } cases[] = {
        {"192.168.1.10", true, 80},   {"1.2.3.4|65535", true, 65535}, {"1.2.3.4|65536", true, 80},
        {"010.0.0.1", true, 80},      {"1.2.3", false, 80},          {"1.2.3.4.5", false, 80},
        {"256.1.1.1", false, 80},     {"1.2.3.x", false, 80},        {"1.2..3", false, 80},
        {"123.123.123.1234", false, 80}, {"1.2.3.4|8080", true, 8080}, {"", false, 80},
        {".1.1.11", false, 80}, // no first part: never a host to go to
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // Starting from 0 shows that the port is written in every case, even when the address is
        // refused.
        int port = 0;
        EXPECT_EQ(ParseRedirectReply(text, port), c.valid) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        // The parser shortens the text it is given, so that the host alone remains without the bar
        // and the port.
        EXPECT_EQ(text.find('|'), std::string::npos);
    }
}

TEST(HttpTest, TextSearches) {
    EXPECT_EQ(FindNoCase("HTTP/1.0 200\r\ncontent-LENGTH: 5", "Content-Length: "), 14u);
    EXPECT_EQ(FindNoCase("abc", "abcd"), std::string_view::npos);
    // The text does occur in the 600 letters, but a search text of 512 bytes is beyond what the
    // search accepts and counts as not found.
    EXPECT_EQ(FindNoCase(std::string(600, 'a'), std::string(512, 'a')), std::string_view::npos);
    // A double-byte character whose trail byte is 'a' does not match the letter.
    EXPECT_EQ(FindNoCase("\xb0\x61" "A", "a"), 2u);
    // The bar, 0x7C, can be the second byte of a GBK character. Here the one at offset 1 belongs
    // to 0xB0, so the first real bar is at offset 3.
    EXPECT_EQ(FindCharMbcs("\xb0|x|", '|'), 3u);
    EXPECT_EQ(FindCharMbcs("abc", '|'), std::string_view::npos);
    EXPECT_EQ(TransactionErrorText(-3), u"服务器域名解析失败。");
    EXPECT_EQ(TransactionErrorText(-9), u"数据不正确或未知错误。");
    EXPECT_EQ(TransactionErrorText(-6), u"服务器返回错误状态码,请求不支持或不存在。");
    EXPECT_EQ(TransactionErrorText(INT_MIN), u"数据不正确或未知错误。"); // no overflow of -code
    EXPECT_EQ(TransactionErrorText(INT_MAX), u"数据不正确或未知错误。");
}

} // namespace
} // namespace orvik
