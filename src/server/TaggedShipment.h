#pragma once
// A shipment as the server sends it in a tagged record ("\a<NAME>value</NAME>\a"):
// the text fields by tag name, located all before any is cut (a cut ends the
// reply text early for every search after it), each copied into its field
// cut at a character boundary.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "shipment/ShipmentRecords.h"

namespace orvik {

struct ShipmentTextTag {
    std::string_view name;
    std::size_t offset;
    std::size_t size;
};

#define ORVIK_SHIPMENT_TEXT_TAG(name, field) \
    ::orvik::ShipmentTextTag { name, offsetof(ShipmentRecord, field), sizeof(ShipmentRecord::field) }

std::string OpeningMarker(std::string_view name);
std::string ClosingMarker(std::string_view name);

// `text` into a field of `size` bytes, cut at a character boundary, zero-filled.
void CopyBounded(char* field, std::size_t size, std::string_view text);

// Reads the `tags` texts of `reply` into `record`, and the texts of `extra`
// tags into `extraValues` (null when absent). The reply is changed: every
// text found is cut in place.
void ReadTaggedTexts(char* reply, std::span<const ShipmentTextTag> tags, ShipmentRecord& record,
                     std::span<const std::string_view> extra = {}, std::span<char*> extraValues = {});

} // namespace orvik
