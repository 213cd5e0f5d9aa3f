/*
 * Logs an account in at the server and turns the reply into a LoginState. PerformLogin drives the
 * exchange: it builds one request path around a digest of time, word and password, sends it,
 * repeats it once at another host if the reply is a redirect, and has ReadLoginReply parse the
 * final body. A negative result becomes a text for the dialog and leaves the caller's state as it
 * was. The server address, by contrast, keeps a redirect even when the login is then refused.
 * LoadRememberedAccount stands apart and reads the last account name from disk.
 */
#include "server/Login.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/CodePage.h"
#include "server/Envelope.h"

namespace orvik {

std::string LoginDigest(long long t, std::string_view word, std::string_view password) {
    std::string input = std::to_string(t) + std::string(word) + std::string(password);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    // Two digits per byte, with the leading zero kept: byte 0x0A gives "0a". The 16 bytes of an
    // MD5 thus give 32 digits, and `two` has a third char for the terminator.
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// `t` must be the same number that went into the digest, since the request carries it beside the
// digest as "it".
std::string LoginRequestPath(std::string_view siteId, std::string_view account, std::string_view digest, long long t) {
    return "/cgi-bin/REriv.dll?ECLogin&w=" + std::string(siteId) + "&ac=" + std::string(account) +
           "&md5=" + std::string(digest) + "&it=" + std::to_string(t);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number at `pos` (an optional minus sign, then at least one digit);
// `pos` moves past it. Nothing when the line has no number there.
std::optional<int> NumberAt(std::string_view text, std::size_t& pos) {
    // `pos` may lie beyond a short line, so it is clamped first. When no digit follows, `pos`
    // stays where it was.
    std::size_t start = std::min(pos, text.size());
    std::size_t end = start;
    if (end < text.size() && text[end] == '-')
        ++end;
    std::size_t digits = end;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    if (end == digits)
        return std::nullopt;
    pos = end;
    return LeadingInt(text.substr(start, end - start));
}

// A reply the server could not have meant: a result of success without the
// numbers line 1 must carry.
constexpr int kMalformedReply = -3;

} // namespace

int ReadLoginReply(std::string_view body, std::string_view account, std::string_view password, LoginState& state) {
    int result = LeadingInt(body);
    if (result < 0)
        return result;
    std::size_t lineEnd = body.find('\n');
    std::string_view line1 = body.substr(0, lineEnd);
    // Example: for "1\t12\t345\t2\t11NABC" the numbers start at index 2 and give client number 12,
    // work period 345 and member type 2. The flags after the next tab are '1' for pictures, '1'
    // for server numbering, and 'N' followed by the waybill code "ABC".
    std::size_t pos = 2; // the result character and one separator
    int numbers[3] = {0, 0, 0};
    for (int& n : numbers) {
        std::optional<int> number = NumberAt(line1, pos);
        if (!number)
            return kMalformedReply;
        n = *number;
        // The separator after the third number is not skipped, because the search below needs to
        // find that very tab to locate the flags.
        if (&n != &numbers[2] && pos < line1.size())
            ++pos; // its separator
    }
    // From here on the login counts as accepted; the returns above leave `state` untouched.
    state.account = std::string(account);
    state.password = std::string(password);
    state.clientNumber = numbers[0];
    state.workPeriod = numbers[1];
    state.memberType = numbers[2];
    std::size_t tab = line1.find('\t', pos);
    if (tab != std::string_view::npos) {
        std::string_view flags = body.substr(tab + 1);
        if (flags.size() >= 1)
            state.pictures = flags[0] == '1';
        if (flags.size() >= 2)
            state.serverNumbering = flags[1] == '1';
        if (flags.size() >= 4 && flags[2] == 'N' && flags[3] != '\n') {
            // The view runs on into the lines after the first, so a newline ends the code early;
            // otherwise it takes at most three characters, indexes 3 to 5.
            state.waybillCode.clear();
            for (std::size_t i = 3; i < flags.size() && i < 6 && flags[i] != '\n'; ++i)
                state.waybillCode += flags[i];
        }
    }
    // Result 0 is a success without default lines; the fields they would fill keep their earlier
    // values.
    state.defaultsPresent = result != 0;
    if (result == 0 || lineEnd == std::string_view::npos)
        return result;

    // The lines that follow are matched to fields by position alone, so the order of this table is
    // part of the protocol. An empty line clears the checkpoint station but leaves any of the
    // other fields as it was.
    struct Line {
        std::string* field;
        std::size_t limit;
        bool keepEmpty;
    } lines[] = {
        {&state.checkpointStation, 15, true},   {&state.defaultNextStation, 15, false},
        {&state.defaultLocation, 126, false},   {&state.defaultInformation, 254, false},
        {&state.defaultLocationEn, 126, false}, {&state.defaultInformationEn, 254, false},
    };
    std::size_t at = lineEnd + 1;
    for (const Line& line : lines) {
        std::size_t end = body.find('\n', at);
        // Reading stops at the first line that is too long or has no closing newline; the fields
        // from there on keep what they held.
        if (at >= body.size() || end == std::string_view::npos || end - at > line.limit)
            break;
        std::string_view text = body.substr(at, end - at);
        if (line.keepEmpty || !text.empty())
            *line.field = std::string(text);
        at = end + 1;
    }
    return result;
}

std::u16string_view LoginRefusalText(int result) {
    switch (result) {
    case -1: return u"网站不存在。";
    case -2: return u"帐号不存在。";
    case -4: return u"密码不正确。";
    case -5: return u"帐号没有快件操作权限。";
    case -6: return u"本地系统时间错误，请核对订正。";
    // Also reached by -3, the result ReadLoginReply gives for a malformed reply.
    default: return u"网站服务器错误。";
    }
}

LoginOutcome PerformLogin(LoginState& state, ServerAddress& address, std::string_view account,
                          std::string_view password, long long now, std::string_view word,
                          const HttpTimeouts& timeouts) {
    std::string path = LoginRequestPath(state.siteId, account, LoginDigest(now, word, password), now);
    std::vector<char> buffer(4096, 0);
    std::string cookies;
    auto connectionFailed = [](int result) {
        return LoginOutcome{false, CodePage::Utf8ToUtf16("与服务器连接失败[ Ret:" + std::to_string(result) + "]")};
    };
    int result = GetWithCookies(GetServerHost(address), path, buffer.data(), static_cast<unsigned>(buffer.size()),
                                cookies, nullptr, address.port, timeouts);
    // A reply of length 0 is treated as a failed connection too, as there would be nothing to
    // parse.
    if (result < 1)
        return connectionFailed(result);
    std::string body(buffer.data(), static_cast<std::size_t>(result));
    // A copy, because ParseRedirectReply cuts its text; `body` must stay whole in case it is the
    // login reply itself.
    std::string redirect = body.substr(0, body.find('\0'));
    int port = 80;
    if (ParseRedirectReply(redirect, port)) {
        address.redirectHost = redirect;
        address.port = port;
        // Cookies from the first host are not passed on to the second. The path is reused as it
        // is, so time and digest still match.
        cookies.clear();
        std::fill(buffer.begin(), buffer.end(), 0);
        result = GetWithCookies(GetServerHost(address), path, buffer.data(), static_cast<unsigned>(buffer.size()),
                                cookies, nullptr, address.port, timeouts);
        if (result < 1)
            return connectionFailed(result);
        body.assign(buffer.data(), static_cast<std::size_t>(result));
    }
    // Parsing works on a copy that starts from the present state, so the site id and locale carry
    // over and the caller's state changes in one step.
    LoginState updated = state;
    int reply = ReadLoginReply(body, account, password, updated);
    if (reply < 0)
        return {false, std::u16string(LoginRefusalText(reply))};
    state = std::move(updated);
    return {true, CodePage::Utf8ToUtf16("登入验证成功！[" + std::to_string(state.memberType) + "]")};
}

std::string LoadRememberedAccount(const std::filesystem::path& programFolder) {
    std::ifstream in(programFolder / "DATA_SYS" / "last.dat", std::ios::binary);
    char bytes[31];
    in.read(bytes, sizeof bytes);
    std::string account(bytes, static_cast<std::size_t>(in.gcount()));
    account = account.substr(0, account.find('\0'));
    // The 31st byte may be the first half of a character: not half a character in the edit.
    if (in.gcount() == static_cast<std::streamsize>(sizeof bytes)) {
        // The walk has to start at the front: in GBK a second byte can have the value of a lead
        // byte, so the last byte alone doesn't tell. If byte 31 is a lead byte without its
        // partner, the name is cut to 30 bytes.
        std::size_t i = 0;
        while (i < account.size()) {
            if (CodePage::IsLeadByte(static_cast<unsigned char>(account[i])) && i + 1 == account.size()) {
                account.resize(i);
                break;
            }
            i = CodePage::NextCharEnd(account, i);
        }
    }
    return account;
}

} // namespace orvik
