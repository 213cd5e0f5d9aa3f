/*
 * Takes the texts of a tagged reply into a shipment record in three passes over one buffer: find,
 * cut, copy. The record gets copies, while the extra values stay pointers into the reply, so the
 * reply must outlive their use.
 */
#include "server/TaggedShipment.h"

#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "server/Envelope.h"

namespace orvik {

std::string OpeningMarker(std::string_view name) { return "\a<" + std::string(name) + ">"; }
std::string ClosingMarker(std::string_view name) { return "</" + std::string(name) + ">\a"; }

void CopyBounded(char* field, std::size_t size, std::string_view text) {
    // At most size - 1 bytes are copied, so a 10-byte field holds up to 9 bytes of text and a
    // final zero; size must be at least 1.
    std::size_t n = CodePage::CutAtCharBoundary(text, size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

void ReadTaggedTexts(char* reply, std::span<const ShipmentTextTag> tags, ShipmentRecord& record,
                     std::span<const std::string_view> extra, std::span<char*> extraValues) {
    std::vector<char*> values(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i)
        values[i] = TagText(reply, OpeningMarker(tags[i].name));
    for (std::size_t i = 0; i < extra.size() && i < extraValues.size(); ++i)
        extraValues[i] = TagText(reply, OpeningMarker(extra[i]));
    for (std::size_t i = 0; i < tags.size(); ++i)
        CutTagText(values[i], ClosingMarker(tags[i].name));
    for (std::size_t i = 0; i < extra.size() && i < extraValues.size(); ++i)
        CutTagText(extraValues[i], ClosingMarker(extra[i]));
    auto* bytes = reinterpret_cast<char*>(&record);
    // A tag absent from the reply leaves its field as it was.
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (values[i] != nullptr)
            CopyBounded(bytes + tags[i].offset, tags[i].size, values[i]);
}

} // namespace orvik
