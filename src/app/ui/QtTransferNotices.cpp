#include "app/ui/QtTransferNotices.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/AppConstants.h"
#include "app/ui/ClientView.h"
#include "app/ui/WorkPage.h"

namespace orvik {

QtTransferNotices::QtTransferNotices(COrvikClientView* view, CWorkPage* page, std::function<void(int record)> accepted)
    : m_view(view), m_page(page), m_accepted(std::move(accepted)) {}

// The pointers are read only on the window's thread, where the windows are
// deleted; the application object outlives them both.
void QtTransferNotices::ViewNotice(int a, int b) {
    QMetaObject::invokeMethod(
        qApp,
        [view = m_view, a, b] {
            if (view)
                view->UploadNotice(a, b);
        },
        Qt::QueuedConnection);
}

void QtTransferNotices::ToPage(int message, int record, int result) {
    QMetaObject::invokeMethod(
        qApp,
        [page = m_page, message, record, result] {
            if (page)
                page->SendPageMessage(message, record, result);
        },
        Qt::QueuedConnection);
}

void QtTransferNotices::PagePost(int record, int result) { ToPage(msg::UploadNotice, record, result); }

void QtTransferNotices::PageSend(int record, int result) {
    if (result > 0 && m_accepted)
        m_accepted(record);
    ToPage(msg::UploadNotice, record, result);
}

void QtTransferNotices::PriceNotice(int record, int price) { ToPage(msg::PriceNotice, record, price); }

} // namespace orvik
