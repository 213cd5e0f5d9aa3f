#pragma once
// What a list column holds, as far as its width is concerned, and the widest value of each kind in a
// font. The lists' given pixel widths were made for another font: in the CJK font here a waybill number
// or a date no longer fits them, so a column grows to its widest value (CReportList).
//
// A column's kind comes from its title. The titles are fixed operator texts, and on every page a title
// names the same kind of value (运单号 a waybill number, 业务日期 a date, 金额 an amount), so the pages
// declare nothing beyond their titles. A title not listed here is free text (names, addresses,
// remarks): it has no widest value, keeps its width and shows a cut text whole in its tooltip.

#include <QFontMetrics>
#include <QString>
#include <QStringView>

namespace orvik {

enum class ColumnValue {
    Text,      // free text
    RowNumber, // a running number: six digits
    Count,     // pieces, quantities, days: ten digits
    Amount,    // money and weights: a sign and ten digits with their decimal point
    Code,      // waybill, transfer, invoice numbers, postcodes, phones: fourteen characters, four of them letters
    Date,      // year, month, day
    DateTime,  // a date with hours, minutes and seconds
};

ColumnValue ColumnValueOf(QStringView title);

// The widest text of that kind in `metrics`, made of its widest digit, capital letter and separator,
// so that every value of the kind is at most as wide; empty for free text.
QString WidestValue(const QFontMetrics& metrics, ColumnValue value);

} // namespace orvik
