/*
 * Holds the table of column types and answers lookups by type or by list position. ColumnTypeOf
 * reads the table; a CColumnLayout copies one page's columns and builds the reverse map from type
 * to position once, in its constructor, so that readers can ask Shows for each field without a
 * search. Types outside the table are tolerated throughout and give an empty title or -1.
 */
#include "queries/QueryColumns.h"

namespace orvik {

namespace {

using S = CellShow;

// The index is the column type, so the order is fixed: entry 13 is the express kind and entry 44
// the system time. Inserting an entry in the middle would renumber the types used in the pages'
// column lists and field tables.
constexpr std::array<ColumnType, kColumnSlots> kTypes = {{
    {u"序号", S::RowNumber},       {u"业务日期", S::Text},        {u"图", S::Picture},
    {u"运单号", S::Text},          {u"转单号", S::Text},          {u"参考号", S::Text},
    {u"报关号", S::Text},          {u"类别", S::ItemType},        {u"件数", S::Integer},
    {u"重量", S::Weight},          {u"金额", S::Money},           {u"出发地", S::Text},
    {u"目的地", S::Text},          {u"快递类别", S::KindName},    {u"付款", S::Payment},
    {u"结算", S::Text},            {u"核收", S::Collected},       {u"发件人", S::Text},
    {u"所属部门", S::Text},        {u"收件人", S::FieldText},     {u"收件单位", S::FieldText},
    {u"收件地址", S::FieldText},   {u"收件邮编", S::Text},        {u"收件电话", S::Text},
    {u"收件国家", S::FieldText},   {u"收件省州", S::FieldText},   {u"收件城市", S::FieldText},
    {u"标签", S::Text},            {u"备注", S::Text},            {u"品名", S::Text},
    {u"数量", S::Integer},         {u"单价", S::Money},           {u"币种", S::Text},
    {u"代收货款", S::Money},       {u"返回货款", S::Money},       {u"包装", S::Text},
    {u"托运备注", S::Text},        {u"留用数", S::Integer},       {u"留用串", S::Text},
    {u"备用一", S::Text},          {u"备用二", S::Text},          {u"备用三", S::Text},
    {u"备用四", S::Text},          {u"备用五", S::Text},          {u"系统时间", S::Text},
    {u"状态", S::State},           {u"签收人", S::HtmlText},      {u"送达日期时间", S::Text},
    {u"追踪末条日期", S::Text},    {u"追踪末条地点", S::HtmlText}, {u"追踪末条详细信息", S::HtmlText},
    {u"天数", S::DayCount},
}};

constexpr auto L = ColumnAlign::Left;
constexpr auto R = ColumnAlign::Right;
constexpr auto C = ColumnAlign::Centre;

constexpr ColumnPlace kRecordColumns[] = {
    {0, 50, L},   {1, 80, L},   {3, 110, L},  {4, 110, L},  {7, 40, C},   {8, 40, R},   {9, 60, R},
    {10, 60, R},  {12, 100, L}, {13, 80, L},  {14, 40, L},  {16, 40, L},  {27, 60, L},  {17, 60, L},
    {19, 60, L},  {20, 150, L}, {21, 200, L}, {22, 60, L},  {23, 100, L}, {24, 80, L},  {25, 80, L},
    {26, 100, L}, {29, 200, L}, {36, 100, L}, {33, 60, R},  {34, 60, R},  {35, 60, L},  {45, 50, L},
    {46, 100, L}, {47, 110, L}, {48, 110, L}, {49, 150, L}, {50, 400, L}, {28, 200, L}, {kDayCountColumn, 50, R},
};

} // namespace

const ColumnType& ColumnTypeOf(int type) {
    // Static, because a reference to it is returned.
    static const ColumnType kNone{u"", S::Text};
    return type >= 0 && type < kColumnSlots ? kTypes[static_cast<std::size_t>(type)] : kNone;
}

CColumnLayout::CColumnLayout(std::span<const ColumnPlace> columns) : m_columns(columns.begin(), columns.end()) {
    m_positions.fill(-1);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const int type = m_columns[i].type;
        // If a type is listed twice, its first place wins. A type out of range stays in the column
        // list but gets no position.
        if (type >= 0 && type < kColumnSlots && m_positions[static_cast<std::size_t>(type)] < 0)
            m_positions[static_cast<std::size_t>(type)] = static_cast<int>(i);
    }
}

std::u16string_view CColumnLayout::Title(std::size_t position) const {
    if (position >= m_columns.size())
        return {};
    const ColumnPlace& place = m_columns[position];
    // A page's own title goes before the catalogue's: the pre-entry page heads type 44 "上传日期时间"
    // instead of "系统时间".
    return place.title.empty() ? ColumnTypeOf(place.type).title : place.title;
}

int CColumnLayout::Position(int type) const {
    return type >= 0 && type < kColumnSlots ? m_positions[static_cast<std::size_t>(type)] : -1;
}

std::span<const ColumnPlace> RecordQueryColumns() { return kRecordColumns; }

} // namespace orvik
