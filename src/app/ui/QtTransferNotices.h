#pragma once
// Delivers the transfer job's notices from its worker thread to the windows,
// always queued: progress to the view, each record's result and the end to
// the page. The page is looked for on the window's thread when a notice
// arrives; a record the server accepted is handed to `accepted` on the
// worker first, so that it reaches its journal whatever page shows it (or
// none does: the window may be closing).

#include <QPointer>

#include <functional>

#include "server/TransferJob.h"

namespace orvik {

class COrvikClientView;
class CWorkPage;

class QtTransferNotices : public TransferNotices {
public:
    QtTransferNotices(COrvikClientView* view, CWorkPage* page, std::function<void(int record)> accepted = {});

    void ViewNotice(int a, int b) override;
    void PagePost(int record, int result) override;
    void PageSend(int record, int result) override;
    void PriceNotice(int record, int price) override;

private:
    void ToPage(int message, int record, int result);

    QPointer<COrvikClientView> m_view;
    QPointer<CWorkPage> m_page;
    std::function<void(int record)> m_accepted;
};

} // namespace orvik
