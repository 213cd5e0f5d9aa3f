/*
 * Turns each notice of a transfer job into a call posted to the view or the page. Record results
 * and prices share ToPage and differ only in the message number.
 */
#include "app/ui/QtTransferNotices.h"

#include "app/AppConstants.h"
#include "app/ui/ClientView.h"
#include "app/ui/WorkPage.h"
#include "common/ui/PostToWindow.h"

namespace orvik {

QtTransferNotices::QtTransferNotices(COrvikClientView* view, CWorkPage* page, std::function<void(int record)> accepted)
    : m_view(view), m_page(page), m_accepted(std::move(accepted)) {}

void QtTransferNotices::ViewNotice(int a, int b) {
    PostToWindow(m_view, [a, b](COrvikClientView& view) { view.UploadNotice(a, b); });
}

void QtTransferNotices::ToPage(int message, int record, int result) {
    PostToWindow(m_page, [message, record, result](CWorkPage& page) { page.SendPageMessage(message, record, result); });
}

void QtTransferNotices::PagePost(int record, int result) { ToPage(msg::UploadNotice, record, result); }

// Unlike PagePost, this runs the accepted callback for a positive result, on the calling thread
// and before the page is told.
void QtTransferNotices::PageSend(int record, int result) {
    if (result > 0 && m_accepted)
        m_accepted(record);
    ToPage(msg::UploadNotice, record, result);
}

// The price travels in the result argument.
void QtTransferNotices::PriceNotice(int record, int price) { ToPage(msg::PriceNotice, record, price); }

} // namespace orvik
