/*
 * Fetches the print templates from the server and puts them on disk as pairs of a definition text
 * and a workbook. DownloadTemplates posts for the list, follows one redirect when the reply names
 * another address, then posts once per usable name; ParseTemplateReply cuts the reply into two
 * views and StoreTemplatePair writes them. The exchanges share one buffer, so whatever must
 * outlive the next post has to be copied out first: the listed names are copied, the file views
 * are used up at once. A template that fails is skipped and the others still go on.
 */
#include "printing/TemplateDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "platform/CodePage.h"
#include "printing/TemplateFiles.h"

namespace orvik {

namespace {

// A decimal number that begins a line (blanks first are allowed), then the
// line's LF; `at` moves past the LF. Nothing for a line without digits, a
// sign, or a number beyond `limit`.
std::optional<std::uint64_t> NumberLine(std::string_view text, std::size_t& at, std::uint64_t limit) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos)
        return std::nullopt;
    std::size_t i = at;
    while (i < lf && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == lf || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < lf && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Checked after each digit, so `value` is within `limit` (a reply's size here) before the
        // next multiplication and a long run of digits cannot wrap round. With a limit of 300,
        // "3001" is refused at its last digit.
        if (value > limit)
            return std::nullopt;
    }
    // Whatever stands between the digits and the LF is passed over, so "12\r\n" reads as 12. `at`
    // moves on success only.
    at = lf + 1;
    return value;
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        // write may take fewer bytes than it was given, so the loop goes on from where it stopped.
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // close stands first in the expression, so the descriptor is released even after a failed
    // write, and an error that shows up only at close counts as a failure too.
    return ::close(fd) == 0 && ok;
}

std::u16string Utf16(const std::string& utf8) { return CodePage::Utf8ToUtf16(utf8); }

std::u16string FailureText(const char* head, const ServerAddress& server, int result) {
    char text[512];
    std::snprintf(text, sizeof text, "%s\r\n%s:%u  Ret:%d\r\n────────────────\r\n检查orvik_reg中注册是否正确?", head,
                  GetServerHost(server).c_str(), static_cast<unsigned>(server.port), result);
    return Utf16(text);
}

} // namespace

std::vector<ListedTemplate> ParseTemplateList(std::string_view reply) {
    std::vector<ListedTemplate> list;
    std::size_t at = reply.find('\n');
    if (at == std::string_view::npos)
        return list;
    ++at;
    while (list.size() < kMaxListedTemplates) {
        std::size_t lf = reply.find('\n', at);
        if (lf == std::string_view::npos)
            break; // a last line without its LF does not count
        std::string_view line = reply.substr(at, lf - at);
        at = lf + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A single byte is a kind digit without a name: "1\r\n" has shrunk to "1" by now and ends
        // the list just as a blank line does.
        if (line.size() < 2)
            break; // the list ends at the first empty name
        ListedTemplate t;
        t.kind = line[0] == '0' ? TemplateKind::Invoice : line[0] == '1' ? TemplateKind::Waybill : TemplateKind::Label;
        t.name = std::string(line.substr(1));
        list.push_back(std::move(t));
    }
    return list;
}

std::optional<TemplateFiles> ParseTemplateReply(std::string_view reply) {
    if (reply.substr(0, 3) != "+0\n")
        return std::nullopt;
    std::size_t at = 3;
    const std::uint64_t limit = reply.size();
    std::optional<std::uint64_t> t = NumberLine(reply, at, limit);
    if (!t || *t < 1)
        return std::nullopt;
    std::optional<std::uint64_t> x = NumberLine(reply, at, limit);
    if (!x || *x < 1)
        return std::nullopt;
    // Both parts must have arrived: a reply cut short is not a template.
    std::uint64_t left = reply.size() - at;
    // Two comparisons instead of one sum: the first keeps the subtraction in the second from going
    // below zero. After "+0\n5\n4\n" `at` is 7; with 10 bytes left, 6 are the definition and 4 the
    // workbook, while with 9 left the reply is refused.
    if (*t + 1 > left || *x > left - (*t + 1))
        return std::nullopt;
    TemplateFiles files;
    files.definition = reply.substr(at, static_cast<std::size_t>(*t + 1));
    files.workbook = reply.substr(at + static_cast<std::size_t>(*t + 1), static_cast<std::size_t>(*x));
    return files;
}

