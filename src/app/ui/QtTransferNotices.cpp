#include "app/ui/QtTransferNotices.h"

#include <QMetaObject>

#include "app/AppConstants.h"
#include "app/ui/ClientView.h"
#include "app/ui/WorkPage.h"

namespace orvik {

QtTransferNotices::QtTransferNotices(COrvikClientView* view, CWorkPage* page) : m_view(view), m_page(page) {}

void QtTransferNotices::ViewNotice(int a, int b) {
    if (COrvikClientView* view = m_view.data())
        QMetaObject::invokeMethod(view, [view, a, b] { view->UploadNotice(a, b); }, Qt::QueuedConnection);
}

void QtTransferNotices::PagePost(int record, int result) {
    if (CWorkPage* page = m_page.data())
        page->PostPageMessage(msg::UploadNotice, record, result);
}

void QtTransferNotices::PageSend(int record, int result) {
    if (CWorkPage* page = m_page.data())
        page->SendPageMessage(msg::UploadNotice, record, result);
}

void QtTransferNotices::PriceNotice(int record, int price) {
    if (CWorkPage* page = m_page.data())
        page->PostPageMessage(msg::PriceNotice, record, price);
}

} // namespace orvik
