// The operation 7 reply of a server waybill: the reader of the tagged record
// (every field located before any is cut), then what the waybill prints of
// it (the print field values, the QR text, the server waybill's options).
//
// Input: the reply body.

#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "printing/PrintValues.h"
#include "printing/ServerWaybill.h"
#include "server/Envelope.h"
#include "storage/RecordText.h"
#include "support/FuzzSupport.h"

using namespace orvik;

namespace {

struct Text {
    const char* opening;
    const char* closing;
    std::size_t offset;
    std::size_t size;
};

#define TEXT(tag, field) Text{"\a<" tag ">", "</" tag ">\a", offsetof(ShipmentRecord, field), sizeof(ShipmentRecord::field)}
const Text kTexts[] = {
    TEXT("PAYDIR", cpaydir),     TEXT("ZEFKIND", czefkind),   TEXT("ADDRFROM", caddrfrom), TEXT("DES", cdes),
    TEXT("MARK", cmark),         TEXT("NUM", cnum),           TEXT("NO", cno),             TEXT("RNO", crno),
    TEXT("CNO", ccno),           TEXT("RNAME", crname),       TEXT("RUNIT", crunit),       TEXT("RADDR", craddr),
    TEXT("RPOST", crpost),       TEXT("RPHONE", crphone),     TEXT("REMAIL", cremail),     TEXT("RSMS", crsms),
    TEXT("RCOUNTRY", crcountry), TEXT("RPROVINCE", crprovince), TEXT("RCITY", crcity),     TEXT("SNAME", csname),
    TEXT("SUNIT", csunit),       TEXT("SADDR", csaddr),       TEXT("SPOST", cspost),       TEXT("SPHONE", csphone),
    TEXT("SEMAIL", csemail),     TEXT("SSMS", cssms),         TEXT("SCOUNTRY", cscountry), TEXT("SPROVINCE", csprovince),
    TEXT("SCITY", cscity),       TEXT("DEPART", cdepart),     TEXT("GOODS", cgoods),       TEXT("PACK", cpack),
    TEXT("TRANSNOTE", ctransnote), TEXT("MONEY", cmoney),
};
#undef TEXT

// True when `n` bytes of `rest` end on a character boundary or where a
// closing marker begins (a cut of this or another field).
bool EndsWell(std::string_view rest, std::size_t n) {
    if (rest.compare(n, 2, "</") == 0)
        return true;
    std::size_t at = 0;
    while (at < n)
        at = CodePage::NextCharEnd(rest, at);
    return at == n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::AsText(data, size);
    // As the exchange leaves it: zero-terminated (a zero inside ends the text).
    std::vector<char> reply(input.begin(), input.end());
    reply.push_back('\0');
    const std::string text(reply.data());
    ServerWaybillRecord out;
    out.date = "stale";
    int answer = 12345;
    const ServerWaybillReply kind = ReadServerWaybillReply(reply.data(), 7, out, answer);
    const ShipmentRecord& r = out.shipment.record;

    FUZZ_CHECK(answer == LeadingInt(text));
    FUZZ_CHECK((kind == ServerWaybillReply::Refused) == (answer < 0));
    FUZZ_CHECK(out.shipment.goods.empty());
    if (kind != ServerWaybillReply::Record) {
        static const ShipmentRecord kEmpty{};
        FUZZ_CHECK(std::memcmp(&r, &kEmpty, sizeof r) == 0);
        FUZZ_CHECK(out.date.empty());
        return 0;
    }
    FUZZ_CHECK(answer > 0);
    FUZZ_CHECK(text.find('\n') != std::string::npos && text.find("\a\a") != std::string::npos);
    FUZZ_CHECK(r.iid == 7);
    const auto* bytes = reinterpret_cast<const char*>(&r);
    for (const Text& t : kTexts) {
        const std::size_t length = strnlen(bytes + t.offset, t.size);
        FUZZ_CHECK(length < t.size);
        std::string_view value(bytes + t.offset, length);
        // The text after the field's first marker, cut at a closing marker
        // or to fit, on a character boundary.
        FUZZ_CHECK(value.find(t.closing) == std::string_view::npos);
        const std::size_t at = text.find(t.opening);
        if (at == std::string::npos) {
            FUZZ_CHECK(value.empty());
            continue;
        }
        const std::string_view rest = std::string_view(text).substr(at + std::strlen(t.opening));
        FUZZ_CHECK(rest.substr(0, value.size()) == value);
        FUZZ_CHECK(EndsWell(rest, value.size()));
    }
    FUZZ_CHECK(out.date.find("</DATE>\a") == std::string::npos);
    FUZZ_CHECK(out.date.empty() || text.find(out.date) != std::string::npos);

    // What the waybill makes of it.
    NameKindOfCode(out.shipment.record, nullptr);
    PrintSetup setup;
    setup.senderSection = u"[发件人] [单位]\n[地址] [电话]";
    setup.recipientSection = u"[收件人] [单位]\n[地址] [城市] [国家]";
    for (const std::u16string& value : PrintFieldValues(r, setup))
        FUZZ_CHECK(value.size() <= 255);
    QrText(u"[运单号]|[目的地]|[收件人]|[重量]", r, nullptr);
    const WaybillFillOptions options = ServerWaybillOptions(out.date);
    FUZZ_CHECK(!options.goods && options.transferCode39 && options.date.has_value());
    return 0;
}
