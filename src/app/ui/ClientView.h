#pragma once
// The main window's only view: hosts the six work pages, one visible at a
// time, routes page commands to the visible page, and runs the upload's
// start, progress and stop.

#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "app/ViewRules.h"
#include "common/Worker.h"

namespace orvik {

class OfficeService;

class CWorkPage;
class CMainFrame;
class ClientContext;
class Prompt;

class COrvikClientView : public QWidget {
    Q_OBJECT
public:
    COrvikClientView(ClientContext& context, Prompt& prompt, QWidget* parent = nullptr);
    ~COrvikClientView() override;

    // Pages are made by the factory on first show (pages without their own
    // class yet are plain work pages with their caption).
    using PageFactory = std::function<CWorkPage*(int index, QWidget* parent)>;
    void SetPageFactory(PageFactory factory) { m_factory = std::move(factory); }
    void SetFrame(CMainFrame* frame) { m_frame = frame; }

    void ShowPage(int index);
    int VisiblePageIndex() const { return m_visibleIndex; }
    CWorkPage* VisiblePage() const { return m_visible; }
    CWorkPage* Page(int index) const;
    // Tells every page made so far that the base data was loaded anew.
    void BaseDataChanged();

    // State the command rules read, and the rule for one command.
    ViewState State() const;
    CommandState StateOf(int command) const;
    // Carries out a menu or toolbar command that concerns the view or a page;
    // false when the command is not the view's.
    bool OnCommand(int command);

    // "Login first": true when logged in, or after a successful login.
    void SetLoginFirst(std::function<bool()> loginFirst) { m_loginFirst = std::move(loginFirst); }
    // Starts the upload job for the page's selected ids (the job sends its
    // notices to UploadNotice); a job that could not start returns false.
    using StartUpload = std::function<bool(int pageIndex, std::vector<int> ids)>;
    // The office that the pages' list exports write spreadsheets with.
    void SetOffice(OfficeService* office) { m_office = office; }
    void SetUploadJob(StartUpload start, std::function<void()> requestStop) {
        m_startUpload = std::move(start);
        m_stopUpload = std::move(requestStop);
    }
    bool UploadRunning() const { return m_upload.Running(); }
    bool PriceQuoteOpen() const { return m_priceQuoteOpen; }
    bool TemplateDownloadRunning() const { return m_templateDownloadRunning; }
    bool BaseDataDownloadRunning() const { return m_baseDataDownloadRunning; }
    QRect PageArea() const;

protected:
    // Every page fills the view: the frame's client area between the bars.
    void resizeEvent(QResizeEvent* event) override;

public slots:
    // Progress of the running upload: a successes and b failures so far, or the
    // end (a < 0 network failure, b < 0 stopped).
    void UploadNotice(int a, int b);

signals:
    void CommandsChanged();
    void StatusText(const QString& text);
    // The result of an operation that ended (the upload's counts).
    void StatusResult(const QString& text);
    void PageShown(int index);
    void BusyChanged(bool busy);

private:
    void StartUploadCommand();
    void ConfirmStopUpload();
    void StartTemplateDownload();
    void StartBaseDataDownload();

    ClientContext& m_context;
    Prompt& m_prompt;
    OfficeService* m_office = nullptr;
    PageFactory m_factory;
    std::array<CWorkPage*, 6> m_pages{};
    CWorkPage* m_visible = nullptr;
    int m_visibleIndex = -1;
    CMainFrame* m_frame = nullptr;
    bool m_priceQuoteOpen = false;
    UploadProgress m_upload;
    std::function<bool()> m_loginFirst;
    StartUpload m_startUpload;
    std::function<void()> m_stopUpload;
    // The downloads' workers: each posts its progress and its end to the
    // window's thread; the view waits for them when it goes.
    CWorker m_templateDownload;
    bool m_templateDownloadRunning = false;
    CWorker m_baseDataDownload;
    bool m_baseDataDownloadRunning = false;
    CWorkBoard::Registration m_templateWork;
    CWorkBoard::Registration m_baseDataWork;
};

} // namespace orvik
