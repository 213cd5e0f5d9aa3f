#pragma once
// The small computations the shipment records depend on: scaled integers for
// money and weights, the chargeable weight of a piece, and the fields derived
// from the piece list when a shipment is saved.

#include <cstdint>
#include <optional>
#include <span>

#include "shipment/ShipmentRecords.h"

namespace orvik {

inline constexpr int kMoneyScale = 100;   // hundredths
inline constexpr int kGramsPerKilo = 1000; // kilograms to grams

// x * scale, nudged by 0.1 away from the binary fraction just below it and
// truncated toward zero: 12.345 at 100 gives 1234, 19.99 gives 1999.
// Empty when the result does not fit a 32-bit integer (or x is not a number),
// so that a form can refuse the value and keep the operator's text.
std::optional<std::int32_t> ToScaledInt(double x, int scale);

// Volumetric divisor of the base data's rule letter: 'D' 5, 'T' 3, 'E' 8, else 6
// (grams per cubic centimetre for 5000, 3000, 8000 or 6000 cm3 per kilogram).
int VolumeDivisor(char letter);

// Volumetric weight in grams of a piece, computed without overflow.
std::int64_t VolumeGrams(std::int32_t length, std::int32_t width, std::int32_t height, char letter);

// Chargeable weight in grams of one piece: the weighed grams, or the volumetric
// weight when it is larger, mixed by `percent` (0 ignores the volume, 100 or
// more takes the volume alone).
std::int64_t ChargeableWeight(std::int32_t length, std::int32_t width, std::int32_t height, std::int32_t grams,
                              std::uint8_t percent, char letter);

// Sets fweighed, clwh, ngoodslines, npiecelines and bmark of a shipment whose
// other fields are filled, from its piece list and the volumetric rule letter.
// clwh holds the single measured piece's "length*width*height" when that text
// fits the field together with the rule letter ('D', 'T' or 'E', appended
// whatever the pieces).
void DeriveShipmentFields(ShipmentRecord& shipment, std::span<const PieceRecord> pieces, int goodsLines,
                          char letter, bool marked);

} // namespace orvik
