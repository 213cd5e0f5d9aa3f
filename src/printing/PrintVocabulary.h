#pragma once
// The names a template may place: the print fields of labels and waybills,
// the names the fills look up directly, the picture anchors, the markers of
// a QR text and the fields of a proforma invoice. Names are kept in UTF-8
// here; the GBK forms (as the definition texts hold them) are made once.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

enum class PrintedOn { Neither, Label, Waybill, Both };

struct PrintField {
    std::string_view name; // UTF-8
    PrintedOn printedOn;
};

inline constexpr int kPrintFieldCount = 108;
inline constexpr int kQrMarkerCount = 42;
inline constexpr int kInvoiceFieldCount = 56;

// Print fields 0-107, in number order.
const std::array<PrintField, kPrintFieldCount>& PrintFields();
// The GBK form of print field `number`'s name.
const std::string& PrintFieldGbk(int number);

// Names the label and waybill fills look up outside the table ("物品明细备注"
// last), and the goods detail names of labels without their number
// ("物品名称%d" is "物品名称").
const std::array<std::string_view, 15>& DirectNames();
const std::array<std::string_view, 4>& LabelGoodsDetailNames(); // followed by 1, 2, ...

// Picture anchors: barcode and QR pictures of labels and waybills, and the
// two that only invoices use.
const std::array<std::string_view, 11>& PictureAnchors();
const std::array<std::string_view, 2>& InvoicePictureAnchors();

// The markers of a "二维码定义" text, 0-41, in replacement order.
const std::array<std::string_view, kQrMarkerCount>& QrMarkers();

// The fields of a proforma invoice, 0-55.
const std::array<std::string_view, kInvoiceFieldCount>& InvoiceFields();
inline constexpr int kInvoiceDescriptionField = 21;

// True when `name` (GBK) is a name some fill places: a print field, a direct
// name, a numbered goods detail name, or an anchor.
bool IsKnownPlacedName(std::string_view gbkName);

// One line of an invoice template: which field it places and where.
struct InvoiceLine {
    int field = -1;
    int row = 0;
    int column = 0;
};

// An invoice template line (GBK, without its line break): longer than 7 and
// shorter than 254 bytes, not beginning with "#" or "!"; upper-cased (ASCII
// letters of single-byte characters only), it needs "=" followed by one
// letter A-Z and a row of 1 or more. A line holding "物品描述" places field
// 21; else the first field name that begins the line. Nothing otherwise.
std::optional<InvoiceLine> ParseInvoiceLine(std::string_view gbkLine);

} // namespace orvik
