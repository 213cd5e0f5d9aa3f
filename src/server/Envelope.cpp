/*
 * Builds the tagged text of a transaction request and picks values out of the replies. On the way
 * out, operator text passes through one of three escapes, chosen by where it will stand, and
 * Envelope puts the login's fields in front of the finished data. On the way back, the Tag readers
 * search the reply buffer for a marker and parse, or point at, what follows it. CutTagText then
 * ends a text field inside that same buffer, so the order of reads matters.
 */
#include "server/Envelope.h"

#include <charconv>
#include <cstring>

#include "common/FieldEncoding.h"
#include "platform/CodePage.h"
#include "shipment/ShipmentRules.h"

namespace orvik {

namespace {

// std::from_chars accepts neither leading blanks nor a plus sign, so both are dropped before
// LeadingInt and LeadingReal parse. At most one plus goes: "+5" reads as 5, "++5" as 0.
std::string_view SkipSpaces(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    text.remove_prefix(i);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    return text;
}

bool IsFrameByte(char c) { return c == kBel || c == kAck; }

} // namespace

// The DATA element is left open: whoever calls this directly must append the data and the closing
// text, as Envelope does.
std::string EnvelopeHead(const LoginState& login, int wer, int op, long long id, long long number) {
    std::string head;
    head.reserve(160 + login.account.size());
    head += "<WER>" + std::to_string(wer) + "</WER>";
    head += "<WCID>" + login.siteId + "</WCID>";
    head += "<AC>" + login.account + "</AC>";
    head += "<OP>" + std::to_string(op) + "</OP>";
    head += "<ID>" + std::to_string(id) + "</ID>";
    head += "<NUMBER>" + std::to_string(number) + "</NUMBER>";
    head += "<LCID>" + std::to_string(login.localeId) + "</LCID>";
    head += "<RAND>" + std::to_string(login.workPeriod) + "</RAND>";
    head += "<DATA>";
    return head;
}

std::string Envelope(const LoginState& login, int wer, int op, long long id, long long number, std::string_view data) {
    std::string envelope = EnvelopeHead(login, wer, op, id, number);
    envelope += data;
    envelope += "\a</DATA>\n";
    return envelope;
}

// Going byte by byte suits GBK, whose second bytes start at 0x40, above the quote, BEL and ACK.
// Copying ends at the first zero byte. For example BEL, A, quote, BEL comes out as ACK, A, quote,
// quote, space.
std::string EscapeSqlText(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() + 8);
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        char c = gbk[i];
        if (c == '\0')
            break;
        // The first byte must be tested before IsFrameByte, or a leading marker would become a
        // space and the foreign-text mark would be lost.
        if (i == 0 && c == kBel)
            out += kAck;
        else if (i == 0 && c == kAck)
            out += kAck;
        else if (IsFrameByte(c))
            out += ' ';
        else if (c == '\'')
            out += "''";
        else
            out += c;
    }
    return out;
}

std::u16string EscapeQueryText(std::u16string_view text) {
    // 0x3000 is the ideographic space; it is trimmed at the ends like the ASCII blanks but kept
    // inside the text.
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    std::u16string out;
    for (char16_t c : text.substr(begin, end - begin)) {
        if (c == u'\'')
            out += u"''";
        else if (c < 0x20)
            out += u' ';
        else
            out += c;
    }
    return out;
}

std::string PlainFieldText(std::string_view gbk) {
    std::string out(gbk.substr(0, gbk.find('\0')));
    // Without the cast, GBK bytes from 0x80 up would be negative where char is signed, count as
    // below 0x20 and be blanked.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return out;
}

std::size_t FindText(std::string_view text, std::string_view word) {
    if (word.empty() || word.size() > text.size())
        return word.empty() ? 0 : std::string_view::npos;
    return text.find(word);
}

// Parsing stops at the first byte that is no digit, so the closing tag needs no search. A missing
// marker and a value of 0 both give 0.
int TagInt(const char* reply, std::string_view marker) {
    std::string_view text(reply);
    std::size_t at = FindText(text, marker);
    return at == std::string_view::npos ? 0 : LeadingInt(text.substr(at + marker.size()));
}

double TagReal(const char* reply, std::string_view marker) {
    std::string_view text(reply);
    std::size_t at = FindText(text, marker);
    return at == std::string_view::npos ? 0.0 : LeadingReal(text.substr(at + marker.size()));
}

// The result points into `reply`, not at a copy, and runs on to the end of the reply until
// CutTagText ends it.
char* TagText(char* reply, std::string_view marker) {
    std::size_t at = FindText(std::string_view(reply), marker);
    return at == std::string_view::npos ? nullptr : reply + at + marker.size();
}

// The zero byte also ends the reply for later searches from its start, so look up all the fields
// needed before cutting the first one.
char* CutTagText(char* value, std::string_view closingMarker) {
    if (value == nullptr)
        return nullptr;
    std::size_t at = FindText(std::string_view(value), closingMarker);
    if (at != std::string_view::npos)
        value[at] = '\0';
    return value;
}

// Parsed as long long so that values just past int are clamped: "3000000000" gives 2147483647.
// Text without a number, or one too long even for long long, leaves the initial 0.
int LeadingInt(std::string_view text) {
    text = SkipSpaces(text);
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > 2147483647LL)
        return 2147483647;
    if (value < -2147483648LL)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

// from_chars expects a point as the decimal sign in any locale; text it can't parse leaves 0.
double LeadingReal(std::string_view text) {
    text = SkipSpaces(text);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<std::int32_t> GramsFromKilograms(double kilograms) { return ToScaledInt(kilograms, kGramsPerKilo); }

std::u16string_view ServerResultText(int code) {
    switch (code) {
    case 0: return u"没有查询结果。";
    case -9: return u"服务器数据库内部错误。";
    case -10: return u"REriv版本不支持。";
    case -11: return u"网站不存在。";
    case -12: return u"会员不存在。";
    case -13: return u"没有会员登入信息。";
    case -15: return u"未登入或工作期错误。";
    case -18: return u"会员类型错误。不支持提交的操作！";
    case -100: return u"版本错误。";
    case -101: return u"网站ID错误。";
    case -102: return u"帐号错误。";
    case -103: return u"操作不支持。";
    case -104: return u"ID错误。";
    case -105: return u"计数器错误。";
    case -106: return u"语言编码错误。";
    case -107: return u"工作期错误。";
    case -108: return u"查询命令错误。";
    case -1000: return u"没有可用的查询命令。";
    default: return u"未知错误，查询失败。";
    }
}

} // namespace orvik
