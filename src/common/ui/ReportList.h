#pragma once
// CReportList: the report-style list of every page and look-up window. A QTableView over its own model:
// aligned columns, a value and a colour pair per row, sorting by a header click (numeric for
// right-aligned columns), an optional running-number first column, check boxes, finding rows by a cell
// text, a context menu, and the export of the whole list to a spreadsheet or a UTF-16 text file.
// Deletion on double-click, a totals row and column dragging are not offered (no list uses them).
//
// A column is never narrower than its given width, and grows to show its title and its widest value
// (ColumnWidths.h: the kind of value comes from the title) in the list's font with the style's cell
// margins; it is fitted again when the font or the style changes. A cell's whole text is its tooltip,
// shown when the cell is too narrow for it.

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QTableView>

#include "common/ui/ColumnWidths.h"
#include "common/ui/OfficeWait.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orvik {

class OfficeService;
class Prompt;

inline constexpr int kSortBusyRows = 5000;

class ReportListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString title;
        Qt::Alignment alignment;
        int width = 0; // as given, before fitting
        ColumnValue value = ColumnValue::Text;
    };
    struct Row {
        QStringList cells;
        int value = -1;
        QColor text = QColor(0, 0, 0);
        QColor background = QColor(255, 255, 255);
        bool checked = false;
        bool built = true; // false: only the value is known, the row source fills the rest when needed
    };
    // Fills a row that is not built yet from its value (texts and colours);
    // false when it cannot now (the row stays unbuilt and is asked again).
    // `mayWait` is false for painting, true when the row is about to be
    // changed (a change to an unbuilt row would be lost).
    using RowSource = std::function<bool(int value, Row& row, bool mayWait)>;

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::vector<Column> columns;
    std::vector<Row> rows;
    bool checkBoxes = false;
    bool rowColours = false;
    bool runningNumbers = false;
    RowSource source;

    // The row, built from the source first when it is not yet.
    Row& Built(int row, bool mayWait = true) const;

    friend class CReportList;
};

class CReportList : public QTableView {
    Q_OBJECT
public:
    explicit CReportList(QWidget* parent = nullptr);

    // Columns and rows. `width` is the least width of the column (see above).
    int InsertColumn(int column, const QString& title, Qt::Alignment alignment, int width);
    int ColumnCount() const;
    Qt::Alignment ColumnAlignment(int column) const;
    // Appends a row (or inserts it before `row`); missing cells are empty. Returns its index.
    int InsertRow(int row, const QStringList& cells);
    int AddRow(const QStringList& cells) { return InsertRow(RowCount(), cells); }
    bool SetItemText(int row, int column, const QString& text);
    QString ItemText(int row, int column) const;
    int RowCount() const;
    bool DeleteRow(int row);
    void DeleteAllRows();

    // Options.
    // 0: the selection shows on the first cell only, and only the text colours apply; 1: on the whole row,
    // with the row colours; 2: as 1, with the rows reaching the right edge of the window.
    void SetHighlight(int style);
    int Highlight() const { return m_highlight; }
    void SetSortOnClick(bool on) { m_sortOnClick = on; }
    // The first column holds running numbers 1, 2, 3 ... (renumbered after sorting, never sorted by).
    void SetNumbered(bool on) { m_numbered = on; }
    void SetCheckBoxes(bool on);
    void AddMenuItem(const QString& text);
    // The first column shows the row's place (1, 2, 3 ...) whatever it holds:
    // removing rows needs no renumbering.
    void SetRunningNumbers(bool on);

