/*
 * Checks a login from its digest and request path, through the parsing of the reply into a
 * LoginState, to a whole PerformLogin over local sockets, and then the reading of the remembered
 * account. The parsing tests feed literal reply texts to ReadLoginReply, and the scripted peers
 * send the same texts behind HTTP headers. A LoginState carried from one call into the next shows
 * what a refused or unreadable reply must leave alone.
 */
#include "server/Login.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/RunCommand.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

// Short limits, so that a peer that does not answer cannot hold up the run for long.
constexpr HttpTimeouts kQuick{2000, 2000};

// Takes the expected digest from Python's hashlib, so an error in the program's own MD5 cannot
// confirm itself. The text goes between single quotes in a command line and so must not hold a
// single quote.
std::string IndependentMd5(const std::string& text) {
    std::string out = test::RunCommand(std::string(ORVIK_PYTHON) +
                                       " -c \"import hashlib,sys; print(hashlib.md5(sys.argv[1].encode()).hexdigest())\" '" +
                                       text + "'");
    return out.substr(0, out.find('\n'));
}

TEST(LoginTest, DigestOfTimeWordAndPassword) {
    // Time in decimal, word and password are joined with no separator. An empty password leaves
    // just the time and the word.
    EXPECT_EQ(LoginDigest(1000000000, "KrdVob", "secret"), IndependentMd5("1000000000KrdVobsecret"));
    EXPECT_EQ(LoginDigest(1000000000, "KrdVob", ""), IndependentMd5("1000000000KrdVob"));
    EXPECT_EQ(LoginRequestPath("halbo", "demo01", "abc", 1000000000),
              "/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=demo01&md5=abc&it=1000000000");
}

// The order matters, as the reply's lines are told apart by position: the first is the checkpoint
// station, the second the next station, the third the location, the sixth the English information.
const std::string kSixLines = "SHA\nPEK\n上海浦东\n已到达[地点]\nShanghai\nArrived at [地点]\n";

TEST(LoginTest, ReplyWithFlagsCodeAndDefaults) {
    LoginState s;
    // The first four numbers are result, client number, work period and member type. After the
    // tab, 1 turns pictures on, 0 leaves serverNumbering off, and what follows the N is the
    // waybill code.
    EXPECT_EQ(ReadLoginReply("1,2345,678,1\t10NABC\n" + kSixLines, "demo01", "pw", s), 1);
    EXPECT_EQ(s.clientNumber, 2345);
    EXPECT_EQ(s.workPeriod, 678);
    EXPECT_EQ(s.memberType, 1);
    EXPECT_TRUE(s.pictures);
    EXPECT_FALSE(s.serverNumbering);
    EXPECT_EQ(s.waybillCode, "ABC");
    EXPECT_EQ(s.account, "demo01");
    EXPECT_EQ(s.password, "pw");
    EXPECT_TRUE(s.IsLoggedIn());
    EXPECT_EQ(s.checkpointStation, "SHA");
    EXPECT_EQ(s.defaultNextStation, "PEK");
    EXPECT_EQ(s.defaultInformationEn, "Arrived at [地点]");
}

TEST(LoginTest, ReplyEdgeCases) {
    LoginState s;
    s.defaultNextStation = "OLD";
    EXPECT_EQ(ReadLoginReply("0,2345,678,0\t01N\n" + kSixLines, "a", "", s), 0);
    EXPECT_EQ(s.checkpointStation, ""); // result 0 reads no lines
    EXPECT_EQ(s.defaultNextStation, "OLD");
    EXPECT_TRUE(s.serverNumbering);
    // A flag part that ends at the N sets an empty code, unlike a reply with no flag part.
    EXPECT_EQ(s.waybillCode, "");

    LoginState t;
    t.defaultNextStation = "OLD";
    t.waybillCode = "XY";
    // An overlong line ends the reading rather than being cut to fit, so the good PEK behind it is
    // not stored either.
    EXPECT_EQ(ReadLoginReply("1,7,8,0\n" + std::string(16, 'S') + "\nPEK\n", "a", "", t), 1);
    EXPECT_EQ(t.checkpointStation, ""); // 16 bytes: reading stops at line 2
    EXPECT_EQ(t.defaultNextStation, "OLD");
    EXPECT_EQ(t.waybillCode, "XY"); // no flag part: the code stays

    LoginState u;
    // A blank line counts as an empty value, so the third line still lands in defaultLocation.
    EXPECT_EQ(ReadLoginReply("1,7,8,0\n\n\nloc\n", "a", "", u), 1);
    EXPECT_EQ(u.checkpointStation, "");
    EXPECT_EQ(u.defaultLocation, "loc");

    LoginState refused;
    refused.workPeriod = 5;
    // A refusal may come as a lone negative number. It is returned as it is, and the state is not
    // touched.
    EXPECT_EQ(ReadLoginReply("-4", "a", "", refused), -4);
    EXPECT_EQ(refused.workPeriod, 5);
    EXPECT_EQ(LoginRefusalText(-4), u"密码不正确。");
    EXPECT_EQ(LoginRefusalText(-6), u"本地系统时间错误，请核对订正。");
    EXPECT_EQ(LoginRefusalText(-9), u"网站服务器错误。");
}

