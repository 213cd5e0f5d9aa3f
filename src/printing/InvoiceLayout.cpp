#include "printing/InvoiceLayout.h"

#include <string>

#include "platform/CodePage.h"

namespace orvik {

namespace {

// At the start of a line, whether lines end in CR LF or, edited on Linux, in LF alone.
bool FollowsLineBreak(std::string_view text, const std::string& gbk) {
    return text.find("\n" + gbk) != std::string_view::npos;
}

} // namespace

bool CInvoiceLayout::BindInvoiceLayout(std::shared_ptr<const CPrintTemplate> invoice) {
    m_template = std::move(invoice);
    m_usable = false;
    m_language = InvoiceLanguage::Foreign;
    m_goodsFromPieces = false;
    m_cells.fill(CellRef{});
    if (!m_template)
        return false;
    const std::string_view text = m_template->DefinitionText();
    if (m_template->Workbook().empty() || text.empty())
        return false;
    m_usable = true;
    m_goodsFromPieces = text.find(CodePage::Utf8ToGbk("!物品明细取自多件票重量信息定义!")) != std::string_view::npos;
    if (FollowsLineBreak(text, CodePage::Utf8ToGbk("物品描述")))
        m_language = InvoiceLanguage::AsStored;
    else if (FollowsLineBreak(text, CodePage::Utf8ToGbk("中文物品描述")))
        m_language = InvoiceLanguage::Chinese;
    else
        m_language = InvoiceLanguage::Foreign; // "外文物品描述", or no word on it

    // Lines end at their LF; the CR, LF and blanks that begin the next one are skipped.
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == '\r' || text[at] == '\n' || text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (at >= text.size())
            break;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        if (std::optional<InvoiceLine> line = ParseInvoiceLine(text.substr(at, end - at)))
            m_cells[static_cast<std::size_t>(line->field)] = {line->row, line->column};
        at = end;
    }
    return true;
}

bool CInvoiceLayout::FieldCell(int field, int& row, int& column) const {
    if (!m_usable || field < 0 || field >= kInvoiceFieldCount)
        return false;
    const CellRef& cell = m_cells[static_cast<std::size_t>(field)];
    if (cell.row < 1 || cell.column < 1)
        return false;
    row = cell.row;
    column = cell.column;
    return true;
}

} // namespace orvik
