/*
 * Supplies sample texts from which a list column's width can be measured. ColumnValueOf maps a
 * column title to a kind of value, and WidestValue builds the widest text expected for that kind
 * in the given font.
 */
#include "common/ui/ColumnWidths.h"

#include <string_view>

namespace orvik {

namespace {

using V = ColumnValue;

// The titles are views of string literals, which live as long as the program.
struct TitleValue {
    std::u16string_view title;
    ColumnValue value;
};

// The titles of the work pages' lists that hold numbers, codes, dates and amounts.
constexpr TitleValue kTitles[] = {
    {u"序号", V::RowNumber},

    {u"件", V::Count},          {u"件数", V::Count},        {u"数量", V::Count},
    {u"留用数", V::Count},      {u"天数", V::Count},

    {u"重量", V::Amount},       {u"金额", V::Amount},       {u"单价", V::Amount},
    {u"代收货款", V::Amount},   {u"返回货款", V::Amount},   {u"结算金额", V::Amount},
    {u"票单金额", V::Amount},   {u"原币金额", V::Amount},

    {u"运单号", V::Code},       {u"转单号", V::Code},       {u"参考号", V::Code},
    {u"报关号", V::Code},       {u"发票号", V::Code},       {u"编码", V::Code},
    {u"邮编", V::Code},         {u"收件邮编", V::Code},     {u"电话", V::Code},
    {u"收件电话", V::Code},     {u"短信电话", V::Code},

    {u"业务日期", V::Date},     {u"结算日期", V::Date},

    {u"日期时间", V::DateTime}, {u"签收日期时间", V::DateTime}, {u"上传日期时间", V::DateTime},
    {u"系统时间", V::DateTime}, {u"送达日期时间", V::DateTime}, {u"追踪末条日期", V::DateTime},
};

// The widest of `characters` in `metrics`.
QChar Widest(const QFontMetrics& metrics, QStringView characters) {
    // Needs at least one character, as front() on an empty view is invalid. On a tie the earlier
    // character stays.
    QChar widest = characters.front();
    for (QChar c : characters)
        if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(widest))
            widest = c;
    return widest;
}

} // namespace

ColumnValue ColumnValueOf(QStringView title) {
    // Only an exact match counts: a title with an added space or unit falls through to Text.
    for (const TitleValue& t : kTitles)
        if (title == QStringView(t.title.data(), static_cast<qsizetype>(t.title.size())))
            return t.value;
    return V::Text;
}

QString WidestValue(const QFontMetrics& metrics, ColumnValue value) {
    // Digits may differ in width in a proportional font, so the widest one is measured and
    // repeated.
    const QChar digit = Widest(metrics, u"0123456789");
    const QChar letter = Widest(metrics, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Dates are written with "-" in the lists and with "." in the checkpoint scans.
    const QChar separator = Widest(metrics, u"-./");
    auto digits = [digit](int n) { return QString(n, digit); };
    // If 0 and "-" are the widest, this gives "0000-00-00", and DateTime becomes "0000-00-00
    // 00:00:00".
    const QString date = digits(4) + separator + digits(2) + separator + digits(2);
    switch (value) {
    // Text has no typical length, so the empty result means there is no sample to measure.
    case V::Text: return {};
    case V::RowNumber: return digits(6);
    case V::Count: return digits(10);
    // Room for a sign, eight digits and two decimals, as in "-00000000.00", 12 characters.
    case V::Amount: return u'-' + digits(8) + u'.' + digits(2);
    // Four letters and ten digits, 14 characters; a longer code exceeds the sample.
    case V::Code: return QString(4, letter) + digits(10);
    case V::Date: return date;
    case V::DateTime: return date + u' ' + digits(2) + u':' + digits(2) + u':' + digits(2);
    }
    return {};
}

} // namespace orvik
