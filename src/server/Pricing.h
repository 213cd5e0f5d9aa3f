#pragma once
// The pricing request for one local shipment (operation 3).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/LoginState.h"

namespace orvik {

class CShipmentFile;

// The server's code of an express kind, by the name a shipment holds.
using ExpressKindCode = std::function<std::optional<std::string>(std::string_view kindName)>;

// False when the shipment is missing, weighs nothing, has no destination, or
// its express kind is not among the base data's kinds.
bool BuildPriceEnvelope(const CShipmentFile& shipments, int record, const LoginState& login,
                        const ExpressKindCode& kindCode, std::string& envelope);

} // namespace orvik
