#pragma once
// Where a proforma invoice template puts its values: the cell of each of the
// 56 invoice fields, the language of the goods descriptions and whether the
// goods rows come from the shipment's pieces. Built once per invoice
// template and not changed afterwards, like the label sheet layout.

#include <array>
#include <memory>

#include "printing/PrintTemplate.h"
#include "printing/PrintVocabulary.h"

namespace orvik {

// Goods description language of an invoice.
enum class InvoiceLanguage { Chinese = 0, Foreign = 1, AsStored = 2 };

class CInvoiceLayout {
public:
    // Reads `invoice` (null: nothing). False, and not usable, when the
    // template lacks its workbook or its definition text.
    bool BindInvoiceLayout(std::shared_ptr<const CPrintTemplate> invoice);

    bool Usable() const { return m_usable; }
    const std::shared_ptr<const CPrintTemplate>& Template() const { return m_template; }
    InvoiceLanguage Language() const { return m_language; }
    bool GoodsFromPieces() const { return m_goodsFromPieces; }
    // The cell of invoice field `field`; false when the template does not place it.
    bool FieldCell(int field, int& row, int& column) const;

private:
    std::shared_ptr<const CPrintTemplate> m_template;
    bool m_usable = false;
    InvoiceLanguage m_language = InvoiceLanguage::Foreign;
    bool m_goodsFromPieces = false;
    std::array<CellRef, kInvoiceFieldCount> m_cells{};
};

} // namespace orvik
