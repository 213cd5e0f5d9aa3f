/*
 * Turns a shipment record's detail into an HTML page, and builds the tracking URL and the
 * self-posting picture form that go with it. RecordReport sets one CReportRows over the record,
 * writes the rows from top to bottom in display order, then wraps the collected markup in kHead
 * and kTail. The helpers that take a tag look the value up, leave the row out when the value is
 * absent or too small, and convert it to UTF-16 before escaping. Escaping comes after the last
 * decoding step, because Row adds its arguments as they are. PictureFormPage reuses the same
 * escaping and server root.
 */
#include "queries/RecordReport.h"

#include <charconv>

#include "common/FieldEncoding.h"
#include "platform/CodePage.h"
#include "queries/QueryText.h"
#include "server/Envelope.h"
#include "server/HtmlText.h"
#include "server/WebClient.h"

namespace orvik {

namespace {

// Text into element content or a quoted attribute value.
std::u16string Escape(std::u16string_view text) {
    // A single pass reads only the source text, so the ampersand of an entity just written is not
    // escaped a second time. The reserve adds an eighth for entities: 80 characters get room for
    // 90, and a text with more of them just makes the string grow.
    std::u16string out;
    out.reserve(text.size() + text.size() / 8);
    for (char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string ServerRoot(std::string_view host, int port) {
    std::string root = "http://" + std::string(host);
    if (port != 80)
        root += ":" + std::to_string(port);
    return root;
}

// kHead leaves the body element open and kTail closes it, so the two are used as a pair. The class
// names nm and tit are written by Row and Section below; rename them in both places or the rows
// lose their style.
constexpr std::u16string_view kHead =
    u"<html>\n<head>\n<style type=\"text/css\">\n"
    u"body, td { font-size: 14px; }\n"
    u"td.nm { text-align: right; color: #808080; }\n"
    u".fts { font-size: 12px; }\n"
    u".ftm { font-size: 14px; }\n"
    u".ftb { font-size: 16px; }\n"
    u".ftg { color: #808080; }\n"
    u".tit { font-size: 16px; font-weight: bold; }\n"
    u"</style>\n</head>\n<body>\n";
constexpr std::u16string_view kTail = u"\n</body>\n</html>\n";

// The rows of the detail table; labels are ours, values escaped here.
class CReportRows {
public:
    // Only a reference is kept, so the detail must outlive this object.
    explicit CReportRows(const CRecordDetail& detail) : m_detail(detail) {}

    // `valueHtml` is already markup.
    void Row(std::u16string_view label, std::u16string_view valueHtml) {
        // Neither argument is escaped here. A caller with server text has to pass it through
        // Escape first, while labels may carry markup of their own, as the bold settlement label
        // does.
        m_html += u"<tr><td class=\"nm\">";
        m_html += label;
        m_html += u"</td><td>";
        m_html += valueHtml;
        m_html += u"</td></tr>\n";
    }
    void Section(std::u16string_view title) {
        // The title cell spans both columns of the label and value rows. Titles go in unescaped,
        // so they have to be fixed texts.
        m_html += u"<tr><td colspan=\"2\" class=\"tit\"><b>";
        m_html += title;
        m_html += u"</b></td></tr>\n";
    }
    // GBK text, written when not empty.
    void Text(std::u16string_view label, std::string_view tag) {
        if (const std::string_view value = m_detail.Text(tag); !value.empty())
            Row(label, Escape(CodePage::GbkToUtf16(value)));
    }
    // Field text (GBK, or the foreign-text form), written when not empty.
    void FieldText(std::u16string_view label, std::string_view tag) {
        if (const std::string_view value = m_detail.Text(tag); !value.empty())
            Row(label, Escape(DecodeFieldText(value)));
    }
    // A date written when its year is after 2000 (the server's empty date is 1900).
    void Date(std::u16string_view label, std::string_view tag) {
        // The leading number of the text is taken as the year: 2024-05-01 gives 2024 and is shown,
        // 1900-01-01 gives 1900 and is not. The test is strict, so a date in 2000 is left out too.
        // The row shows the whole text as sent, not just the part tested.
        if (const std::string_view value = m_detail.Text(tag); LeadingInt(value) > 2000)
            Row(label, Escape(CodePage::GbkToUtf16(value)));
    }
    void Amount(std::u16string_view label, double value, int decimals, std::size_t width = 0) {
        Row(label, FixedText(value, decimals, width));
    }
    // Sent in hundredths.
    void Hundredths(std::u16string_view label, std::string_view tag) {
        // A sent value of 12345 is shown as 123.45. Zero and negative values get no row. Dividing
        // by 100.0 rather than 100 keeps the two decimals.
        if (const int value = m_detail.Int(tag); value > 0)
            Row(label, FixedText(value / 100.0, 2));
    }

    std::u16string& Html() { return m_html; }

private:
    const CRecordDetail& m_detail;
    std::u16string m_html;
};

// A charge has to be above this to get a row, so zero and negative charges are left out.
constexpr double kPresentAmount = 0.001;

} // namespace

std::string TrackingUrl(std::string_view host, int port, std::string_view waybill) {
    // Only the waybill number is percent-encoded. The ampersand before cno stays as it is, so the
    // URL still needs Escape before it goes into an attribute.
    return ServerRoot(host, port) + "/cgi-bin/REriv.dll?OrvikTrack&cno=" + PercentEncode(waybill);
}

std::u16string EmptyRecordReport() { return std::u16string(kHead) + std::u16string(kTail); }

std::u16string RecordReport(const CRecordDetail& detail, bool offerPicture, std::string_view host, int port) {
    CReportRows rows(detail);

    // This cell is built as markup from one or two links, so each server value in it is escaped on
    // its own and the finished string goes to Row unescaped.
    std::u16string waybill;
    if (offerPicture) {
        waybill += u"<a href=\"";
        waybill += kPictureLinkHref;
        waybill += u"\"><font color=\"red\">图片</font></a> ";
    }
    const std::string_view number = detail.Text("NUM");
    // The number is used twice in different forms: percent-encoded inside the link's address, and
    // as readable text between the tags. Escape also turns the URL's own ampersand into an entity,
    // which the attribute needs.
    waybill += u"<a href=\"" + Escape(CodePage::GbkToUtf16(TrackingUrl(host, port, number))) +
               u"\"><font face=\"Arial Black\" style=\"font-size: 16px\">" + Escape(CodePage::GbkToUtf16(number)) +
               u"</font></a>";
    rows.Row(u"运单号:", waybill);

    rows.Text(u"转单号:", "NO");
    rows.Text(u"参考号:", "RNO");
    rows.Text(u"报关号:", "CNO");

    // Unlike the other dates, this row is written even when the value is empty.
    rows.Row(u"录单时间:", Escape(CodePage::GbkToUtf16(detail.Text("SYSDATE"))));
    rows.Date(u"发货时间:", "SENDDATE");
    rows.Date(u"送达日期:", "ADATE");
    // The signer comes from the checkpoint scans, which keep characters GBK
    // lacks as character references (as the list's signer cell reads it).
    if (const std::string_view signer = detail.Text("SIGN"); !signer.empty() && signer != "OK.")
        rows.Row(u"签收人:", Escape(DecodeHtmlText(signer)));

    // Either id above zero opens the charges block, and with both set the state cell holds both
    // words one after the other.
    const bool invoiced = detail.Int("IID") > 0;
    const bool collected = detail.Int("FID") > 0;
    if (invoiced || collected) {
        std::u16string state;
        if (invoiced)
            state += u"已开票. ";
        if (collected)
            state += u"已核收. ";
        rows.Row(u"<b>费用结算:</b>", state);
        // The total and the base freight are shown even when they are zero; only the surcharges
        // below depend on their amount.
        rows.Amount(u"费用总计:", detail.Real("AMOUNT"), 2, 10);
        rows.Amount(u"基础运费:", detail.Real("ABASE"), 2, 10);
        constexpr std::pair<std::u16string_view, std::string_view> kCharges[] = {
            {u"燃油附加:", "AADDON"}, {u"报关费:", "ACUSTOM"}, {u"提货费:", "AGET"},   {u"送货费:", "ACARRY"},
            {u"保险费:", "ASAFE"},    {u"包装费:", "APACK"},   {u"杂费:", "AOTHER"},   {u"验货费:", "ACHECK"},
            {u"偏远费:", "AREMOTE"},  {u"其他费:", "ABY"},
        };
        // The array order is the order on the page. A new charge needs only a new label and tag
        // pair there.
        for (const auto& [label, tag] : kCharges)
            if (const double value = detail.Real(tag); value > kPresentAmount)
                rows.Amount(label, value, 2, 10);
    }

    // The goods name decides for the whole section: when it is empty, a quantity, price or code in
    // the record is not shown either.
    if (!detail.Text("GOODS").empty()) {
        rows.Section(u"物品相关信息");
        rows.Text(u"品名:", "GOODS");
        rows.Text(u"别名:", "GOODSA");
        rows.Text(u"甲码:", "GCODEA");
        rows.Text(u"乙码:", "GCODEB");
        rows.Text(u"丙码:", "GCODEC");
        if (const int quantity = detail.Int("QUANTITY"); quantity > 0)
            rows.Row(u"数量:", AsciiText(std::to_string(quantity)));
        rows.Hundredths(u"价格:", "GPRICE");
        rows.Hundredths(u"声明价:", "DVALUE");
        rows.Hundredths(u"投保价:", "IVALUE");
        // Duty and rate have their own lower limits, matched to their decimals: a duty of 0.01 is
        // shown and 0.009 is not, while a rate of 0.001 appears with four decimals as 0.0010.
        if (const double duty = detail.Real("GCUSTOM"); duty >= 0.01)
            rows.Amount(u"关税:", duty, 2);
        if (const double rate = detail.Real("GCRATE"); rate >= 0.001)
            rows.Amount(u"税率:", rate, 4);
        rows.Text(u"包装:", "PACK");
        rows.Text(u"托运备注:", "TRANSNOTE");
    }

    // The recipient's texts may be in any script (the foreign-text form);
    // the sender's are GBK.
    rows.Section(u"收件人相关信息");
    rows.FieldText(u"姓名:", "RNAME");
    rows.FieldText(u"单位:", "RUNIT");
    rows.FieldText(u"地址:", "RADDR");
    rows.Text(u"电话:", "RPHONE");
    rows.Text(u"短信号码:", "RSMS");
    rows.Text(u"E-Mail:", "REMAIL");
    rows.Text(u"邮编:", "RPOST");
    rows.FieldText(u"国家:", "RCOUNTRY");
    rows.FieldText(u"省州:", "RPROVINCE");
    rows.FieldText(u"城市:", "RCITY");

    rows.Section(u"发件人相关信息");
    rows.Text(u"姓名:", "SNAME");
    rows.Text(u"单位:", "SUNIT");
    rows.Text(u"地址:", "SADDR");
    rows.Text(u"电话:", "SPHONE");
    rows.Text(u"短信号码:", "SSMS");
    rows.Text(u"E-Mail:", "SEMAIL");
    rows.Text(u"邮编:", "SPOST");
    rows.Text(u"国家:", "SCOUNTRY");
    rows.Text(u"省州:", "SPROVINCE");
    rows.Text(u"城市:", "SCITY");

    // The rows are only a run of table rows until here, so the table element has to be opened and
    // closed around them.
    std::u16string document(kHead);
    document += u"<table width=100%>\n";
    document += rows.Html();
    document += u"</table>";
    document += kTail;
    return document;
}

std::string PictureFormPage(std::string_view host, int port, std::string_view siteId, std::string_view account,
                            int workPeriod, int recordNumber) {
    const std::u16string action =
        Escape(CodePage::GbkToUtf16(ServerRoot(host, port) + "/cgi-bin/REriv.dll?OrvikTrackPicVip"));
    // The onload script submits the first form of the page, so the picture form has to stay first.
    // The submit button carries no name: it adds no field to the post, and a control named submit
    // would hide the form's submit method from the script.
    std::u16string page =
        u"<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n"
        u"<title>图片</title>\n</head>\n<body onload=\"document.forms[0].submit()\">\n"
        u"<form method=\"post\" action=\"" +
        action + u"\">\n";
    page += u"<input type=\"hidden\" name=\"w\" value=\"" + Escape(CodePage::GbkToUtf16(siteId)) + u"\">\n";
    page += u"<input type=\"hidden\" name=\"ac\" value=\"" + Escape(CodePage::GbkToUtf16(account)) + u"\">\n";
    page += u"<input type=\"hidden\" name=\"gr\" value=\"-1\">\n";
    page += u"<input type=\"hidden\" name=\"pr\" value=\"" + AsciiText(std::to_string(workPeriod)) + u"\">\n";
    page += u"<input type=\"hidden\" name=\"irid\" value=\"" + AsciiText(std::to_string(recordNumber)) + u"\">\n";
    page += u"<input type=\"submit\" value=\"查看图片\">\n</form>\n</body>\n</html>\n";
    // The text is put together in UTF-16 and converted once at the end, which must match the gbk
    // charset declared in the page's head.
    return CodePage::Utf16ToGbk(page);
}

} // namespace orvik