    // Lazy rows, for lists of many thousand rows: a row holds only its value
    // until it is shown (or its text is asked for), and the source builds its
    // texts and colours from the value then.
    void SetRowSource(ReportListModel::RowSource source);
    // Replaces every row with unbuilt rows carrying `values`, in one model reset.
    void SetLazyRows(const std::vector<int>& values);
    bool IsRowBuilt(int row) const;
    // The row is built anew from the source when next shown.
    void ForgetRow(int row);
    // Builds the cell of `column` anew from the source in every built row
    // (unbuilt rows get it when they are built), in one model change.
    void RefreshColumn(int column);
    // Deletes every row whose value is one of `values`, in one model change per
    // contiguous run of rows (one reset, keeping the selection and the scroll
    // position, when there are many runs). Returns the number deleted.
    int DeleteRowsByValue(const std::vector<int>& values);
    // Scrolls the row fully into view, after the layout of rows just added
    // (the scroll bars they bring included).
    void ShowRow(int row);

    // Row values and colours.
    bool SetRowValue(int row, int value);
    int GetRowValue(int row) const;  // -1 when there is none
    // The first row with that value, through a map kept beside the rows.
    int FindRowByValue(int value) const;
    bool SetRowColours(int row, const QColor& text, const QColor& background);
    bool IsChecked(int row) const;
    bool SetChecked(int row, bool checked);

    // From `firstRow` on, the first row whose cell in `column` contains `text` (mode 0), begins with it
    // (mode 1) or ends with it (mode 2); it is selected, focused and shown. -1 when there is none.
    int FindRow(int column, const QString& text, int mode, int firstRow = 0);
    QList<int> SelectedRows() const;

    // Same column again flips the direction unless `restart`; another column sorts ascending.
    void SortByColumn(int column, bool restart);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }

    // Export. An empty list exports nothing. The chooser gives the file and whether the text type was
    // chosen; empty when cancelled (the default chooser is the save dialog).
    struct ExportTarget {
        std::filesystem::path file;
        bool text = false;
    };
    using ExportChooser = std::function<std::optional<ExportTarget>()>;
    // The office of the spreadsheet export, the prompt of its messages, and the
    // status pane that shows the operation (an empty text ends it).
    void SetExportServices(OfficeService* office, Prompt* prompt, StatusTextFn status = {}) {
        m_office = office;
        m_prompt = prompt;
        m_status = std::move(status);
    }
    void SetExportChooser(ExportChooser chooser) { m_chooser = std::move(chooser); }
    OfficeService* Office() const { return m_office; }
    // Shows a text in the status pane (an empty one ends it).
    void ShowStatus(const QString& text) const {
        if (m_status)
            m_status(text);
    }
    bool ExportList(const QString& title, const QString& subtitle);
    // The two file writers of ExportList; `file` is taken as it is. True when the file was written.
    bool ExportText(const std::filesystem::path& file, const QString& title, const QString& subtitle);
    bool ExportSpreadsheet(const std::filesystem::path& file, const QString& title, const QString& subtitle);
    // The file name with the extension of its type: ".txt" or ".xls" appended unless it ends with it.
    static std::filesystem::path WithExtension(std::filesystem::path file, bool text);

signals:
    void RowClicked(int row);        // a click on a row (also after its check box was toggled)
    void RowDoubleClicked(int row);
    void MenuChosen(int item, int rowValue);
    // Around a sort of more than 5000 rows: before (after = false) and after, with the row count.
    void SortBusy(bool after, int rows);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The width the column needs: its given width at least, its title and its widest value whole.
    int FittedWidth(int column) const;
    void FitColumns();
    void HeaderClicked(int section);
    void Renumber();
    void ForgetRowMap() const { m_rowMapValid = false; }
    ReportListModel* m_model;
    // Value -> first row with it; rebuilt when a change moved rows.
    mutable std::unordered_map<int, int> m_rowOfValue;
    mutable bool m_rowMapValid = false;
    int m_highlight = 0;
    bool m_sortOnClick = true;
    bool m_numbered = false;
    bool m_sorting = false;
    int m_sortColumn = -1;
    bool m_ascending = true;
    QStringList m_menu;
    StatusTextFn m_status;
    OfficeService* m_office = nullptr;
    Prompt* m_prompt = nullptr;
    ExportChooser m_chooser;
};

} // namespace orvik
