/*
 * Turns a label template's options into a grid and finds where a cell of the first label falls in
 * another slot. BindTemplate reads the grid and the first label's field cells; FieldCell starts
 * from those stored cells, NamedCell asks the template afresh, and both let Move shift the result.
 * Until a template is bound, both lookups answer false.
 */
#include "printing/LabelSheetLayout.h"

#include <cstdint>

#include "platform/CodePage.h"

namespace orvik {

bool CLabelSheetLayout::BindTemplate(std::shared_ptr<const CPrintTemplate> labelTemplate) {
    if (labelTemplate && labelTemplate == m_template)
        return true;
    *this = CLabelSheetLayout();
    if (!labelTemplate || labelTemplate->Workbook().empty())
        return false;
    const CPrintTemplate& t = *labelTemplate;
    auto option = [&t](const char* utf8Key) { return t.GetIntOption(CodePage::Utf8ToGbk(utf8Key)); };
    int across = option("横向标签个数");
    // Values out of range fall back to 1, not to the nearest bound: 3 across gives 1, as 150 down
    // does below.
    m_across = across > 1 && across <= 2 ? across : 1;
    int down = option("纵向标签个数");
    m_down = down >= 2 && down <= 100 ? down : 1;
    int columns = option("横向每标签占有栏数");
    m_columnsPerLabel = columns > 1 ? columns : 1;
    int rows = option("纵向每标签占有行数");
    m_rowsPerLabel = rows > 1 ? rows : 1;
    int columnGap = option("标签横向间隔栏数");
    m_columnGap = columnGap > 0 ? columnGap : 0;
    int rowGap = option("标签纵向间隔行数");
    m_rowGap = rowGap > 0 ? rowGap : 0;
    for (int i = 0; i < kPrintFieldCount; ++i) {
        CellRef& cell = m_fields[static_cast<std::size_t>(i)];
        // Marks the field as not placed; Move refuses a cell below 1.
        if (!t.FindField(PrintFieldGbk(i), cell.column, cell.row))
            cell = CellRef{-1, -1};
    }
    // Set last, since IsBound and the lookups take a non-null template to mean that the grid is
    // filled.
    m_template = std::move(labelTemplate);
    return true;
}

bool CLabelSheetLayout::Move(CellRef first, int slot, int& column, int& row) const {
    if (first.row < 1 || first.column < 1 || slot < 0 || slot >= LabelsPerSheet())
        return false;
    // In 64 bits: per-label sizes and gaps come from the template unbounded.
    std::int64_t c = first.column + static_cast<std::int64_t>(slot % m_across) *
                                        (static_cast<std::int64_t>(m_columnGap) + m_columnsPerLabel);
    // Slots run left to right, then down. With 2 across, 6 rows a label and a gap of 1, slot 3 of
    // a field in row 3 gives 3 + 1 * 7 = 10.
    std::int64_t r = first.row + static_cast<std::int64_t>(slot / m_across) *
                                     (static_cast<std::int64_t>(m_rowGap) + m_rowsPerLabel);
    if (c > kSheetColumns || r > kSheetRows)
        return false;
    column = static_cast<int>(c);
    row = static_cast<int>(r);
    return true;
}

bool CLabelSheetLayout::FieldCell(int field, int& column, int& row, int slot) const {
    if (!m_template || field < 0 || field >= kPrintFieldCount)
        return false;
    return Move(m_fields[static_cast<std::size_t>(field)], slot, column, row);
}

bool CLabelSheetLayout::NamedCell(std::string_view gbkName, int& column, int& row, int slot) const {
    CellRef first;
    if (!m_template || !m_template->FindField(gbkName, first.column, first.row))
        return false;
    return Move(first, slot, column, row);
}

} // namespace orvik
