/*
 * Turns the filled query forms into the FROM and WHERE text that is sent to the server. Each of
 * the three functions starts a Condition with the table and the client number, adds the dates,
 * then lets the helpers append one clause per field that is filled in. As the WHERE already has
 * its first term, every later clause can simply begin with " AND ", and an empty field adds
 * nothing. The text stays UTF-16 until Gbk converts it as the last step.
 */
#include "queries/QueryConditions.h"

#include <charconv>
#include <cstdlib>

#include "platform/CodePage.h"
#include "queries/QueryText.h"
#include "server/BaseData.h"
#include "server/Envelope.h"

namespace orvik {

namespace {

// Collects the condition text. The stream operator appends its argument unescaped, so operator
// input must go through EscapeQueryText first or through Text, which does it itself.
class Condition {
public:
    Condition& operator<<(std::u16string_view text) {
        m_text += text;
        return *this;
    }

    // Prefix, the escaped operator text and suffix; nothing for a text that
    // escapes to nothing.
    void Text(std::u16string_view prefix, std::u16string_view value, std::u16string_view suffix) {
        // Emptiness is tested after escaping, so a field of blanks adds no clause instead of
        // comparing with an empty literal.
        const std::u16string escaped = EscapeQueryText(value);
        if (escaped.empty())
            return;
        m_text += prefix;
        m_text += escaped;
        m_text += suffix;
    }

    // Three boxes numbered 0-2: one ticked is an equality, two an IN list,
    // none or all three nothing.
    void Boxes(std::u16string_view column, const std::array<bool, 3>& ticked) {
        // Boxes 0 and 2 ticked give " AND a.nitemtype IN(0,2)"; box 1 alone gives "=1". With all
        // three ticked no value is excluded, so the clause is left out just as with none.
        std::u16string numbers;
        int count = 0;
        for (int i = 0; i < 3; ++i) {
            if (!ticked[static_cast<std::size_t>(i)])
                continue;
            if (count++ > 0)
                numbers += u',';
            numbers += static_cast<char16_t>(u'0' + i);
        }
        if (count == 1)
            m_text += std::u16string(u" AND ") + std::u16string(column) + u"=" + numbers;
        else if (count == 2)
            m_text += std::u16string(u" AND ") + std::u16string(column) + u" IN(" + numbers + u")";
    }

    // A range of reals: the lower bound from 0.01 on, the upper one from
    // 0.01 on and not below the lower.
    void Range(std::u16string_view column, double from, double to, int decimals) {
        // The bounds are independent. From 0 to 5 gives only the upper one; from 5 to 3 gives only
        // ">=", since the upper bound is dropped when it lies below the lower.
        if (from >= 0.01)
            m_text += std::u16string(u" AND ") + std::u16string(column) + u">=" + FixedText(from, decimals);
        if (to >= 0.01 && to >= from)
            m_text += std::u16string(u" AND ") + std::u16string(column) + u"<=" + FixedText(to, decimals);
    }

    // The kind's code, for a kind name the base data knows.
    void Kind(std::u16string_view prefix, std::u16string_view name, const CBaseData* baseData) {
        if (baseData == nullptr)
            return;
        // Escaped only to see whether anything is left; the lookup below needs the undoubled name.
        const std::u16string trimmed = EscapeQueryText(name);
        if (trimmed.empty())
            return;
        // The name as typed, trimmed: a quote in it would have been doubled.
        std::u16string_view plain = name;
        // 0x3000 is the ideographic space, which Chinese input methods type.
        while (!plain.empty() && (plain.front() == u' ' || plain.front() == u'\t' || plain.front() == 0x3000))
            plain.remove_prefix(1);
        while (!plain.empty() && (plain.back() == u' ' || plain.back() == u'\t' || plain.back() == 0x3000))
            plain.remove_suffix(1);
        // The lookup takes GBK, so the name is converted for it and the code found is converted
        // back. An unknown name adds no clause, and the query then covers all kinds.
        const ExpressKind* kind = baseData->FindKindByName(CodePage::Utf16ToGbk(plain));
        if (kind != nullptr)
            Text(prefix, CodePage::GbkToUtf16(kind->code), u"'");
    }

