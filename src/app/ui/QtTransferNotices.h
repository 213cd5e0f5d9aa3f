#pragma once
// Delivers the transfer job's notices from its worker thread to the windows:
// progress to the view and price results to the page later (queued), each
// record's upload result to the page at once, the worker waiting until the
// page has handled it.

#include <QPointer>

#include "server/TransferJob.h"

namespace orvik {

class COrvikClientView;
class CWorkPage;

class QtTransferNotices : public TransferNotices {
public:
    QtTransferNotices(COrvikClientView* view, CWorkPage* page);

    void ViewNotice(int a, int b) override;
    void PagePost(int record, int result) override;
    void PageSend(int record, int result) override;
    void PriceNotice(int record, int price) override;

private:
    QPointer<COrvikClientView> m_view;
    QPointer<CWorkPage> m_page;
};

} // namespace orvik
