#pragma once
// The waybill of a shipment record held on the server (the record query
// page): operation 7 fetches the record as a tagged reply, the reader turns
// it into a shipment to print, and the fill prints it as a waybill without
// goods table or goods names, with the transfer, reference and customs
// numbers only as barcodes (and the transfer number in Code 39), and the
// date as the server wrote it. No Qt.
//
// The reply buffer is 128,000 bytes: a record with many goods lines carries
// them all in one text field, and a cut reply would lose the fields after it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "printing/ShipmentFill.h"
#include "server/Http.h"
#include "server/LoginState.h"

namespace orvik {

class CBaseData;
struct ExpressKind;
class CTemplateStore;
class Prompt;

inline constexpr int kServerWaybillReplySize = 128000;

struct ServerWaybillRecord {
    // The record as printed; `czefkind` holds the express kind's code as sent,
    // `iid` the irid asked for. No goods lines: the waybill prints none.
    ShipmentToPrint shipment;
    std::string date; // DATE as sent (GBK)
};

// The operation 7 envelope for record `irid`.
std::string ServerWaybillEnvelope(const LoginState& login, int irid);

enum class ServerWaybillReply {
    Record,   // `out` holds the record
    Refused,  // a negative leading number (in `answer`)
    NoRecord, // 0, no line feed, or no field pair ("\a\a")
};
// Reads a zero-terminated reply of operation 7 into `out` (cleared first).
// Text fields are cut in place in `reply`, after every field was located,
// and copied cut at a character boundary to fit their record fields.
ServerWaybillReply ReadServerWaybillReply(char* reply, int irid, ServerWaybillRecord& out, int& answer);

// Operation 7 for `irid`. The failures are shown through `prompt`
// ("与服务器通讯失败。返回值：%d", "查询失败。返回值：%d", "没有符合条件的记录。");
// nothing is returned then.
std::optional<ServerWaybillRecord> FetchServerWaybill(const LoginState& login, const ServerAddress& server, int irid,
                                                      Prompt& prompt,
                                                      const HttpTimeouts& timeouts = kTransactionTimeouts);

// The express kind the server names by its code: the base data's kind of
// that code, or null.
const ExpressKind* KindOfCode(std::string_view gbkCode, const CBaseData* baseData);

// The record's kind, sent as a code, becomes the kind's name when the base
// data knows the code (as a local shipment holds it, so that "网络渠道" and
// the QR text show the name); an unknown code stays.
void NameKindOfCode(ShipmentRecord& record, const CBaseData* baseData);

// The waybill template for a record whose kind the server sent as a code:
// the kind's own template (by the kind's name) when the base data knows the
// code and the kind names one, else `current`; null when neither.
std::shared_ptr<const CPrintTemplate> WaybillTemplateForKindCode(std::string_view gbkCode, const CBaseData* baseData,
                                                                 const CTemplateStore* kindTemplates,
                                                                 std::shared_ptr<const CPrintTemplate> current);

// What the fill prints differently for a server record dated `gbkDate`.
WaybillFillOptions ServerWaybillOptions(std::string_view gbkDate);

// The waybill of `record` with `waybill`: FillWaybill with the options
// above, the kind named through the base data of `services`.
FillResult FillServerWaybill(const ServerWaybillRecord& record, const std::shared_ptr<const CPrintTemplate>& waybill,
                             const FillServices& services, int copiesCode);

} // namespace orvik
