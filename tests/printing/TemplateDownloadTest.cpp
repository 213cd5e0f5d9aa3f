// The template download: the two reply readers, hostile names and lengths
// from a scripted peer, and whole downloads from the stand-in server with
// its redirects, cut replies and dropped connections.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "printing/TemplateDownload.h"
#include "printing/TemplateFiles.h"
#include "support/DevServer.h"
#include "support/RunCommand.h"
#include "support/ScriptedPeer.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

std::string Gbk(std::string_view utf8) { return CodePage::Utf8ToGbk(utf8); }

// Reads in binary so that CRLF and workbook bytes come back unchanged. A path that does not open
// yields an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every file below `root`, with its bytes.
std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
    // Keys are paths relative to `root`, so trees under two different temporary directories can be
    // compared with one EXPECT_EQ. Directories are passed over, so an empty one leaves no trace in
    // the map.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] = ReadFile(entry.path());
    return files;
}

// Builds a good template reply. The first length is one less than the size of the text, the second
// is the full size of the workbook: "TXT" and "XLS!" give "+0\n2\n4\nTXTXLS!". `txt` must not be
// empty, because 0 - 1 in size_t wraps to the largest value.
std::string TemplateReply(const std::string& txt, const std::string& xls) {
    return "+0\n" + std::to_string(txt.size() - 1) + "\n" + std::to_string(xls.size()) + "\n" + txt + xls;
}

