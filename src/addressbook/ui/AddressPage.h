#pragma once
// Work page 3: the address book. The list of every entry in file order, with
// the entry form (dialog 130) at its left; the title workbook "名录格式.xls";
// and the import of a workbook, which runs on a thread of its own with its
// progress shown and a stop, adding the written entries to the list as they
// come.

#include <QPointer>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "addressbook/AddressBook.h"
#include "addressbook/AddressOffice.h"
#include "app/ui/WorkPage.h"
#include "common/Worker.h"
#include "common/ui/ReportList.h"

class QProgressDialog;
class QTimer;

namespace orvik {

class ClientContext;
class CAddressForm;
class CPostedPrompt;
class Prompt;

class CAddressPage : public CWorkPage {
    Q_OBJECT
public:
    CAddressPage(ClientContext& context, Prompt& prompt, QWidget* parent = nullptr);
    ~CAddressPage() override;

    CAddressForm* Form() const { return m_form; }
    // The workbook to import; empty when the operator gave up (the default is the open dialog).
    using ImportChooser = std::function<std::optional<std::filesystem::path>()>;
    void SetImportChooser(ImportChooser chooser) { m_chooser = std::move(chooser); }
    // Where "导出Excel表头" writes; empty (the default): the desktop folder when it exists.
    void SetDesktopFolder(std::filesystem::path folder) { m_desktop = std::move(folder); }
    std::filesystem::path HeaderFile() const;
    bool ImportRunning() const { return m_importing; }
    bool HeaderExportRunning() const { return m_headerRunning; }
    // Ends a running import at the next row and waits for it.
    void StopImport();

    void InitPage() override;
    void New() override;
    void Save() override;
    void Delete() override;
    void Copy() override;
    void Paste() override;
    void OpenItem(int row) override;
    void Import() override;
    void Refresh() override { Fill(); }
    int CollectSelected(std::vector<int>& ids) override;
    void OnRecordChanged(bool saved, const void* record) override;
    void OnMessage1129(qintptr, qintptr) override { SetListOnly(true); }
    void ExportHeader();

signals:
    // An import ended and its report was shown.
    void ImportEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fill();
    void UpdateCaption();
    bool BuildRow(int id, ReportListModel::Row& row, bool mayWait);
    void EntrySaved(const AddressRecord& record);
    void EntryDeleted(int id);
    void SetCanDelete(bool on);
    void TakeImportedRows();
    void ImportFinished(const WorkbookImport& run);
    void HeaderExported(const std::filesystem::path& file, const std::optional<std::u16string>& error);

    ClientContext& m_context;
    Prompt& m_prompt;
    AddressStore m_store;
    CAddressForm* m_form;
    ImportChooser m_chooser;
    std::filesystem::path m_desktop;

    // The import's worker and what it hands over.
    CWorker m_importWorker;
    bool m_importing = false; // from the start until its report
    std::mutex m_importedLock;
    std::vector<int> m_imported; // ids written and not yet in the list
    int m_importRow = 0;
    int m_importLastRow = 0;
    QTimer* m_importTimer = nullptr;
    QPointer<QProgressDialog> m_progress;
    std::unique_ptr<CPostedPrompt> m_workerPrompt;
    // The title workbook is written off the window's thread: the office may
    // have to start (or start again) first.
    CWorker m_headerWorker;
    bool m_headerRunning = false;
    CWorkBoard::Registration m_importWork;
    CWorkBoard::Registration m_headerWork;
};

} // namespace orvik
