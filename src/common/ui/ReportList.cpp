/*
 * Implements a table list whose rows can be filled on demand, with sorting, searching, bulk
 * deletion and export. The model holds the rows and CReportList changes them between the model's
 * change signals. Built() has a row's cells filled by the row source, from the row's value, on
 * first need. The value travels with its row, and a map made on demand leads from a value to its
 * first row; changes that move rows drop that map. Searches and exports read through ItemText(),
 * which builds the rows they pass.
 */
#include "common/ui/ReportList.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <numeric>

#include "common/ExcelAutomation.h"
#include "platform/Prompt.h"

namespace orvik {

namespace {

constexpr std::u16string_view kSaved = u"文件已经保存。";
constexpr std::u16string_view kCreateFailed = u"文件创建失败。";

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// The decimal value at the start of a text ("12.5kg" -> 12.5), 0 when it does not start with one; as
// atof reads it, but never with the locale's decimal sign.
double LeadingNumber(const QString& text) {
    // Collects only what a decimal number can contain; a sign counts at the start or right after
    // an exponent letter, so "12-5" gives "12". Other letters end it, so "inf" or "nan" cannot
    // become a sort key.
    std::string ascii;
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ascii += static_cast<char>(text[i++].unicode());
    for (; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' ||
            ((c == u'+' || c == u'-') && !ascii.empty() && (ascii.back() == 'e' || ascii.back() == 'E')))
            ascii += static_cast<char>(c);
        else
            break;
    }
    const char* begin = ascii.data();
    // from_chars() takes a minus but no plus sign, so a leading plus is skipped.
    if (!ascii.empty() && ascii[0] == '+')
        ++begin;
    double value = 0;
    std::from_chars(begin, ascii.data() + ascii.size(), value);
    return value;
}

// A text that a right-aligned column holds as a plain decimal number ("-12.50"); such cells are exported
// as numbers. Anything else ("0571-1234", "=1+1", "007") stays text.
bool IsPlainNumber(const QString& text, double& value) {
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    // The length limit keeps long digit strings as text: a double holds only about 16 significant
    // digits, so an 18-digit number could come back changed. "0.5" passes the pattern, "007" and
    // ".5" do not.
    if (text.size() > 16 || !plain.match(text).hasMatch())
        return false;
    std::string ascii = text.toStdString();
    return std::from_chars(ascii.data(), ascii.data() + ascii.size(), value).ec == std::errc();
}

// Highlight style 0: the selection shows on the first cell only. A cell's tooltip (its whole text)
// shows only when the cell is too narrow for the text.
class HighlightDelegate : public QStyledItemDelegate {
public:
    // The style is a reference to the list's own field, so SetHighlight() needs only a repaint to
    // take effect here. A temporary as argument would leave it dangling.
    HighlightDelegate(const int& style, QObject* parent) : QStyledItemDelegate(parent), m_style(style) {}
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_style == 0 && index.column() != 0)
            option->state &= ~QStyle::State_Selected;
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && index.isValid()) {
            QStyleOptionViewItem cell = option;
            initStyleOption(&cell, index);
            const QStyle* style = view->style();
            // The style draws the text this far inside its rectangle on either side.
            const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, view) + 1);
            const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
            if (cell.fontMetrics.horizontalAdvance(cell.text) + margins <= text.width()) {
                // Returning true without showing anything ends the event; the hide removes a
                // tooltip still up from another cell.
                QToolTip::hideText();
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    const int& m_style;
};

} // namespace

int ReportListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
}

