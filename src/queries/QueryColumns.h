#pragma once
// The column catalogue of the query pages: 51 column types, each with its
// fixed title and the way a reply's value shows in its cell. A page picks the
// types it shows, in its own order, with width and alignment, and keeps for
// every type its list position (-1 when not shown); a reader fills cells by
// type and never needs to know the page's order.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvik {

inline constexpr int kColumnTypeCount = 51;
// Not a catalogue type: the record page's own "天数" column.
inline constexpr int kDayCountColumn = kColumnTypeCount;
inline constexpr int kColumnSlots = kColumnTypeCount + 1;

enum class ColumnAlign : int { Left = 0, Right = 1, Centre = 2 };

// How a value shows in its cell.
enum class CellShow {
    Text,        // GBK as sent
    RowNumber,   // the running number of the row
    Integer,     // "%d"
    Weight,      // "%.3f"
    Money,       // "%.2f"
    ItemType,    // 文件 包裹 防水袋, else the number
    KindName,    // the express kind's name for its code
    Payment,     // 月结 现付 到付, else the number
    Collected,   // "√" above 0, else "-"
    FieldText,   // DecodeFieldText (foreign-text form or GBK)
    State,       // the shipment state's name, else the number
    HtmlText,    // DecodeHtmlText
    Picture,     // "√" above 100
    DayCount,    // whole days
};

struct ColumnType {
    std::u16string_view title;
    CellShow show;
};

// Types 0-50, and the day count column as type 51.
const ColumnType& ColumnTypeOf(int type);

struct ColumnPlace {
    int type;
    int width; // pixels
    ColumnAlign align;
    std::u16string_view title = {}; // empty: the catalogue's title
};

class CColumnLayout {
public:
    explicit CColumnLayout(std::span<const ColumnPlace> columns);

    const std::vector<ColumnPlace>& Columns() const { return m_columns; }
    std::u16string_view Title(std::size_t position) const;
    // The list position of a type, or -1.
    int Position(int type) const;
    bool Shows(int type) const { return Position(type) >= 0; }

private:
    std::vector<ColumnPlace> m_columns;
    std::array<int, kColumnSlots> m_positions;
};

// The record query page's 35 columns.
std::span<const ColumnPlace> RecordQueryColumns();

} // namespace orvik
