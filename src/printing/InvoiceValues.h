#pragma once
// What a proforma invoice prints for a shipment: the values appended to the
// header cells, the goods table in its three forms (the shipment's own goods,
// its goods lines, its pieces) with its totals, and the copies a print makes.
// No office here: the fill writes these texts where the layout says.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "printing/InvoiceLayout.h"
#include "shipment/ShipmentRecords.h"

namespace orvik {

class CBaseData;
class CGoodsDictionary;

// The value each header field appends to its cell (fields 0-20 and 28-42);
// empty where nothing is appended. `today` prints as field 4.
std::array<std::u16string, kInvoiceFieldCount> InvoiceHeaderValues(const ShipmentRecord& s, const RecordDate& today);

// The goods table's columns, by invoice field: description, quantity, unit
// price, origin, subtotal, alias, the three codes, duty, rate, piece weight,
// piece size and the piece's inner, transfer and reference numbers.
inline constexpr std::array<int, 16> kInvoiceGoodsFields = {21, 22, 23, 24, 25, 43, 44, 45,
                                                            46, 47, 48, 49, 50, 51, 52, 53};
using InvoiceGoodsRow = std::array<std::u16string, kInvoiceGoodsFields.size()>;

struct InvoiceGoodsTable {
    std::vector<InvoiceGoodsRow> rows;
    double amount = 0; // in the shipment's currency
    double duty = 0;
    double weight = 0; // kilograms
};

// A description as the invoice prints it: the part before the first "(" that
// a ")" follows is translated (Chinese or foreign name), the part from the
// "(" on is kept behind it; as stored for AsStored or without a dictionary.
std::u16string InvoiceDescription(std::string_view gbkDescription, InvoiceLanguage language,
                                  const CGoodsDictionary* dictionary);

// A piece record's description and the three numbers the piece dialog keeps
// in the 32-byte texts behind it. A description of 64 bytes or more (as the
// server may send) leaves no room for them: it is read whole and the numbers
// are empty.
struct PieceTexts {
    std::string description; // GBK
    std::string reference, inner, transfer;
};
PieceTexts ReadPieceTexts(const PieceRecord& piece);

// The goods table of a shipment: one row of its own goods when it has no
// goods lines; else one row per piece when the template asks for pieces;
// else one row per goods line.
InvoiceGoodsTable InvoiceGoods(const ShipmentRecord& s, const std::vector<GoodsRecord>& goods,
                               const std::vector<PieceRecord>& pieces, bool fromPieces, InvoiceLanguage language,
                               const CGoodsDictionary* dictionary);

// The four totals, appended to fields 26, 54, 27 and 55.
struct InvoiceTotal {
    int field;
    std::u16string text;
};
std::array<InvoiceTotal, 4> InvoiceTotals(const ShipmentRecord& s, const InvoiceGoodsTable& table);

// The copies a print makes: the count of a forced copies code; else the
// invoice copies of the shipment's express kind (by name) when set; else the
// code's count. At least 1.
int InvoiceCopies(int copiesCode, const CBaseData* baseData, std::string_view gbkKindName);

} // namespace orvik