ReportListModel::Row& ReportListModel::Built(int index, bool mayWait) const {
    // Building fills the cache of a row; the model's rows are what it shows.
    Row& row = const_cast<Row&>(rows[static_cast<size_t>(index)]);
    // Without a source the row counts as built with the cells it has. When the source returns
    // false the row stays unbuilt and the next access asks again, so a source that may not wait
    // can put the work off.
    if (!row.built)
        row.built = !source || source(row.value, row, mayWait);
    return row;
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // Alignment and running numbers depend only on the column and the row's position, so they are
    // answered before Built() and do not cause a row to be filled.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns[static_cast<size_t>(index.column())].alignment | Qt::AlignVCenter);
    if (role == Qt::DisplayRole && runningNumbers && index.column() == 0)
        return QString::number(index.row() + 1);
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::BackgroundRole &&
        role != Qt::CheckStateRole && role != Qt::ToolTipRole)
        return {};
    // Painting must not wait: a row whose source cannot deliver yet shows the cells it has, and
    // missing ones as empty text.
    const Row& row = Built(index.row(), false);
    switch (role) {
    case Qt::DisplayRole:
        return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
    case Qt::ToolTipRole:
        if (index.column() < row.cells.size() && !row.cells[index.column()].isEmpty())
            return row.cells[index.column()];
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns[static_cast<size_t>(index.column())].alignment | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return row.text;
    case Qt::BackgroundRole:
        return rowColours ? QVariant(row.background) : QVariant();
    case Qt::CheckStateRole:
        if (checkBoxes && index.column() == 0)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool ReportListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    // Built first, because a source filling the row later could write over the change.
    Row& row = Built(index.row());
    if (role == Qt::CheckStateRole && checkBoxes && index.column() == 0) {
        row.checked = value.toInt() == Qt::Checked;
    } else if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // A row may hold fewer cells than there are columns: setting column 3 of a row with one
        // cell appends three, making four.
        while (row.cells.size() <= index.column())
            row.cells.append(QString());
        row.cells[index.column()] = value.toString();
    } else {
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return columns[static_cast<size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns[static_cast<size_t>(section)].alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (checkBoxes && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

CReportList::CReportList(QWidget* parent) : QTableView(parent), m_model(new ReportListModel(this)) {
    setModel(m_model);
    setItemDelegate(new HighlightDelegate(m_highlight, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CReportList::HeaderClicked);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { emit RowClicked(index.row()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit RowDoubleClicked(index.row()); });
}

// A position out of range moves to the nearest end, and the position used is returned. The cells
// shift with the columns: for column 1 a row "a", "b" becomes "a", "", "b". A row too short to
// reach the column is left alone, since its missing cells read as empty.
int CReportList::InsertColumn(int column, const QString& title, Qt::Alignment alignment, int width) {
    column = std::clamp(column, 0, ColumnCount());
    m_model->beginInsertColumns({}, column, column);
    m_model->columns.insert(m_model->columns.begin() + column, {title, alignment, width, ColumnValueOf(title)});
    for (auto& row : m_model->rows)
        if (column <= row.cells.size())
            row.cells.insert(column, QString());
    m_model->endInsertColumns();
    // The header has a section for the new column only after endInsertColumns(), so the width is
    // set after it.
    setColumnWidth(column, FittedWidth(column));
    return column;
}

// Takes the largest of the width given to InsertColumn(), the width of the kind's widest value and
// that of the title: 80, 118 and 60 give 118. The column is therefore not made narrower than its
// given width.
int CReportList::FittedWidth(int column) const {
    const ReportListModel::Column& c = m_model->columns[static_cast<size_t>(column)];
    // The cell as the style lays it out: text margins, and the check box of the first column.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    if (m_model->checkBoxes && column == 0)
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.displayAlignment = c.alignment | Qt::AlignVCenter;
    option.text = WidestValue(option.fontMetrics, c.value);
    const int cell = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
    // The header's own measure: its margins, and room for the sort indicator when it shows one.
    const int title = horizontalHeader()->sectionSizeHint(column);
    return std::max({c.width, cell, title});
}

// Sets each width anew, so a width the operator dragged in the header is replaced too.
void CReportList::FitColumns() {
    for (int column = 0; column < ColumnCount(); ++column)
        setColumnWidth(column, FittedWidth(column));
}

void CReportList::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitColumns();
}

int CReportList::ColumnCount() const {
    return static_cast<int>(m_model->columns.size());
}

Qt::Alignment CReportList::ColumnAlignment(int column) const {
    if (column < 0 || column >= ColumnCount())
        return Qt::AlignLeft;
    return m_model->columns[static_cast<size_t>(column)].alignment;
}

// Returns the place used after clamping. A row appended at the end moves no other, so the value
// map stays valid and only learns the new row under -1; try_emplace keeps an earlier row already
// entered there.
int CReportList::InsertRow(int row, const QStringList& cells) {
    row = std::clamp(row, 0, RowCount());
    if (row < RowCount())
        ForgetRowMap(); // the rows behind it move
    m_model->beginInsertRows({}, row, row);
    ReportListModel::Row r;
    r.cells = cells;
    m_model->rows.insert(m_model->rows.begin() + row, std::move(r));
    m_model->endInsertRows();
    if (m_rowMapValid)
        m_rowOfValue.try_emplace(-1, row);
    return row;
}

bool CReportList::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return false;
    return m_model->setData(m_model->index(row, column), text, Qt::DisplayRole);
}

QString CReportList::ItemText(int row, int column) const {
    if (row >= 0 && row < RowCount())
        m_model->Built(row, true); // asked for its text: built now, not left for a later paint
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

int CReportList::RowCount() const {
    return static_cast<int>(m_model->rows.size());
}

bool CReportList::DeleteRow(int row) {
    if (row < 0 || row >= RowCount())
        return false;
    ForgetRowMap();
    m_model->beginRemoveRows({}, row, row);
    m_model->rows.erase(m_model->rows.begin() + row);
    m_model->endRemoveRows();
    return true;
}

void CReportList::DeleteAllRows() {
    ForgetRowMap();
    m_model->beginResetModel();
    m_model->rows.clear();
    m_model->endResetModel();
}

// The numbers are made in data() from the row's position, so nothing is stored and a repaint is
// enough; they still run 1, 2, 3 after a sort or deletion.
void CReportList::SetRunningNumbers(bool on) {
    m_model->runningNumbers = on;
    viewport()->update();
}

void CReportList::SetRowSource(ReportListModel::RowSource source) { m_model->source = std::move(source); }

// Replaces the rows with one unbuilt row per value, in the given order: {17, 4, 9} makes three
// rows whose cells are fetched when painted or read. The reset also clears the selection.
void CReportList::SetLazyRows(const std::vector<int>& values) {
    ForgetRowMap();
    m_model->beginResetModel();
    m_model->rows.clear();
    m_model->rows.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        m_model->rows[i].value = values[i];
        m_model->rows[i].built = false;
    }
    m_model->endResetModel();
}

bool CReportList::IsRowBuilt(int row) const {
    return row >= 0 && row < RowCount() && m_model->rows[static_cast<size_t>(row)].built;
}

// Without a source the cells could not be made again, so nothing is cleared. Otherwise only the
// cells go, while value, check mark and colours stay; the change signal makes the view ask for the
// row again if it is visible.
void CReportList::ForgetRow(int row) {
    if (row < 0 || row >= RowCount() || !m_model->source)
        return;
    auto& r = m_model->rows[static_cast<size_t>(row)];
    r.built = false;
    r.cells.clear();
    emit m_model->dataChanged(m_model->index(row, 0), m_model->index(row, std::max(0, ColumnCount() - 1)));
}

void CReportList::RefreshColumn(int column) {
    if (column < 0 || column >= ColumnCount() || !m_model->source || RowCount() == 0)
        return;
    for (auto& row : m_model->rows) {
        if (!row.built)
            continue;
        // The source fills a separate row, so only this one cell is taken over and the listed row
        // keeps its other cells, check mark and colours.
        ReportListModel::Row fresh;
        fresh.value = row.value;
        if (!m_model->source(row.value, fresh, true)) {
            row.built = false; // built whole when next shown
            continue;
        }
        while (row.cells.size() <= column)
            row.cells.append(QString());
        row.cells[column] = column < fresh.cells.size() ? fresh.cells[column] : QString();
    }
    emit m_model->dataChanged(m_model->index(0, column), m_model->index(RowCount() - 1, column), {Qt::DisplayRole});
}

// Returns the number of rows removed. For each value it starts at the first row holding it and
// goes on while the next row holds it too, so rows with equal values must be adjacent to be
// removed together.
int CReportList::DeleteRowsByValue(const std::vector<int>& values) {
    std::vector<int> doomed;
    for (int value : values)
        for (int row = FindRowByValue(value); row >= 0 && row < RowCount() && GetRowValue(row) == value; ++row)
            doomed.push_back(row);
    if (doomed.empty())
        return 0;
    // A value given twice collects its rows twice; each row must stand here once and in order for
    // the runs and the binary search below.
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    // Contiguous runs, first row and length.
    std::vector<std::pair<int, int>> runs;
    // A row directly behind the last run lengthens it: rows 3, 4, 5 and 9 become the runs (3, 3)
    // and (9, 1).
    for (int row : doomed) {
        if (!runs.empty() && runs.back().first + runs.back().second == row)
            ++runs.back().second;
        else
            runs.emplace_back(row, 1);
    }
    ForgetRowMap();
    auto& rows = m_model->rows;
    // Each run removed on its own moves the rows behind it once: a few runs
    // are cheaper that way than a reset, which loses the view's state.
    constexpr size_t kRunsBeforeReset = 8;
    if (runs.size() <= kRunsBeforeReset) {
        // From the last run to the first, so that a removal does not shift the runs still to come.
        // beginRemoveRows() takes an inclusive last row, hence the minus one: run (3, 3) reports
        // rows 3 to 5.
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            m_model->beginRemoveRows({}, it->first, it->first + it->second - 1);
            rows.erase(rows.begin() + it->first, rows.begin() + it->first + it->second);
            m_model->endRemoveRows();
        }
        return static_cast<int>(doomed.size());
    }
    // One reset; the selection, the current row and the first row shown follow their values.
    std::vector<char> gone(rows.size(), 0);
    for (int row : doomed)
        gone[static_cast<size_t>(row)] = 1;
    std::vector<char> selected(rows.size(), 0);
    for (const QModelIndex& index : selectionModel()->selectedRows())
        selected[static_cast<size_t>(index.row())] = 1;
    int current = currentIndex().isValid() ? currentIndex().row() : -1;
    int top = rowAt(0);
    auto newPlace = [&](int row) {
        // The first row kept at or after `row`, in the new numbering.
        int removedBefore = static_cast<int>(std::lower_bound(doomed.begin(), doomed.end(), row) - doomed.begin());
        // With rows 2, 3 and 4 doomed, row 3 has one doomed row before it and gives 2, the new
        // place of old row 5.
        return row - removedBefore;
    };
    int horizontal = horizontalScrollBar()->value();
    m_model->beginResetModel();
    std::vector<ReportListModel::Row> kept;
    std::vector<char> keptSelected;
    kept.reserve(rows.size() - doomed.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (!gone[i]) {
            kept.push_back(std::move(rows[i]));
            keptSelected.push_back(selected[i]);
        }
    rows = std::move(kept);
    m_model->endResetModel();
    QItemSelection selection;
    for (int row = 0; row < RowCount();) {
        if (!keptSelected[static_cast<size_t>(row)]) {
            ++row;
            continue;
        }
        int end = row;
        while (end + 1 < RowCount() && keptSelected[static_cast<size_t>(end) + 1])
            ++end;
        selection.select(m_model->index(row, 0), m_model->index(end, ColumnCount() - 1));
        row = end + 1;
    }
    // NoUpdate moves the current row without touching the selection. A current row that was
    // deleted gets no successor.
    if (current >= 0 && !gone[static_cast<size_t>(current)])
        selectionModel()->setCurrentIndex(m_model->index(newPlace(current), 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::Select);
    // rowAt() gives -1 when no row is at the top. If the end of the list was deleted, the new
    // place can lie past the last row, so it is held there.
    if (top >= 0 && RowCount() > 0)
        scrollTo(m_model->index(std::min(newPlace(top), RowCount() - 1), 0), QAbstractItemView::PositionAtTop);
    horizontalScrollBar()->setValue(horizontal);
    return static_cast<int>(doomed.size());
}

void CReportList::ShowRow(int row) {
    if (row < 0 || row >= RowCount())
        return;
    // Rows just added are laid out (and the scroll bars set) only later;
    // scrolling before that leaves a last row under the horizontal bar.
    executeDelayedItemsLayout();
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

// Style 0 shows the selection in the first cell only; 1 shows it across the row and adds the row
// backgrounds; 2 also stretches the last column. Other numbers move to the nearest of these.
void CReportList::SetHighlight(int style) {
    m_highlight = std::clamp(style, 0, 2);
    m_model->rowColours = m_highlight >= 1;
    horizontalHeader()->setStretchLastSection(m_highlight == 2);
    viewport()->update();
}

void CReportList::SetCheckBoxes(bool on) {
    m_model->beginResetModel();
    m_model->checkBoxes = on;
    m_model->endResetModel();
    if (ColumnCount() > 0)
        setColumnWidth(0, FittedWidth(0)); // the check box shares the first column
}

void CReportList::AddMenuItem(const QString& text) {
    m_menu.append(text);
}

// Keeps the map pointing at the first row of each value. With rows holding 5, 5, 7 the entry for 5
// is row 0: changing row 1 leaves it right, but changing row 0 makes row 1 the first, which takes
// a rebuild to find. For the new value, an existing entry gives way only to a lower row.
bool CReportList::SetRowValue(int row, int value) {
    if (row < 0 || row >= RowCount())
        return false;
    int& held = m_model->rows[static_cast<size_t>(row)].value;
    if (m_rowMapValid) {
        auto old = m_rowOfValue.find(held);
        if (old != m_rowOfValue.end() && old->second == row)
            ForgetRowMap(); // another row may hold the old value too
        auto found = m_rowOfValue.find(value);
        if (found == m_rowOfValue.end() || found->second > row)
            m_rowOfValue[value] = row;
    }
    held = value;
    return true;
}

int CReportList::GetRowValue(int row) const {
    if (row < 0 || row >= RowCount())
        return -1;
    return m_model->rows[static_cast<size_t>(row)].value;
}

// The first search after the map was dropped fills it; later ones are a single lookup. try_emplace
// keeps the first row of a value: 8, 3, 8 gives row 0 for 8 and row 1 for 3.
int CReportList::FindRowByValue(int value) const {
    if (!m_rowMapValid) {
        m_rowOfValue.clear();
        m_rowOfValue.reserve(m_model->rows.size());
        for (int i = 0; i < RowCount(); ++i)
            m_rowOfValue.try_emplace(m_model->rows[static_cast<size_t>(i)].value, i);
        m_rowMapValid = true;
    }
    auto found = m_rowOfValue.find(value);
    return found == m_rowOfValue.end() ? -1 : found->second;
}

bool CReportList::SetRowColours(int row, const QColor& text, const QColor& background) {
    if (row < 0 || row >= RowCount())
        return false;
    // Built first, so that a source filling the row later does not replace the colours.
    auto& r = m_model->Built(row);
    r.text = text;
    r.background = background;
    emit m_model->dataChanged(m_model->index(row, 0), m_model->index(row, std::max(0, ColumnCount() - 1)),
                              {Qt::ForegroundRole, Qt::BackgroundRole});
    return true;
}

bool CReportList::IsChecked(int row) const {
    return row >= 0 && row < RowCount() && m_model->rows[static_cast<size_t>(row)].checked;
}

bool CReportList::SetChecked(int row, bool checked) {
    if (row < 0 || row >= RowCount() || !m_model->checkBoxes)
        return false;
    return m_model->setData(m_model->index(row, 0), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// Searches down from firstRow, case-sensitively: mode 1 compares the start of the cell, 2 its end,
// another number any part. An empty text matches the first row looked at. The next match is found
// by passing the returned row plus one. Each row passed is built, so a lazy list may have to wait
// for its source.
int CReportList::FindRow(int column, const QString& text, int mode, int firstRow) {
    if (column < 0 || column >= ColumnCount())
        return -1;
    for (int row = std::max(firstRow, 0); row < RowCount(); ++row) {
        QString cell = ItemText(row, column);
        bool found = mode == 1 ? cell.startsWith(text) : mode == 2 ? cell.endsWith(text) : cell.contains(text);
        if (found) {
            QModelIndex index = m_model->index(row, 0);
            clearSelection();
            selectRow(row);
            setCurrentIndex(index);
            scrollTo(index);
            return row;
        }
    }
    return -1;
}

QList<int> CReportList::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CReportList::HeaderClicked(int section) {
    // A click that arrives during a sort, for instance while a receiver of SortBusy runs events,
    // is ignored. The number column is left out because Renumber() rewrites it after a sort.
    if (!m_sortOnClick || m_sorting || (m_numbered && section == 0))
        return;
    SortByColumn(section, false);
}

// A second call for the same column turns the direction round, unless restart asks for ascending;
// another column starts ascending. SortBusy is sent only for lists above kSortBusyRows, with false
// before the work and true after it.
void CReportList::SortByColumn(int column, bool restart) {
    if (column < 0 || column >= ColumnCount())
        return;
    m_ascending = (restart || column != m_sortColumn) ? true : !m_ascending;
    m_sortColumn = column;
    const int count = RowCount();
    m_sorting = true;
    if (count > kSortBusyRows)
        emit SortBusy(false, count);

    // The sort keys come from the cells, so rows not built yet are filled first.
    for (int row = 0; row < count; ++row)
        m_model->Built(row);
    ForgetRowMap();
    // One sort key per row, prepared once.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const int sign = m_ascending ? 1 : -1;
    auto& rows = m_model->rows;
    if (ColumnAlignment(column) & Qt::AlignRight) {
        std::vector<double> keys(order.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keys[i] = column < rows[i].cells.size() ? LeadingNumber(rows[i].cells[column]) : 0.0;
        // Descending swaps the operands instead of reversing the result, so equal rows keep their
        // order both ways: keys 3, 1, 3 give the order 1, 0, 2 ascending and 0, 2, 1 descending.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return sign > 0 ? keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]
                            : keys[static_cast<size_t>(b)] < keys[static_cast<size_t>(a)];
        });
    } else {
        // After case folding, texts compare by character code, not by a language's rules, so "10"
        // comes before "9".
        std::vector<QString> keys(order.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keys[i] = column < rows[i].cells.size() ? rows[i].cells[column].toCaseFolded() : QString();
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            int c = QString::compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], Qt::CaseSensitive);
            return sign * c < 0;
        });
    }

    // Layout signals instead of a reset: the view holds its selection and current row as
    // persistent indexes, which are redirected to the new places between the two signals.
    emit m_model->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPlace(order.size());
    std::vector<ReportListModel::Row> sorted;
    sorted.reserve(rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // Turns the order round: with order {2, 0, 1} old row 2 comes first, so newPlace is {1, 2,
        // 0}.
        newPlace[static_cast<size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(rows[static_cast<size_t>(order[i])]));
    }
    rows = std::move(sorted);
    QModelIndexList from = m_model->persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(m_model->index(newPlace[static_cast<size_t>(index.row())], index.column()));
    m_model->changePersistentIndexList(from, to);
    emit m_model->layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    if (m_numbered)
        Renumber();
    if (count > kSortBusyRows)
        emit SortBusy(true, count);
    m_sorting = false;
}

// Writes the numbers into the cells themselves, unlike SetRunningNumbers(), so they have to be
// written again after a reorder.
void CReportList::Renumber() {
    if (ColumnCount() == 0)
        return;
    for (int i = 0; i < RowCount(); ++i) {
        auto& cells = m_model->rows[static_cast<size_t>(i)].cells;
        if (cells.isEmpty())
            cells.append(QString());
        cells[0] = QString::number(i + 1);
    }
    if (RowCount() > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(RowCount() - 1, 0), {Qt::DisplayRole});
}

void CReportList::contextMenuEvent(QContextMenuEvent* event) {
    int row = rowAt(event->pos().y());
    if (row < 0)
        return;
    clearSelection();
    selectRow(row);
    int value = GetRowValue(row);
    if (m_menu.isEmpty() || value <= 0)
        return;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu deletes itself on closing. The value was read before:
    // it still belongs to the row clicked if rows move while the menu is open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < std::min<int>(8, static_cast<int>(m_menu.size())); ++i)
        connect(menu->addAction(m_menu[i]), &QAction::triggered, this, [this, i, value] { emit MenuChosen(i, value); });
    menu->popup(event->globalPos());
}

// The extension is added, not replaced, and compared case-sensitively: "july.v2" becomes
// "july.v2.xls" and "july.XLS" becomes "july.XLS.xls".
std::filesystem::path CReportList::WithExtension(std::filesystem::path file, bool text) {
    std::string ext = text ? ".txt" : ".xls";
    std::string name = file.filename().string();
    if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        file += ext;
    return file;
}

bool CReportList::ExportList(const QString& title, const QString& subtitle) {
    if (RowCount() == 0)
        return false;
    std::optional<ExportTarget> target;
    // A chooser, when set, takes the place of the file dialog. Either way, no choice ends the
    // export with false and no message.
    if (m_chooser) {
        target = m_chooser();
    } else {
        QString filter;
        QString name = QFileDialog::getSaveFileName(this, {}, {}, QStringLiteral("Excel表格 (*.xls);;文本文件 (*.txt)"),
                                                    &filter);
        if (!name.isEmpty())
            target = ExportTarget{name.toStdString(), filter.startsWith(QStringLiteral("文本文件"))};
    }
    if (!target)
        return false;
    std::filesystem::path file = WithExtension(target->file, target->text);
    return target->text ? ExportText(file, title, subtitle) : ExportSpreadsheet(file, title, subtitle);
}

bool CReportList::ExportText(const std::filesystem::path& file, const QString& title, const QString& subtitle) {
    QString text = title + QStringLiteral("\r\n") + subtitle + QStringLiteral("\r\n\r\n");
    for (const auto& column : m_model->columns)
        text += column.title + u'\t';
    text += QStringLiteral("\r\n");
    for (int row = 0; row < RowCount(); ++row) {
        for (int column = 0; column < ColumnCount(); ++column) {
            QString cell = ItemText(row, column);
            // A tab or line break inside a cell would start a new column or line in the file, so
            // it becomes a space.
            cell.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
            text += cell + u'\t';
        }
        text += QStringLiteral("\r\n");
    }
    // The byte order mark of little-endian UTF-16; each code unit follows low byte first, so "A"
    // (0x0041) is written as 41 00.
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + static_cast<size_t>(text.size()) * 2);
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }

    // Written under a temporary name and renamed: "saved" only when every byte reached the file.
    std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    bool written = fd >= 0;
    for (size_t done = 0; written && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            written = false;
        else
            done += static_cast<size_t>(n);
    }
    if (fd >= 0) {
        // mkstemp() creates the file for its owner only, so read rights for others are added here.
        // fsync() comes before the rename, so the final name is not given to data still on its way
        // to the disk.
        written = written && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
        // close() stands first so that the descriptor is closed even when an earlier step failed;
        // its own error counts as a failure too.
        written = ::close(fd) == 0 && written;
    }
    // Replaces an older file of that name in one step; after a failure before this point the older
    // file is still as it was.
    written = written && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!written && fd >= 0)
        ::unlink(temp.c_str());
    if (m_prompt)
        m_prompt->Message(written ? kSaved : kCreateFailed, {}, written ? PromptIcon::Information : PromptIcon::Warning);
    return written;
}