bool StoreTemplatePair(const std::filesystem::path& programFolder, TemplateKind kind, std::string_view gbkName,
                       const TemplateFiles& files) {
    std::optional<std::filesystem::path> txt = TemplateFilePath(programFolder, kind, gbkName, ".txt");
    std::optional<std::filesystem::path> xls = TemplateFilePath(programFolder, kind, gbkName, ".xls");
    if (!txt || !xls)
        return false;
    // The temporary files lie in the folder of their targets, so each rename stays within one
    // directory. Their extra ending also keeps ListTemplates from taking them for templates.
    std::filesystem::path txtPart = *txt;
    txtPart += ".part";
    std::filesystem::path xlsPart = *xls;
    xlsPart += ".part";
    std::filesystem::path xlsOld = *xls;
    xlsOld += ".old";
    std::error_code ec;
    std::filesystem::create_directories(txt->parent_path(), ec); // made at start; gone since?
    // Overwrites `ec`, so the error that led here must have been looked at before the call. A file
    // that is not there is no error.
    auto cleanUp = [&] {
        std::filesystem::remove(txtPart, ec);
        std::filesystem::remove(xlsPart, ec);
        std::filesystem::remove(xlsOld, ec);
    };
    if (!WriteFile(txtPart, files.definition) || !WriteFile(xlsPart, files.workbook)) {
        cleanUp();
        return false;
    }
    // The workbook goes first, its old version kept aside: should the
    // definition text not follow, the old workbook comes back, so no new
    // text ever stands beside an old workbook or the other way round.
    std::filesystem::remove(xlsOld, ec);
    // An old copy left by an earlier run was removed just above, because create_hard_link fails
    // when the new name is already taken.
    bool hadOld = std::filesystem::exists(*xls, ec);
    if (hadOld) {
        // A second name for the old workbook, not a copy: the rename below replaces only the entry
        // `*xls`, and the old bytes stay reachable through `xlsOld`.
        std::filesystem::create_hard_link(*xls, xlsOld, ec);
        if (ec) {
            cleanUp();
            return false;
        }
    }
    std::filesystem::rename(xlsPart, *xls, ec);
    if (ec) {
        cleanUp();
        return false;
    }
    std::filesystem::rename(txtPart, *txt, ec);
    if (ec) {
        std::error_code undo;
        // Without an old workbook there is nothing to bring back, so the new one is removed rather
        // than left without its text.
        if (hadOld)
            std::filesystem::rename(xlsOld, *xls, undo);
        else
            std::filesystem::remove(*xls, undo);
        cleanUp();
        return false;
    }
    std::filesystem::remove(xlsOld, ec);
    return true;
}

TemplateDownloadResult DownloadTemplates(ServerAddress server, std::string_view siteId,
                                         const std::filesystem::path& programFolder,
                                         const std::function<void(int, int)>& progress, TemplatePoster post) {
    if (!post) {
        post = [](std::string_view host, int port, std::string_view body, char* buffer, int size) {
            return PostTransaction(host, port, kTemplatePath, body, buffer, size);
        };
    }
    TemplateDownloadResult result;
    std::vector<char> buffer(static_cast<std::size_t>(kTemplateReplySize) + 1, 0);
    const int size = kTemplateReplySize;
    const std::string body = "w=" + std::string(siteId);

    std::string host = GetServerHost(server);
    int got = post(host, server.port, body, buffer.data(), size);
    if (got <= 0) {
        result.message = FailureText("未能读取服务器数据,更新失败。", server, got);
        result.server = server;
        return result;
    }
    // The view is held to `size` whatever count the poster returns. `got` is above zero here, so
    // the view has the first character that front() needs.
    std::string_view reply(buffer.data(), static_cast<std::size_t>(std::min(got, size)));
    if (reply.front() != '+') {
        std::string address(reply.substr(0, reply.find('\0')));
        int port = server.port;
        if (ParseRedirectReply(address, port)) {
            server.port = port;
            server.redirectHost = address;
            result.redirected = true;
            host = address;
            got = post(host, server.port, body, buffer.data(), size);
            reply = got > 0 ? std::string_view(buffer.data(), static_cast<std::size_t>(std::min(got, size)))
                            : std::string_view();
            // `got` is tested first because the view is empty after a failed post and front()
            // needs a character. A second redirect is not followed: it ends here as a failure,
            // with `server` already holding the new address.
            if (got <= 0 || reply.front() != '+') {
                result.message = FailureText("未能读取数据,更新失败。", server, got);
                result.server = server;
                return result;
            }
        }
    }
    // The templates are asked of the host that answered the list.
    std::vector<ListedTemplate> list = ParseTemplateList(reply);
    const int total = static_cast<int>(list.size());
    for (int i = 0; i < total; ++i) {
        if (progress)
            progress(i + 1, total);
        const ListedTemplate& t = list[static_cast<std::size_t>(i)];
        if (!IsTemplateName(t.name))
            continue; // never asked for: its files could not be named safely
        got = post(host, server.port, body + "&cmodel=" + t.name, buffer.data(), size);
        if (got <= 0)
            continue;
        std::optional<TemplateFiles> files =
            ParseTemplateReply(std::string_view(buffer.data(), static_cast<std::size_t>(std::min(got, size))));
        if (files && StoreTemplatePair(programFolder, t.kind, t.name, *files))
            ++result.count;
    }
    result.message = Utf16("共下载更新 " + std::to_string(result.count) + " 个打印模版。");
    result.server = server;
    return result;
}

} // namespace orvik
