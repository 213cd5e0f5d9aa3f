#include "queries/ui/ReportView.h"

#include <QContextMenuEvent>

#include "queries/RecordReport.h"

namespace orvik {

CReportView::CReportView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CReportView::LinkClicked);
}

void CReportView::ShowReport(const QString& html) {
    // The document is set whole: no history, no navigation of our own.
    setHtml(html);
}

void CReportView::SetLinks(const QString& trackingUrl, bool picture) {
    m_tracking = trackingUrl;
    m_picture = picture;
}

QVariant CReportView::loadResource(int /*type*/, const QUrl& /*name*/) {
    return {};
}

void CReportView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

void CReportView::LinkClicked(const QUrl& url) {
    // Both sides parsed alike, so an address compares equal however it was encoded.
    if (m_picture && url == QUrl(QString::fromUtf16(kPictureLinkHref.data(), kPictureLinkHref.size())))
        emit PictureClicked();
    else if (!m_tracking.isEmpty() && url == QUrl(m_tracking))
        emit TrackingClicked(url);
}

} // namespace orvik