bool CReportList::ExportSpreadsheet(const std::filesystem::path& file, const QString& title, const QString& subtitle) {
    if (m_office == nullptr || m_prompt == nullptr)
        return false;
    // Texts stay exactly as the list shows them (never numbers or formulas); right-aligned columns give
    // their plain numbers as numbers. Title lines in rows 1 and 2, column titles in row 4, rows from row 5.
    std::vector<std::vector<CellValue>> values(static_cast<size_t>(RowCount()) + 4);
    values[0] = {CellValue{}, CellValue{ToU16(title)}};
    values[1] = {CellValue{}, CellValue{u"(" + ToU16(subtitle) + u")"}};
    for (int column = 0; column < ColumnCount(); ++column)
        values[3].emplace_back(ToU16(m_model->columns[static_cast<size_t>(column)].title));
    // The cells are copied before the wait for the office, whose event loop lets timers run: a
    // cell changed during the wait does not alter the export.
    for (int row = 0; row < RowCount(); ++row) {
        auto& line = values[static_cast<size_t>(row) + 4];
        line.reserve(static_cast<size_t>(ColumnCount()));
        for (int column = 0; column < ColumnCount(); ++column) {
            QString cell = ItemText(row, column);
            double number = 0;
            if ((ColumnAlignment(column) & Qt::AlignRight) && IsPlainNumber(cell, number))
                line.emplace_back(number);
            else
                line.emplace_back(ToU16(cell));
        }
    }
    if (!WaitForOffice(*m_office, m_status)) {
        m_prompt->Message(u"电子表格程序不能启动，报表没有导出。", {}, PromptIcon::Warning);
        return false;
    }
    if (m_status)
        m_status(QStringLiteral("当前操作：-----导出报表文件……"));
    // The operation text ends with the export, whichever way it ends.
    struct EndStatus {
        const StatusTextFn& status;
        // Declared before the automation object, so it is destroyed after it, and the text is
        // cleared only once the last message has been answered.
        ~EndStatus() {
            if (status)
                status(QString());
        }
    } endStatus{m_status};
    CExcelAutomation xl(*m_office, *m_prompt);
    if (!xl.OpenWithRows(u"LIST", file, values)) {
        m_prompt->Message(xl.GetErrorText(), {}, PromptIcon::Warning);
        return false;
    }
    // The steps hang on ok: the first failure skips the rest, including the save. Sheet columns
    // count from 1, list columns from 0, hence the plus one below.
    bool ok = xl.MergeCells(1, 2, 1, 9) && xl.MergeCells(2, 2, 2, 9);
    for (int column = 0; ok && column < ColumnCount(); ++column)
        ok = xl.SetColumnWidth(column + 1, columnWidth(column));
    ok = ok && xl.SaveAndClose();
    if (!ok) {
        m_prompt->Message(xl.GetErrorText().empty() ? kCreateFailed : xl.GetErrorText(), {}, PromptIcon::Warning);
        return false;
    }
    m_prompt->Message(kSaved, {}, PromptIcon::Information);
    return true;
}

} // namespace orvik
