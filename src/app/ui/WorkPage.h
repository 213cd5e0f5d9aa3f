#pragma once
// Base of the six work pages: a list with a caption, optional paging controls,
// and an entry form to the left of the list in entry mode. The view routes
// menu and toolbar commands to the visible page through the virtual page
// operations and enables them from the page's flags.

#include <QWidget>

#include <mutex>
#include <utility>
#include <vector>

#include "app/ViewRules.h"

class QLabel;
class QLineEdit;

namespace orvik {

class CReportList;

// Control numbers of the page template, kept as the controls' object names.
namespace pagectl {
inline constexpr int List = 1000;
inline constexpr int Caption = 1001;
inline constexpr int PageEdit = 1100;
inline constexpr int PageLabel = 1101;
} // namespace pagectl

class CWorkPage : public QWidget {
    Q_OBJECT
public:
    CWorkPage(int pageIndex, const QString& caption, QWidget* parent = nullptr);
    ~CWorkPage() override;

    PageFlags& Flags() { return m_flags; }
    const PageFlags& Flags() const { return m_flags; }
    CReportList* List() const { return m_list; }
    QLabel* CaptionLabel() const { return m_caption; }
    // The paging edit ("%d页"), shown with paging only.
    QLineEdit* PageEdit() const { return m_pageEdit; }

    // The page operations, in their fixed order; the defaults do nothing.
    virtual void Import() {}
    virtual void PrintLabels() {}
    virtual void PrintWaybills() {}
    virtual void PrintProforma(bool /*toFile*/) {}
    virtual void TidyWaybillNumbers() {}
    virtual void PriceSelected() {}
    virtual void GoToPage() {}
    virtual void Refresh() {}
    // Record ids of the selected rows, in row order; -1 when the page offers none.
    virtual int CollectSelected(std::vector<int>& /*ids*/) { return -1; }
    virtual void ToggleSelectAll();
    virtual void PrintReport() {}
    virtual void Query() {}
    // The list export: a spreadsheet or a text file, the caption as its title.
    virtual void Export();
    virtual void Delete() {}
    virtual void Save() {}
    virtual void Paste() {}
    virtual void Copy() {}
    virtual void New() {}
    virtual void OpenItem(int /*row*/) {}
    virtual void SetListOnly(bool listOnly);
    virtual void InitPage();

    // Messages to the page: posted (handled later on the UI thread) or sent
    // (handled now; from another thread the sender waits until it was).
    void PostPageMessage(int message, qintptr wParam, qintptr lParam);
    void SendPageMessage(int message, qintptr wParam, qintptr lParam);

    // Hooks of the page messages, by number; page-specific ones are the pages' own.
    virtual void OnUploadNotice(int /*recordId*/, int /*answer*/) {}
    virtual void OnMessage1132(qintptr, qintptr) {}
    virtual void OnPriceNotice(qintptr, qintptr) {}
    virtual void OnMessage1141(qintptr, qintptr) {}
    virtual void OnMessage1127(qintptr, qintptr) {}
    virtual void OnRecordChanged(bool /*saved*/, const void* /*record*/) {}
    virtual void OnMessage1129(qintptr, qintptr) {}
    virtual void OnMessage1137(qintptr, qintptr) {}
    virtual void OnMessage1134(qintptr, qintptr) {}
    virtual void OnScaleWindowChanged(int /*recordId*/, int /*grams*/) {}
    // The base data (express kinds, destinations) was loaded anew.
    virtual void OnBaseDataChanged() {}

    // The list's columns: title and width in pixels, left-aligned.
    void SetColumns(const std::vector<std::pair<QString, int>>& columns);
    struct Column {
        QString title;
        int width;
        Qt::Alignment alignment;
    };
    void SetAlignedColumns(const std::vector<Column>& columns);

    // The entry form shown to the left of the list in entry mode.
    void SetEntryForm(QWidget* form, int width);
    QWidget* EntryForm() const { return m_entryForm; }

signals:
    // The flags or the list changed: the view updates the commands.
    void FlagsChanged();

protected:
    // The list and the caption follow the page's size (the view's area).
    void resizeEvent(QResizeEvent* event) override;
    void HandlePageMessage(int message, qintptr wParam, qintptr lParam);
    void ApplyLayout();
    // The store's lock for building a list row. A row that may wait takes it;
    // a row being painted only tries, so that a worker holding the store for a
    // moment never holds up the window: the row shows blank and the list is
    // painted again shortly. Check owns_lock() on the result.
    std::unique_lock<std::mutex> LockForRow(std::mutex& store, bool mayWait);

    PageFlags m_flags;
    QWidget* m_entryForm = nullptr;
    int m_entryFormWidth = 0;

private:
    CReportList* m_list;
    QLabel* m_caption;
    QLabel* m_pageLabel;
    QLineEdit* m_pageEdit;
    bool m_repaintPending = false;
};

} // namespace orvik
