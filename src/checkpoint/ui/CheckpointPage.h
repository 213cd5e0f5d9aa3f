#pragma once
// Work page 2: the checkpoint scans kept locally until an upload accepts
// them, with the scan form at the left. Rows are built from the file when
// shown; a refused upload marks its row red with the reason in "下一站".

#include <memory>
#include <unordered_map>
#include <vector>

#include "app/ui/WorkPage.h"
#include "checkpoint/CheckpointStore.h"
#include "common/ui/ReportList.h"
#include "server/TransferJob.h"

namespace orvik {

class ClientContext;
class Clock;
class Prompt;
class CCheckpointScanForm;

class CCheckpointPage : public CWorkPage {
    Q_OBJECT
public:
    CCheckpointPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent = nullptr);
    ~CCheckpointPage() override;

    CCheckpointScanForm* Form() const { return m_form; }
    CheckpointStore& Store() { return *m_store; }
    // The builder the upload job (kind 2) calls for each scan of this page.
    CTransferJob::Builder UploadBuilder();
    // Journals a scan the server accepted; callable on any thread, after the page went too.
    std::function<void(int id)> UploadAccepted();
    // Row of a scan, or -1.
    int RowOf(int id) const;

    void InitPage() override;
    void Refresh() override;
    int CollectSelected(std::vector<int>& ids) override;
    void ToggleSelectAll() override;
    void Delete() override;
    void Save() override;
    void New() override;
    void OpenItem(int row) override;
    void OnUploadNotice(int recordId, int answer) override;
    void OnRecordChanged(bool saved, const void* record) override;

private:
    void Fill();
    void UpdateCaption();
    bool BuildRow(int id, ReportListModel::Row& row, bool mayWait);
    void ScanSaved(const CheckpointRecord& record);
    void ScanDeleted(int id);

    ClientContext& m_context;
    Prompt& m_prompt;
    // Shared with the upload builder, whose thread may outlive the page at exit.
    std::shared_ptr<CheckpointStore> m_store;
    CCheckpointScanForm* m_form;
    // Upload refusals by scan, shown in the rows until the next refill.
    std::unordered_map<int, QString> m_refused;
};

} // namespace orvik