TEST(LoginTest, LoginAgainstAScriptedServer) {
    // Built before the redirector, whose scripted reply has to quote this peer's port.
    test::ScriptedPeer server({"HTTP/1.0 200 OK\r\n\r\n1,2345,678,1\t10NABC\n" + kSixLines});
    // The first server only points at the second.
    test::ScriptedPeer redirector({"HTTP/1.0 200 OK\r\n\r\n127.0.0.1|" + std::to_string(server.Port())});
    LoginState state;
    ServerAddress address;
    address.port = redirector.Port();
    // One call makes both exchanges: the host|port answer is written into address, and the login
    // itself then goes there.
    LoginOutcome outcome = PerformLogin(state, address, "demo01", "pw", 1000000000, "KrdVob", kQuick);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.message, u"登入验证成功！[1]");
    EXPECT_EQ(address.redirectHost, "127.0.0.1");
    EXPECT_EQ(address.port, server.Port());
    EXPECT_EQ(state.clientNumber, 2345);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("&ac=demo01&md5=" + LoginDigest(1000000000, "KrdVob", "pw") +
                                        "&it=1000000000 HTTP/1.0"),
              std::string::npos);
    EXPECT_EQ(server.Requests()[0].find("pw"), std::string::npos); // the password itself never travels

    test::ScriptedPeer refusing({"HTTP/1.0 200 OK\r\n\r\n-4"});
    // A fresh address drops the redirect that the login above left behind.
    address = ServerAddress{};
    address.port = refusing.Port();
    LoginOutcome refused = PerformLogin(state, address, "demo01", "bad", 1000000000, "KrdVob", kQuick);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, u"密码不正确。");
    EXPECT_EQ(state.workPeriod, 678); // the earlier login stays in force

    address.port = test::ClosedPort();
    EXPECT_EQ(PerformLogin(state, address, "demo01", "pw", 1, "KrdVob", kQuick).message,
              u"与服务器连接失败[ Ret:-120]");
}

// A proxy or portal answering 200 with a short body: a failed login with the
// server-error message, never an exception, and the login in force stays.
TEST(LoginTest, ReplyWithoutItsNumbersIsAFailedLogin) {
    // Each body lacks a readable number in at least one of the four places. That gives -3 before
    // anything is stored, whereas the lone -4 above is a valid refusal.
    for (std::string body : {"1", "0", "\n5", "12", "1,", "1,2345", "1,2345,678", "1,2345,678,\t10N", "5,a,b,c\n"}) {
        LoginState state;
        state.workPeriod = 9;
        EXPECT_EQ(ReadLoginReply(body, "a", "b", state), -3) << body;
        EXPECT_EQ(state.workPeriod, 9) << body;
    }
    test::ScriptedPeer server({"HTTP/1.0 200 OK\r\n\r\n1"});
    LoginState state;
    state.workPeriod = 7;
    ServerAddress address;
    address.port = server.Port();
    // The second pass reuses the state and address of the first, so a failed login must leave both
    // fit for another try.
    for (int i = 0; i < 2; ++i) {
        LoginOutcome outcome = PerformLogin(state, address, "demo01", "pw", 1000000000, "KrdVob", kQuick);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.message, u"网站服务器错误。");
        EXPECT_EQ(state.workPeriod, 7);
    }
}

TEST(LoginTest, RememberedAccountReadsAtMost31Bytes) {
    test::TempDir dir;
    EXPECT_EQ(LoadRememberedAccount(dir.path()), "");
    std::filesystem::create_directories(dir / "DATA_SYS");
    std::ofstream(dir / "DATA_SYS" / "last.dat", std::ios::binary) << std::string(40, 'a');
    EXPECT_EQ(LoadRememberedAccount(dir.path()), std::string(31, 'a'));
    // Fifteen Chinese characters and a half: the half is not taken.
    std::string chinese;
    // Each character is two bytes, 40 in all. The limit of 31 falls inside the sixteenth, so 30
    // bytes are kept.
    for (int i = 0; i < 20; ++i)
        chinese += "\xd5\xc5";
    std::ofstream(dir / "DATA_SYS" / "last.dat", std::ios::binary | std::ios::trunc) << chinese;
    EXPECT_EQ(LoadRememberedAccount(dir.path()), chinese.substr(0, 30));
}

} // namespace
} // namespace orvik
