/*
 * Fetches one shipment record from the server and prints it as a waybill, in two separate steps.
 * FetchServerWaybill builds the envelope, posts it and has ReadServerWaybillReply turn the reply
 * buffer into a record; FillServerWaybill later passes a copy of that record to FillWaybill with
 * the options for server records. The express kind stays a code in the fetched record and becomes
 * a name just before the fill, so the template lookup by kind has to work from the fetched
 * record's code. No state is kept here between calls.
 */
#include "printing/ServerWaybill.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/TemplateStore.h"
#include "server/BaseData.h"
#include "server/Envelope.h"
#include "server/TaggedShipment.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

constexpr int kRecordPrintOperation = 7;
constexpr int kRecordPrintVersion = 2;

#define ORVIK_TEXT_TAG ORVIK_SHIPMENT_TEXT_TAG
// The texts a waybill prints, by the tag the server sends them under.
constexpr ShipmentTextTag kTextTags[] = {
    ORVIK_TEXT_TAG("PAYDIR", cpaydir),       ORVIK_TEXT_TAG("ZEFKIND", czefkind),
    ORVIK_TEXT_TAG("ADDRFROM", caddrfrom),   ORVIK_TEXT_TAG("DES", cdes),
    ORVIK_TEXT_TAG("MARK", cmark),           ORVIK_TEXT_TAG("NUM", cnum),
    ORVIK_TEXT_TAG("NO", cno),               ORVIK_TEXT_TAG("RNO", crno),
    ORVIK_TEXT_TAG("CNO", ccno),             ORVIK_TEXT_TAG("RNAME", crname),
    ORVIK_TEXT_TAG("RUNIT", crunit),         ORVIK_TEXT_TAG("RADDR", craddr),
    ORVIK_TEXT_TAG("RPOST", crpost),         ORVIK_TEXT_TAG("RPHONE", crphone),
    ORVIK_TEXT_TAG("REMAIL", cremail),       ORVIK_TEXT_TAG("RSMS", crsms),
    ORVIK_TEXT_TAG("RCOUNTRY", crcountry),   ORVIK_TEXT_TAG("RPROVINCE", crprovince),
    ORVIK_TEXT_TAG("RCITY", crcity),         ORVIK_TEXT_TAG("SNAME", csname),
    ORVIK_TEXT_TAG("SUNIT", csunit),         ORVIK_TEXT_TAG("SADDR", csaddr),
    ORVIK_TEXT_TAG("SPOST", cspost),         ORVIK_TEXT_TAG("SPHONE", csphone),
    ORVIK_TEXT_TAG("SEMAIL", csemail),       ORVIK_TEXT_TAG("SSMS", cssms),
    ORVIK_TEXT_TAG("SCOUNTRY", cscountry),   ORVIK_TEXT_TAG("SPROVINCE", csprovince),
    ORVIK_TEXT_TAG("SCITY", cscity),         ORVIK_TEXT_TAG("DEPART", cdepart),
    ORVIK_TEXT_TAG("GOODS", cgoods),         ORVIK_TEXT_TAG("PACK", cpack),
    ORVIK_TEXT_TAG("TRANSNOTE", ctransnote), ORVIK_TEXT_TAG("MONEY", cmoney),
};
#undef ORVIK_TEXT_TAG

// The decimal digits and the minus sign are ASCII, so widening them one by one gives valid UTF-16:
// -3 is appended as "-3".
std::u16string WithNumber(std::u16string_view text, int number) {
    std::u16string out(text);
    for (char c : std::to_string(number))
        out += static_cast<char16_t>(c);
    return out;
}

// The bound N is deduced from the array itself, so it cannot disagree with the field's real size,
// and a plain pointer does not compile.
template <std::size_t N>
void SetBounded(char (&field)[N], std::string_view text) {
    CopyBounded(field, N, text);
}

} // namespace

std::string ServerWaybillEnvelope(const LoginState& login, int irid) {
    // The data is the tail of a query beginning at FROM; record 512 ends it with "irid=512".
    std::string data = " FROM orvik.dbo.client_rec WHERE irid=" + std::to_string(irid);
    return Envelope(login, kRecordPrintVersion, kRecordPrintOperation, irid, 1, data);
}

