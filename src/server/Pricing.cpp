/*
 * Builds the text of a price request from one stored shipment, after checking that weight,
 * destination and express kind can all be expressed. `envelope` is assigned once every check has
 * passed, so a false result leaves the caller's string unchanged.
 */
#include "server/Pricing.h"

#include "server/Envelope.h"
#include "shipment/ShipmentRecords.h"
#include "storage/RecordText.h"

namespace orvik {

bool BuildPriceEnvelope(const CShipmentFile& shipments, int record, const LoginState& login,
                        const ExpressKindCode& kindCode, std::string& envelope) {
    const ShipmentRecord* s = shipments.RecordById(record);
    if (s == nullptr || !(s->fweight > 0))
        return false;
    std::string destination = PlainFieldText(FieldText(s->cdes));
    if (destination.empty())
        return false;
    std::optional<std::int32_t> grams = GramsFromKilograms(s->fweight);
    // An empty `kindCode` counts as an unknown kind; calling an empty std::function would throw.
    std::optional<std::string> code = kindCode ? kindCode(FieldText(s->czefkind)) : std::nullopt;
    if (!grams || !code)
        return false;
    envelope = EnvelopeHead(login, 1, 3, s->nitemtype, *grams);
    envelope += destination + "\n" + PlainFieldText(*code) + "\n\a</DATA>\n\a";
    return true;
}

} // namespace orvik
