#pragma once
// The proforma invoice of one shipment: the invoice template's workbook
// filled in the office (each value appended to its cell's caption, the goods
// table, the totals, the barcodes) and either printed through the run's
// target or saved as DATA_TEMP/INVOICE_<waybill number>.xls. No Qt; the fill
// works on copies, so it may run on a print run's thread.

#include <filesystem>
#include <memory>
#include <string_view>

#include "printing/InvoiceLayout.h"
#include "printing/ShipmentFill.h"

namespace orvik {

inline constexpr std::u16string_view kNoInvoiceTemplateText = u"没有选择可用的形式发票模版。";

struct InvoiceFillOptions {
    bool toFile = false; // save the workbook instead of printing it
    int copiesCode = 1;  // the confirmation's code (prints only)
    RecordDate today{};  // the invoice date
};

// Where a saved invoice of waybill number `gbkNumber` goes (the number made
// safe for a file name).
std::filesystem::path SavedInvoicePath(const std::filesystem::path& programFolder, std::string_view gbkNumber);

// What the invoice of `shipment` puts where with `layout`: the rows to insert
// for a long goods table, the values appended to their captions, the goods
// table, the barcodes. No office is asked.
CellPlan PlanInvoice(const ShipmentToPrint& shipment, const CInvoiceLayout& layout, const FillServices& services,
                     const InvoiceFillOptions& options);

// Fills the invoice of `shipment` (its express kind by name) with `layout`.
// Done when the invoice was printed, or saved, whole. A print works on a file
// of its own and removes it: a saved invoice of the same shipment stays as it
// is.
FillResult FillInvoice(const ShipmentToPrint& shipment, const std::shared_ptr<const CInvoiceLayout>& layout,
                       const FillServices& services, const InvoiceFillOptions& options);

} // namespace orvik