TEST(TemplateDownloadTest, ListReplyNamesTemplatesUpToTheFirstEmptyName) {
    struct Case {
        const char* what;
        std::string reply;
        std::vector<std::pair<TemplateKind, std::string>> expected;
    };
    // One entry more than the 500 that the reader keeps; the names run from n0 to n500.
    std::string many = "+501\n";
    for (int i = 0; i < 501; ++i)
        many += "2n" + std::to_string(i) + "\n";
    // The first character of a line picks the kind and the rest is the name: 0 is an invoice, 1 a
    // waybill, and 9 comes out as a label. A CR before the LF is no part of the name, so "1a\r"
    // gives "a".
    const Case cases[] = {
        {"kinds by their first character", "+3\n0发票\n1面单\n9标签\n",
         {{TemplateKind::Invoice, "发票"}, {TemplateKind::Waybill, "面单"}, {TemplateKind::Label, "标签"}}},
        {"last line without LF lost", "+2\n1a\n1b", {{TemplateKind::Waybill, "a"}}},
        {"empty line ends the list", "+3\n1a\n\n1b\n", {{TemplateKind::Waybill, "a"}}},
        {"a kind without a name ends it", "+2\n1a\r\n1\n1b\n", {{TemplateKind::Waybill, "a"}}},
        {"no first line", "+0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ListedTemplate> list = ParseTemplateList(Gbk(c.reply));
        std::vector<std::pair<TemplateKind, std::string>> got;
        for (const ListedTemplate& t : list)
            got.emplace_back(t.kind, CodePage::GbkToUtf8(t.name));
        EXPECT_EQ(got, c.expected);
    }
    std::vector<ListedTemplate> list = ParseTemplateList(many);
    // ASSERT rather than EXPECT, since back() on an empty list is undefined. The 500th name is
    // n499, so the surplus n500 is what gets dropped.
    ASSERT_EQ(list.size(), 500u);
    EXPECT_EQ(list.back().name, "n499");
}

TEST(TemplateDownloadTest, TemplateReplyNeedsBothPartsWithinTheReply) {
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
    };
    // In the whole reply t = 2 stands for the three bytes "TXT" and x = 4 for "XLS!", which uses
    // up the seven bytes of the body. With x = 5 the parts need eight. The twenty-digit t is the
    // largest 64-bit value, where t + 1 would wrap to 0 and seem to fit.
    const Case cases[] = {
        {"whole", "+0\n2\n4\nTXTXLS!", true},
        {"blanks before a number", "+0\n 2\n\t4\nTXTXLS!", true},
        {"workbook cut", "+0\n2\n5\nTXTXLS!", false},
        {"text beyond the body", "+0\n99\n4\nTXTXLS!", false},
        {"t = 0", "+0\n0\n4\nTXTXLS!", false},
        {"x = 0", "+0\n2\n0\nTXT", false},
        {"twenty digits", "+0\n18446744073709551615\n4\nTXTXLS!", false},
        {"twenty digits for x", "+0\n2\n99999999999999999999\nTXTXLS!", false},
        {"negative", "+0\n-2\n4\nTXTXLS!", false},
        {"no LF after the second number", "+0\n2\n4", false},
        {"not +0", "+1\n2\n4\nTXTXLS!", false},
        {"refusal", "-1\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<TemplateFiles> files = ParseTemplateReply(c.reply);
        ASSERT_EQ(files.has_value(), c.ok);
        if (files) {
            EXPECT_EQ(files->definition, "TXT");
            EXPECT_EQ(files->workbook, "XLS!");
        }
    }
}

// A peer that lists hostile names: none is asked for, nothing is written
// outside DATA_MODEL, and the one good name is stored.
TEST(TemplateDownloadTest, HostileNamesAreNeverAskedFor) {
    test::TempDir home;
    std::filesystem::create_directories(home / "DATA_MODEL");
    std::ofstream(home / "keep.txt") << "the program's own file";
    std::map<std::string, std::string> before = Tree(home.path());
    // Nine entries, of which only the eighth, 好面单, is a usable name. The others hold a path
    // separator or a tab, have 32 bytes where 31 is the limit, are not GBK, or consist of a lone
    // lead byte.
    std::string list = "+9\n2../../x\n2a/b\n2..\\y\n2/abs/z\n2" + std::string(32, 'L') + "\n2\xff\xfe\n2\x81\n1" +
                       Gbk("好面单") + "\n2tab\there\n";
    const std::string txt = Gbk("<列表定义开始>\r\n收件人=B2\r\n<列表定义结束>\r\n");
    // Two scripted replies are enough: one for the list and one for the single name that passes
    // the check.
    test::ScriptedPeer peer({"HTTP/1.0 200 OK\r\n\r\n" + list, "HTTP/1.0 200 OK\r\n\r\n" + TemplateReply(txt, "BOOK")});
    ServerAddress server;
    server.port = peer.Port();
    std::vector<std::pair<int, int>> progress;
    TemplateDownloadResult result = DownloadTemplates(server, "halbo", home.path(),
                                                      [&](int done, int total) { progress.emplace_back(done, total); });
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(result.message, u"共下载更新 1 个打印模版。");
    EXPECT_FALSE(result.redirected);
    std::vector<std::string> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("\r\n\r\nw=halbo"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\n\r\nw=halbo&cmodel=" + Gbk("好面单")), std::string::npos);
    // Refused names advance the progress as well, so there are nine calls for nine entries and the
    // last one is (9, 9).
    EXPECT_EQ(progress.size(), 9u);
    EXPECT_EQ(progress.back(), std::make_pair(9, 9));

    // Files that were there before must keep their bytes. Whatever is new is gathered in `added`,
    // which also catches a file written elsewhere under the home directory.
    std::map<std::string, std::string> after = Tree(home.path());
    std::map<std::string, std::string> added;
    for (const auto& [name, bytes] : after)
        if (!before.count(name))
            added[name] = bytes;
        else
            EXPECT_EQ(before[name], bytes) << name;
    // Kind 1 gives the prefix TAB_. The file name is the decoded name, while the text inside keeps
    // its GBK bytes.
    EXPECT_EQ(added, (std::map<std::string, std::string>{{"DATA_MODEL/TAB_好面单.txt", txt},
                                                         {"DATA_MODEL/TAB_好面单.xls", "BOOK"}}));
}

// Replies whose lengths lie are not stored: the old pair stays, the count is honest.
TEST(TemplateDownloadTest, BadLengthsKeepTheOldPair) {
    test::TempDir home;
    std::filesystem::create_directories(home / "DATA_MODEL");
    std::ofstream(home / "DATA_MODEL" / "LBL_a.txt") << "old text";
    std::ofstream(home / "DATA_MODEL" / "LBL_a.xls") << "old book";
    std::map<std::string, std::string> before = Tree(home.path());
    const std::string lists = "+3\n2a\n2a\n2a\n";
    // After the list come a text longer than the body, a workbook length beyond 64 bits, and a
    // text length of 0. The list repeats one name, so all three aim at the same pair on disk.
    test::ScriptedPeer peer({"HTTP/1.0 200 OK\r\n\r\n" + lists, "HTTP/1.0 200 OK\r\n\r\n+0\n9\n4\nTXT",
                             "HTTP/1.0 200 OK\r\n\r\n+0\n2\n99999999999999999999\nTXTXLS!",
                             "HTTP/1.0 200 OK\r\n\r\n+0\n0\n4\nTXTXLS!"});
    ServerAddress server;
    server.port = peer.Port();
    TemplateDownloadResult result = DownloadTemplates(server, "halbo", home.path());
    EXPECT_EQ(result.count, 0);
    // Compares the whole home directory, so a partly written or left-over temporary file would
    // fail here too.
    EXPECT_EQ(Tree(home.path()), before);
}

TEST(TemplateDownloadTest, ConnectionFailuresSaySoWithTheAddress) {
    // The peer does answer, but with status 500 and no body, which the download reports as Ret:-6.
    test::ScriptedPeer silent({"HTTP/1.0 500 Oops\r\n\r\n"});
    test::TempDir home;
    ServerAddress server;
    server.port = silent.Port();
    TemplateDownloadResult result = DownloadTemplates(server, "halbo", home.path());
    EXPECT_EQ(result.count, 0);
    std::u16string expected = u"未能读取服务器数据,更新失败。\r\n127.0.0.1:" +
                              CodePage::Utf8ToUtf16(std::to_string(silent.Port())) +
                              u"  Ret:-6\r\n────────────────\r\n检查orvik_reg中注册是否正确?";
    EXPECT_EQ(result.message, expected);

    // A redirect to an address that does not answer: the second message, and
    // the redirect is kept.
    test::ScriptedPeer pointer({"HTTP/1.0 200 OK\r\n\r\n127.0.0.1|1"});
    server.port = pointer.Port();
    // The reply to the list request is just "host|port" here. The result hands back the changed
    // address, so the caller can keep it.
    result = DownloadTemplates(server, "halbo", home.path());
    EXPECT_TRUE(result.redirected);
    EXPECT_EQ(result.server.redirectHost, "127.0.0.1");
    EXPECT_EQ(result.server.port, 80) << "a port below 80 is taken as 80";
    // rfind with position 0 tests for a prefix. The code after "Ret:" is left open because it
    // depends on how the connection to port 80 fails on the machine.
    EXPECT_EQ(result.message.rfind(u"未能读取数据,更新失败。\r\n127.0.0.1:80  Ret:", 0), 0u);
}

// The templates of the stand-in server, as its database holds them.
std::map<std::string, std::string> ServerTemplates(const std::filesystem::path& database,
                                                   const std::filesystem::path& into) {
    std::filesystem::create_directories(into);
    // Writes each row of print_model as a .txt and .xls pair under the prefix of its kind, with
    // the same file names that the download uses, so the two trees can be compared directly.
    std::string script =
        "import sqlite3,sys,os\n"
        "con=sqlite3.connect(sys.argv[1])\n"
        "pre={0:'IVC_',1:'TAB_',2:'LBL_'}\n"
        "for k,n,t,x in con.execute('SELECT kind,name,txt,xls FROM print_model'):\n"
        "  b=os.path.join(sys.argv[2],pre[k]+n)\n"
        "  open(b+'.txt','wb').write(bytes(t)); open(b+'.xls','wb').write(bytes(x))\n";
    std::ofstream(into / "dump.py") << script;
    test::RunCommand(std::string(ORVIK_PYTHON) + " " + (into / "dump.py").string() + " " + database.string() + " " +
                     into.string());
    // The script lies in the directory that is about to be read, so it has to go first or Tree()
    // would count it as a template file.
    std::filesystem::remove(into / "dump.py");
    return Tree(into);
}

std::map<std::string, std::string> Downloaded(const test::TempDir& home) {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : Tree(home / "DATA_MODEL"))
        files[name] = bytes;
    return files;
}

TEST(TemplateDownloadTest, TheStandInServerTemplatesArriveByteForByte) {
    test::DevServer server({"--test-switches"});
    test::TempDir home;
    std::filesystem::create_directories(home / "DATA_MODEL");
    test::TempDir expectedDir;
    std::map<std::string, std::string> expected = ServerTemplates(server.Database(), expectedDir.path());
    // Guards against an empty database, with which the comparisons below would hold without a
    // single download.
    ASSERT_GE(expected.size(), 6u);
    const int pairs = static_cast<int>(expected.size() / 2);
    const std::u16string done = CodePage::Utf8ToUtf16("共下载更新 " + std::to_string(pairs) + " 个打印模版。");

    // An earlier redirect left the redirect host in force: the templates
    // come from the host that answered the list, not from the default host.
    ServerAddress address;
    address.defaultHost = "127.0.0.2";
    address.redirectHost = "127.0.0.1";
    address.port = server.Port();
    TemplateDownloadResult result = DownloadTemplates(address, "halbo", home.path());
    EXPECT_EQ(result.message, done);
    EXPECT_EQ(result.count, pairs);
    EXPECT_EQ(Downloaded(home), expected);

    // A server that points elsewhere: the list and the templates come from there.
    test::TempDir second;
    // `second` has no DATA_MODEL yet, so this download also has to create the directory.
    test::DevServer pointer({"--redirect", "127.0.0.1|" + std::to_string(server.Port())});
    ServerAddress pointed;
    pointed.port = pointer.Port();
    result = DownloadTemplates(pointed, "halbo", second.path());
    EXPECT_EQ(result.count, pairs);
    EXPECT_TRUE(result.redirected);
    EXPECT_EQ(result.server.port, server.Port());
    EXPECT_EQ(result.server.redirectHost, "127.0.0.1");
    EXPECT_EQ(Downloaded(second), expected);

    // Replies cut short, then connections dropped, after the list: nothing
    // counted, the pairs already there stay.
    for (const char* sw : {"cut=600", "drop=1"}) {
        SCOPED_TRACE(sw);
        std::map<std::string, std::string> before = Downloaded(home);
        bool listed = false;
        // Passed to DownloadTemplates in place of its own exchange. It performs the real request
        // first and, after the first one, which fetches the list, turns the fault on. The list
        // thus arrives whole and only the template requests suffer. Calling PostTransaction
        // directly for the switch keeps the lambda from calling itself.
        auto post = [&](std::string_view host, int port, std::string_view body, char* buffer, int size) {
            int got = PostTransaction(host, port, kTemplatePath, body, buffer, size);
            if (!listed) {
                listed = true;
                std::vector<char> ignored(256);
                PostTransaction(host, port, std::string("/devserver/switch?") + sw + "&on=model&count=100", "",
                                ignored.data(), static_cast<int>(ignored.size()));
            }
            return got;
        };
        result = DownloadTemplates(address, "halbo", home.path(), {}, post);
        EXPECT_EQ(result.count, 0);
        // The list was read, so the message gives the count of 0 and not one of the connection
        // failure texts.
        EXPECT_EQ(result.message, u"共下载更新 0 个打印模版。");
        EXPECT_EQ(Downloaded(home), before);
        std::vector<char> ignored(256);
        // Without this the fault from the first round could still hit the list request of the
        // second.
        PostTransaction("127.0.0.1", server.Port(), "/devserver/switch?clear=1", "", ignored.data(), 256);
    }
}

} // namespace
} // namespace orvik
