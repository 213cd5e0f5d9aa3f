#pragma once
// The record report beside the query list: rich text shown by Qt's own text
// browser, which runs no script and, here, loads nothing: every picture,
// style sheet or page a report might name is refused. Of the links in a
// report only the two the report itself writes act (the record's tracking
// page and its picture); a click on either is handed to the page.

#include <QTextBrowser>

#include <functional>

namespace orvik {

class CReportView : public QTextBrowser {
    Q_OBJECT
public:
    explicit CReportView(QWidget* parent = nullptr);

    // Replaces the shown report.
    void ShowReport(const QString& html);
    // The links that act: the tracking address of the shown report, and the picture link.
    void SetLinks(const QString& trackingUrl, bool picture);

signals:
    void TrackingClicked(const QUrl& url);
    void PictureClicked();

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void LinkClicked(const QUrl& url);
    QString m_tracking;
    bool m_picture = false;
};

} // namespace orvik
