#pragma once
// How the query pages write what the server sent: numbers without the
// process's locale (a decimal comma must never reach a list, a report or the
// server), names by their number with the number itself for one that names
// none, and a reply's value as its column shows it.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "common/NumberText.h"
#include "queries/QueryColumns.h"
#include "shipment/EntryForm.h" // kItemTypeNames, kPaywayNames

namespace orvik {

class CBaseData;

std::u16string AsciiText(std::string_view text);
// names[index], or the number when it names none.
std::u16string NameOrNumber(std::span<const std::u16string_view> names, int index);

// `pattern` with each "{}" replaced by the next of `values` (a "{}" past the
// last value stays as it is).
std::u16string FormatText(std::u16string_view pattern, std::initializer_list<std::u16string> values);

// What an express kind code that the base data does not know shows.
enum class UnknownKind { AsSent, Empty };

// A reply's value (GBK as sent) as a cell of its kind shows it. The running
// row number and the day count are the readers' own.
std::u16string CellText(CellShow show, std::string_view value, const CBaseData* baseData,
                        UnknownKind unknown = UnknownKind::AsSent);

} // namespace orvik