ServerWaybillReply ReadServerWaybillReply(char* reply, int irid, ServerWaybillRecord& out, int& answer) {
    out = ServerWaybillRecord{};
    answer = LeadingInt(reply);
    if (answer < 0)
        return ServerWaybillReply::Refused;
    // The negative case has already returned, so a reply that starts with a positive number but
    // lacks the line feed or the field pair lands here, with that number still in answer.
    if (answer == 0 || std::strchr(reply, '\n') == nullptr || FindText(reply, "\a\a") == std::string_view::npos)
        return ServerWaybillReply::NoRecord;

    ShipmentRecord& r = out.shipment.record;
    r.iid = irid;
    // Every field is located before any is cut: a cut ends the reply text
    // early for every search after it.
    auto integer = [&](std::string_view name) { return TagInt(reply, OpeningMarker(name)); };
    auto real = [&](std::string_view name) { return TagReal(reply, OpeningMarker(name)); };
    // The cast keeps the low eight bits, so a sent value of 258 would be stored as 2.
    r.nitemtype = static_cast<std::uint8_t>(integer("ITEMTYPE"));
    r.iitem = integer("ITEM");
    r.iquantity = integer("QUANTITY");
    r.igprice = integer("GPRICE");
    r.idvalue = integer("DVALUE");
    r.iivalue = integer("IVALUE");
    r.npayway = static_cast<std::uint8_t>(integer("PAYWAY"));
    r.fweight = real("WEIGHT");
    r.fweighed = real("WEIGHTB");
    r.famount = real("AMOUNT");
    r.fgoodst = real("GOODST");

    // DATE is not among kTextTags, so it comes back through a pointer instead of a record field;
    // the one-element span matches the one name in kDate.
    constexpr std::string_view kDate[] = {"DATE"};
    char* date = nullptr;
    ReadTaggedTexts(reply, kTextTags, r, kDate, std::span<char*>(&date, 1));
    // Copied into a string of its own, because FetchServerWaybill drops the reply buffer when it
    // returns. Without a date the string stays empty.
    if (date != nullptr)
        out.date = date;
    return ServerWaybillReply::Record;
}

std::optional<ServerWaybillRecord> FetchServerWaybill(const LoginState& login, const ServerAddress& server, int irid,
                                                      Prompt& prompt, const HttpTimeouts& timeouts) {
    std::string envelope = ServerWaybillEnvelope(login, irid);
    // Starts as zeros, so the part a shorter reply leaves untouched ends the text for strchr in
    // the reader.
    std::vector<char> reply(kServerWaybillReplySize, 0);
    int result = PostTransaction(GetServerHost(server), server.port, kTransactionPath, envelope, reply.data(),
                                 static_cast<int>(reply.size()), timeouts);
    // Zero counts as a failed transfer too, and the operator sees the transport's number here, not
    // the server's answer.
    if (result < 1) {
        prompt.Message(WithNumber(u"与服务器通讯失败。返回值：", result));
        return std::nullopt;
    }
    ServerWaybillRecord record;
    int answer = 0;
    switch (ReadServerWaybillReply(reply.data(), irid, record, answer)) {
    case ServerWaybillReply::Refused:
        prompt.Message(WithNumber(u"查询失败。返回值：", answer));
        return std::nullopt;
    case ServerWaybillReply::NoRecord:
        prompt.Message(u"没有符合条件的记录。");
        return std::nullopt;
    case ServerWaybillReply::Record:
        break;
    }
    return record;
}

const ExpressKind* KindOfCode(std::string_view gbkCode, const CBaseData* baseData) {
    if (baseData == nullptr || gbkCode.empty())
        return nullptr;
    return baseData->FindKindByCode(gbkCode);
}

void NameKindOfCode(ShipmentRecord& record, const CBaseData* baseData) {
    // Run this once per record: afterwards the field holds a name, and a second run would look
    // that name up as a code.
    if (const ExpressKind* kind = KindOfCode(FieldText(record.czefkind), baseData))
        SetBounded(record.czefkind, kind->name);
}

std::shared_ptr<const CPrintTemplate> WaybillTemplateForKindCode(std::string_view gbkCode, const CBaseData* baseData,
                                                                 const CTemplateStore* kindTemplates,
                                                                 std::shared_ptr<const CPrintTemplate> current) {
    if (kindTemplates != nullptr) {
        if (const ExpressKind* kind = KindOfCode(gbkCode, baseData)) {
            if (auto own = kindTemplates->KindTemplate(kind->name))
                return own;
        }
    }
    return current;
}

WaybillFillOptions ServerWaybillOptions(std::string_view gbkDate) {
    WaybillFillOptions options;
    options.goods = false;
    // The transfer, reference and customs numbers print as barcodes only;
    // the reserved text and number and the spare texts are not sent.
    options.emptyFields = {43, 44, 58, 64, 67, 103, 104, 105, 106, 107};
    // The leading apostrophe is dropped again by the planner's Write. It also makes an empty date
    // a set option, so the record's own date is replaced and nothing is written to the cell.
    options.date = u"'" + CodePage::GbkToUtf16(gbkDate);
    options.transferCode39 = true;
    return options;
}

FillResult FillServerWaybill(const ServerWaybillRecord& record, const std::shared_ptr<const CPrintTemplate>& waybill,
                             const FillServices& services, int copiesCode) {
    // Works on a copy, so the caller's record keeps its kind code and can be printed again or used
    // to choose a template. The goods and piece lists stay empty.
    ShipmentToPrint shipment;
    shipment.record = record.shipment.record;
    NameKindOfCode(shipment.record, services.baseData);
    return FillWaybill(shipment, waybill, services, copiesCode, ServerWaybillOptions(record.date));
}

} // namespace orvik