    // Converted once, at the end. PreEntryConditionFits counts these GBK bytes, not characters.
    std::string Gbk() const { return CodePage::Utf16ToGbk(m_text); }

private:
    std::u16string m_text;
};

} // namespace

std::string RecordQueryCondition(const RecordQueryForm& form, const QueryDates& dates, const LoginState& login,
                                 const CBaseData* baseData) {
    Condition c;
    // The alias "a" is needed because the joined picture table has an irid column too; the clauses
    // below name their columns through it.
    c << u" FROM orvik.dbo.client_rec a";
    if (login.pictures)
        c << u" LEFT OUTER JOIN orvik.dbo.client_rec_pic b ON(a.irid=b.irid)";
    // A fixed ASCII name from DateColumn, so widening it character by character is exact and it
    // needs no escaping.
    const std::string_view column = DateColumn(form.dateKind);
    c << u" WHERE a.icid=" << NumberText(login.clientNumber) << u" AND a."
      << std::u16string(column.begin(), column.end()) << u" BETWEEN '" << EscapeQueryText(dates.from)
      << u"' AND '" << EscapeQueryText(dates.to) << u"'";
    c.Boxes(u"a.nitemtype", form.itemTypes);
    c.Boxes(u"a.npayway", form.payways);
    c.Boxes(u"a.nlanguage", form.regions);
    // Both boxes ticked, or neither, means no restriction.
    if (form.uncollected && !form.collected)
        c << u" AND a.ifid=0";
    else if (form.collected && !form.uncollected)
        c << u" AND a.ifid>0";
    // 0 to 10 ask for exactly that state, while 12 to 14 stand for ranges: 13, for instance, gives
    // "a.nstate<3". Any other number, 11 and negative ones included, adds no clause.
    if (form.status >= 0 && form.status <= 10)
        c << u" AND a.nstate=" << NumberText(form.status);
    else if (form.status == 12)
        c << u" AND a.nstate>0";
    else if (form.status == 13)
        c << u" AND a.nstate<3";
    else if (form.status == 14)
        c << u" AND a.nstate>3";
    // A negative count means "not this many": -3 gives "a.iitem<>3", and 0 adds nothing. The value
    // is widened before negation because the lowest int has no positive counterpart.
    if (form.pieces > 0)
        c << u" AND a.iitem=" << NumberText(form.pieces);
    else if (form.pieces < 0)
        c << u" AND a.iitem<>" << NumberText(-static_cast<long long>(form.pieces));
    c.Range(u"a.fweight", form.weightFrom, form.weightTo, 3);
    c.Range(u"a.famount", form.feeFrom, form.feeTo, 2);
    c.Text(u" AND a.cdepart='", form.department, u"'");
    c.Text(u" AND a.cdes='", form.destination, u"'");
    c.Text(u" AND a.cmark LIKE '%", form.label, u"%'");
    c.Text(u" AND a.creserve LIKE '%", form.reserveText, u"%'");
    c.Kind(u" AND a.czefkind='", form.kindName, baseData);
    c.Text(u" AND a.cnum LIKE '%", form.waybill, u"%'");
    c.Text(u" AND a.cserviceno LIKE '%", form.transferNo, u"%'");
    c.Text(u" AND a.crno LIKE '%", form.referenceNo, u"%'");
    c.Text(u" AND a.ccno LIKE '%", form.customsNo, u"%'");
    c.Text(u" AND a.cpaydir='", form.settlement, u"'");
    c.Text(u" AND a.creceiver LIKE '%", form.recipient, u"%'");
    c.Text(u" AND a.cphone LIKE '%", form.recipientPhone, u"%'");
    c.Text(u" AND a.csender='", form.sender, u"'");
    return c.Gbk();
}

std::string SettlementQueryCondition(const SettlementQueryForm& form, const QueryDates& dates,
                                     const LoginState& login) {
    Condition c;
    c << u" FROM orvik.dbo.client_fee WHERE icid=" << NumberText(login.clientNumber) << u" AND dpdate BETWEEN '"
      << EscapeQueryText(dates.from) << u"' AND '" << EscapeQueryText(dates.to) << u"'";
    // As with the collected boxes, only a single tick restricts the list.
    if (form.verified && !form.paid)
        c << u" AND ntype=0";
    else if (form.paid && !form.verified)
        c << u" AND ntype=1";
    c.Range(u"ffee", form.amountFrom, form.amountTo, 2);
    c.Text(u" AND cmname='", form.handler, u"'");
    c.Text(u" AND cinvoice LIKE '%", form.invoice, u"%'");
    return c.Gbk();
}

std::string PreEntryQueryCondition(const PreEntryQueryForm& form, const LoginState& login, const CBaseData* baseData) {
    Condition c;
    // "irid=0" is what keeps the list to pre-entries without a shipment record, so it goes into
    // every query.
    c << u" FROM orvik.dbo.rec_pre_input WHERE icid=" << NumberText(login.clientNumber) << u" AND irid=0";
    const std::u16string from = NormalizeDate(form.dateFrom);
    const std::u16string to = NormalizeDate(form.dateTo);
    // One bad date drops the whole range without a message. NormalizeDate yields only digits and
    // dots here, so the texts need no escaping.
    if (IsValidNormalized(from) && IsValidNormalized(to))
        c << u" AND ddate BETWEEN '" << from << u" 0:0:0.0' AND '" << to << u" 23:59:59.998'";
    c.Text(u" AND cdepart='", form.department, u"'");
    c.Text(u" AND cdes='", form.destination, u"'");
    c.Text(u" AND cmark LIKE '%", form.label, u"%'");
    c.Text(u" AND creserve LIKE '%", form.reserveText, u"%'");
    c.Kind(u" AND czefkind='", form.kindName, baseData);
    c.Text(u" AND cnum LIKE '%", form.waybill, u"%'");
    c.Text(u" AND cno LIKE '%", form.transferNo, u"%'");
    c.Text(u" AND ccno LIKE '%", form.customsNo, u"%'");
    c.Text(u" AND crno LIKE '%", form.referenceNo, u"%'");
    // Matched exactly, whereas the record query looks for the recipient anywhere in the column.
    // The transfer number's column is also named differently there.
    c.Text(u" AND creceiver='", form.recipient, u"'");
    c.Text(u" AND cphone LIKE '%", form.recipientPhone, u"%'");
    c.Text(u" AND csender='", form.sender, u"'");
    return c.Gbk();
}

} // namespace orvik
