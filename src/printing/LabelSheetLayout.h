#pragma once
// A label template laid out as a grid of labels on one sheet: the first
// label's cells come from the list definitions, the others are moved by
// whole labels and gaps. Built once per label template and not changed
// afterwards, so a fill that took it keeps a consistent layout.

#include <array>
#include <memory>
#include <string_view>

#include "printing/PrintTemplate.h"
#include "printing/PrintVocabulary.h"

namespace orvik {

class CLabelSheetLayout {
public:
    // False (and unbound) when the template is null or has no workbook;
    // binding the template it holds already changes nothing.
    bool BindTemplate(std::shared_ptr<const CPrintTemplate> labelTemplate);
    bool IsBound() const { return m_template != nullptr; }
    const std::shared_ptr<const CPrintTemplate>& Template() const { return m_template; }

    // The cell of print field `field` in label slot `slot`. False when
    // unbound, the field is unknown or not placed, the slot is not on the
    // sheet, or the cell would lie beyond the sheet.
    bool FieldCell(int field, int& column, int& row, int slot) const;
    // The same for any name the template places.
    bool NamedCell(std::string_view gbkName, int& column, int& row, int slot) const;
    int LabelsPerSheet() const { return m_across * m_down; }

    int LabelsAcross() const { return m_across; }
    int LabelsDown() const { return m_down; }
    int RowsPerLabel() const { return m_rowsPerLabel; }
    int ColumnsPerLabel() const { return m_columnsPerLabel; }
    int RowGap() const { return m_rowGap; }
    int ColumnGap() const { return m_columnGap; }

private:
    bool Move(CellRef first, int slot, int& column, int& row) const;

    std::shared_ptr<const CPrintTemplate> m_template;
    int m_across = 1;
    int m_down = 1;
    int m_rowsPerLabel = 1;
    int m_columnsPerLabel = 1;
    int m_rowGap = 0;
    int m_columnGap = 0;
    std::array<CellRef, kPrintFieldCount> m_fields{};
};

} // namespace orvik
