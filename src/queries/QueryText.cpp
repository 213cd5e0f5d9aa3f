/*
 * Turns values sent by the server into the UTF-16 text that the query pages show. CellText picks a
 * formatter by the column's CellShow: numeric kinds read the number at the start of the value, and
 * item types, payments and states end up in NameOrNumber. FormatText fills caption patterns on its
 * own. Nothing here keeps state between calls.
 */
#include "queries/QueryText.h"

#include "common/FieldEncoding.h"
#include "platform/CodePage.h"
#include "queries/RecordQuery.h"
#include "server/BaseData.h"
#include "server/Envelope.h"
#include "server/HtmlText.h"

namespace orvik {

// Widens byte by byte, so only ASCII comes out right; GBK text has to go through
// CodePage::GbkToUtf16.
std::u16string AsciiText(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string NameOrNumber(std::span<const std::u16string_view> names, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < names.size()
               ? std::u16string(names[static_cast<std::size_t>(index)])
               : NumberText(index);
}

// Inserted values are not scanned again, so a "{}" inside a value stays. "{} / {}" with the single
// value "3" gives "3 / {}", and surplus values are dropped.
std::u16string FormatText(std::u16string_view pattern, std::initializer_list<std::u16string> values) {
    std::u16string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'{' && i + 1 < pattern.size() && pattern[i + 1] == u'}' && next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::u16string CellText(CellShow show, std::string_view value, const CBaseData* baseData, UnknownKind unknown) {
    switch (show) {
    case CellShow::Integer: return NumberText(LeadingInt(value));
    case CellShow::Weight: return FixedText(LeadingReal(value), 3);
    case CellShow::Money: return FixedText(LeadingReal(value), 2);
    case CellShow::ItemType: return NameOrNumber(kItemTypeNames, LeadingInt(value));
    case CellShow::Payment: return NameOrNumber(kPaywayNames, LeadingInt(value));
    case CellShow::KindName: {
        // A null baseData counts as an unknown code, so callers without base data still get the
        // code or an empty cell.
        const ExpressKind* kind = baseData != nullptr ? baseData->FindKindByCode(value) : nullptr;
        if (kind != nullptr)
            return CodePage::GbkToUtf16(kind->name);
        return unknown == UnknownKind::AsSent ? CodePage::GbkToUtf16(value) : std::u16string();
    }
    case CellShow::Collected: return LeadingInt(value) > 0 ? u"√" : u"-";
    case CellShow::FieldText: return DecodeFieldText(value);
    case CellShow::State: return StateName(LeadingInt(value));
    case CellShow::HtmlText: return DecodeHtmlText(value);
    case CellShow::Picture: return LeadingInt(value) > 100 ? u"√" : u"";
    default: return CodePage::GbkToUtf16(value);
    }
}

} // namespace orvik
