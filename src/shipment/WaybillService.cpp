/*
 * Decides whether a waybill number comes from the server or from the local rule, and writes
 * completed numbers into shipment records. MakeWaybillNumber and ResolvePlaceholder both try
 * RequestWaybillNumber when the account may draw numbers, and both have a local fallback when it
 * yields nothing usable. TidyWaybillNumbers runs ResolvePlaceholder over the listed shipments,
 * holding the store lock only around record access, and flushes the file once after the loop.
 */
#include "shipment/WaybillService.h"

#include <cstring>
#include <vector>

#include "platform/Clock.h"
#include "server/Envelope.h"
#include "shipment/ShipmentRecords.h"
#include "shipment/WaybillNumbers.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

constexpr int kNumberOperation = 12;
constexpr std::size_t kShortestServerNumber = 8;
constexpr std::size_t kLongestServerNumber = 30;

// Writes `text` with its terminator into the field, zero-padded; false (field
// untouched) when it does not fit.
bool StoreNumber(std::span<char> field, std::string_view text) {
    // An equal length is refused too, because the terminator needs a byte: a field of 32 takes at
    // most 31 characters.
    if (text.size() >= field.size())
        return false;
    std::memcpy(field.data(), text.data(), text.size());
    std::memset(field.data() + text.size(), 0, field.size() - text.size());
    return true;
}

} // namespace

std::optional<std::string> RequestWaybillNumber(const LoginState& login, const ServerAddress& server,
                                                const HttpTimeouts& timeouts) {
    std::string envelope = Envelope(login, 1, kNumberOperation, 1, 1, kNumberRequestText);
    std::vector<char> reply(4096, 0);
    int length = PostTransaction(GetServerHost(server), server.port, kTransactionPath, envelope, reply.data(),
                                 static_cast<int>(reply.size()), timeouts);
    // A negative length must be caught before the cast below, which would turn it into a huge
    // size.
    if (length < 0)
        return std::nullopt;
    return ReadNumberReply(std::string_view(reply.data(), static_cast<std::size_t>(length)));
}

std::string MakeWaybillNumber(const WaybillNumbering& numbering, std::string_view expressKind, int shipmentId,
                              bool allowServer) {
    if (allowServer && !expressKind.empty() && numbering.MayAskServer()) {
        std::optional<std::string> number = RequestWaybillNumber(numbering.login, numbering.server, numbering.timeouts);
        // ReadNumberReply accepts numbers of 1 to 30 characters; one shorter than 8 is dropped
        // here and the local number is built instead.
        if (number && number->size() >= kShortestServerNumber && number->size() <= kLongestServerNumber)
            return *number;
    }
    // The id goes only into the local number, so the next id is looked up only once the server
    // path has given nothing.
    if (shipmentId < 1)
        shipmentId = numbering.shipments.GetNextId();
    LocalDateTime today = ToLocal(numbering.clock.Now());
    const LoginState& login = numbering.login;
    return LocalWaybillNumber(today.year, DayOfYear(today.year, today.month, today.day), shipmentId,
                              numbering.programNumber, login.clientNumber > 0, login.waybillCode);
}

bool ResolvePlaceholder(const WaybillNumbering& numbering, std::span<char> number) {
    // The length is bounded by the field, so a field filled to its last byte without a terminator
    // is not read past its end.
    std::string_view current(number.data(), strnlen(number.data(), number.size()));
    if (!HasPlaceholder(current))
        return false;
    if (numbering.MayAskServer()) {
        std::optional<std::string> given = RequestWaybillNumber(numbering.login, numbering.server, numbering.timeouts);
        if (given && StoreNumber(number, *given))
            return true;
        // A failed request falls back to the waybill code below: reporting a
        // change with the placeholder still there would send it on.
    }
    // ReplacePlaceholder returns a separate string, so overwriting the field that `current` views
    // does not disturb the copy. When the result does not fit, the field keeps its placeholder and
    // the caller gets false.
    return StoreNumber(number, ReplacePlaceholder(current, numbering.login.waybillCode));
}

std::u16string_view WaybillStatus(const ShipmentRecord& shipment, const CBaseData& baseData) {
    // The first check that fails decides the text, so an empty destination hides a wrong kind, and
    // a wrong kind hides a placeholder.
    if (FieldText(shipment.cdes).empty())
        return u"目的地空";
    if (baseData.FindKindByName(FieldText(shipment.czefkind)) == nullptr)
        return u"类别错误";
    if (HasPlaceholder(FieldText(shipment.cnum)))
        return u"整理单号";
    return u"√";
}

int TidyWaybillNumbers(const WaybillNumbering& numbering, CShipmentFile& shipments, std::mutex& storeLock,
                       std::span<const int> shipmentIds, const std::function<bool()>& ensureLogin,
                       const std::function<void(std::size_t row, const ShipmentRecord&)>& refreshRow) {
    // An empty `ensureLogin` counts as a failed login.
    if (!numbering.login.IsLoggedIn() && !(ensureLogin && ensureLogin()))
        return -1;
    // `login` is a reference, so this reads the client number as it stands after `ensureLogin` has
    // run.
    if (numbering.login.clientNumber <= 0)
        return -1;
    int changed = 0;
    for (std::size_t row = 0; row < shipmentIds.size(); ++row) {
        char number[sizeof ShipmentRecord::cnum];
        {
            std::lock_guard lock(storeLock);
            const ShipmentRecord* shipment = shipments.RecordById(shipmentIds[row]);
            if (shipment == nullptr || !HasPlaceholder(FieldText(shipment->cnum)))
                continue;
            std::memcpy(number, shipment->cnum, sizeof number);
        }
        // The request may wait for the server: the store stays free meanwhile,
        // and the record is looked up again before it is written.
        if (!ResolvePlaceholder(numbering, number))
            continue;
        ShipmentRecord stored;
        {
            std::lock_guard lock(storeLock);
            ShipmentRecord* shipment = shipments.RecordById(shipmentIds[row]);
            // While the lock was free, the record may have been removed or its number completed
            // elsewhere. In that case the number just obtained is dropped and the stored one
            // stays.
            if (shipment == nullptr || !HasPlaceholder(FieldText(shipment->cnum)))
                continue;
            std::memcpy(shipment->cnum, number, sizeof number);
            // The copy is taken under the lock, so `refreshRow` needs no pointer into the store.
            stored = *shipment;
        }
        ++changed;
        if (refreshRow)
            refreshRow(row, stored);
    }
    // The flush runs even when no number changed; only the early returns of -1 skip it.
    std::lock_guard lock(storeLock);
    shipments.Flush();
    return changed;
}

} // namespace orvik
