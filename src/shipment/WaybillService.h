#pragma once
// Waybill numbers that need the server link: the number request (operation
// 12), the number given to a shipment at save or import, the completion of a
// placeholder before upload or print, the list's status text and the tidy
// command over the rows of the pre-entry list.

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/BaseData.h"
#include "server/Http.h"
#include "server/LoginState.h"
#include "storage/RecordFiles.h"

namespace orvik {

class Clock;
struct ShipmentRecord;

// What numbering reads from the run: the login, where the server is, the
// program number, the shipment file (next id) and today's date.
struct WaybillNumbering {
    const LoginState& login;
    const ServerAddress& server;
    unsigned programNumber;
    const CShipmentFile& shipments;
    const Clock& clock;
    HttpTimeouts timeouts = kTransactionTimeouts;

    // The server is asked only for a logged-in account that may draw numbers:
    // before a login the flag alone would make an offline save wait for the
    // connect time-out.
    bool MayAskServer() const { return login.serverNumbering && login.clientNumber > 0; }
};

// Operation 12 with ID 1, NUMBER 1 and "99*"; the number of an accepted reply.
std::optional<std::string> RequestWaybillNumber(const LoginState& login, const ServerAddress& server,
                                                const HttpTimeouts& timeouts = kTransactionTimeouts);

// A server number of 8 to 30 characters when allowed and given, else the
// local number (with the file's next id when `shipmentId` < 1).
std::string MakeWaybillNumber(const WaybillNumbering& numbering, std::string_view expressKind, int shipmentId,
                              bool allowServer);

// Completes a zero-terminated number field holding the placeholder: the
// server's number when the account draws numbers and one is given, otherwise
// the waybill code in place of every placeholder. True when it was changed.
bool ResolvePlaceholder(const WaybillNumbering& numbering, std::span<char> number);

// The "*检查*" column of the pre-entry list.
std::u16string_view WaybillStatus(const ShipmentRecord& shipment, const CBaseData& baseData);

// The tidy command over the list's rows (shipment ids, all rows shown). With
// nobody logged in `ensureLogin` runs first (the login dialog) and the command
// goes on only when it succeeded and the client number is above 0. Each
// shipment whose number holds the placeholder is resolved and written back
// under the store lock; `refreshRow` then gets the row and a copy of the stored
// shipment (outside the lock).
// The shipment file is flushed at the end. Returns the count of numbers changed,
// or -1 when the command stopped before the rows.
int TidyWaybillNumbers(const WaybillNumbering& numbering, CShipmentFile& shipments, std::mutex& storeLock,
                       std::span<const int> shipmentIds, const std::function<bool()>& ensureLogin,
                       const std::function<void(std::size_t row, const ShipmentRecord&)>& refreshRow);

} // namespace orvik
