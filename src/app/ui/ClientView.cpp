/*
 * Hosts the work pages, makes each one on its first show and carries out the commands that concern
 * a page or the view. A command enters through OnCommand, which either switches the page, handles
 * the upload, or checks the rules against a fresh State() before it calls the visible page. The
 * two downloads run on workers with copied parameters and hand progress and result back through
 * PostToWindow, so the context, the running flags and the signals are touched on the window's
 * thread. An upload goes from StartUploadCommand through UploadNotice until a notice reports the
 * end.
 */
#include "app/ui/ClientView.h"

#include <QPointer>

#include "common/ui/PostToWindow.h"
#include "common/ui/ReportList.h"

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/Startup.h"
#include "app/ui/QtPrompt.h"
#include "app/ui/WorkPage.h"
#include "platform/Prompt.h"
#include "printing/TemplateDownload.h"
#include "printing/ui/TemplateSelectDlg.h"

namespace orvik {

COrvikClientView::COrvikClientView(ClientContext& context, Prompt& prompt, QWidget* parent)
    : QWidget(parent), m_context(context), m_prompt(prompt) {
    // The index is used unchecked here; ShowPage tests the range before it calls the factory.
    m_factory = [](int index, QWidget* parentWidget) {
        return new CWorkPage(index, ToQString(kPages[static_cast<std::size_t>(index)].caption), parentWidget);
    };
    // By default this only reports the login state and asks nobody; SetLoginFirst replaces it with
    // one that can log in.
    m_loginFirst = [this] { return m_context.Login().IsLoggedIn(); };
    // The registrations are declared after the workers whose entries they hold, so they are
    // destroyed before those workers.
    m_templateWork = context.work.Add(m_templateDownload.Entry(u"下载打印模版"));
    m_baseDataWork = context.work.Add(m_baseDataDownload.Entry(u"下载基本数据"));
}

// Every exchange has its time-out, so the workers' waits end.
COrvikClientView::~COrvikClientView() = default;

void COrvikClientView::StartTemplateDownload() {
    if (m_templateDownloadRunning)
        return; // one download at a time; the command is ignored meanwhile
    // Cleared again only by the closing post below, on the window's thread, so the flag needs no
    // lock.
    m_templateDownloadRunning = true;
    emit StatusText(QStringLiteral("正在下载打印模版 0/0"));
    // The init-captures copy server, site and folder now, so the worker never reads the context
    // while the window changes it. The QPointer turns null when the view is destroyed.
    m_templateDownload.Start([self = QPointer<COrvikClientView>(this), server = m_context.server,
                              site = m_context.Login().siteId, folder = m_context.ProgramFolder()](CWorker::StopToken) {
        TemplateDownloadResult result = DownloadTemplates(server, site, folder, [&self](int done, int total) {
            PostToWindow(self, [done, total](COrvikClientView& view) {
                emit view.StatusText(QStringLiteral("正在下载打印模版 %1/%2").arg(done).arg(total));
            });
        });
        // The message comes last: the flag, the address and the status line are already settled
        // while the operator reads it.
        PostToWindow(self, [result](COrvikClientView& view) {
            view.m_templateDownloadRunning = false;
            // A redirect is stored here, on the thread that owns the address.
            if (result.redirected)
                view.m_context.server = result.server;
            emit view.StatusText(QString());
            emit view.CommandsChanged();
            view.m_prompt.Message(result.message);
        });
    });
}

void COrvikClientView::StartBaseDataDownload() {
    if (m_baseDataDownloadRunning)
        return; // one download at a time; the command is ignored meanwhile
    m_baseDataDownloadRunning = true;
    emit StatusText(ToQString(kDownloadStatusText));
    emit CommandsChanged();
    // The download writes the file on the worker; the base data in memory is
    // replaced on the window's thread, between two of the operator's steps.
    m_baseDataDownload.Start([self = QPointer<COrvikClientView>(this), server = m_context.server,
                              site = m_context.Login().siteId, folder = m_context.ProgramFolder(),
                              mask = m_context.link.baseDataMask](CWorker::StopToken) {
        // The worker returns just a redirect host, and an empty one means the address stays as it
        // is.
        std::string redirect = DownloadBaseDataFile(server, site, folder, mask);
        PostToWindow(self, [redirect](COrvikClientView& view) {
            view.m_baseDataDownloadRunning = false;
            if (!redirect.empty())
                view.m_context.server.redirectHost = redirect;
            // A failed download left the old file in place: it is loaded again all the same.
            view.m_context.LoadBaseData();
            emit view.StatusText(QString());
            // The pages are told after LoadBaseData, since they would otherwise refresh from the
            // data being replaced.
            view.BaseDataChanged();
            view.m_prompt.Message(kBaseDataUpdatedText);
            emit view.CommandsChanged();
        });
    });
}

// Null means either an index out of range or a page that was not shown yet; callers must check for
// it.
CWorkPage* COrvikClientView::Page(int index) const {
    return index >= 0 && index < kPageCount ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

QRect COrvikClientView::PageArea() const {
    // Before the view has its size (a page made before the window shows) the
    // page takes the screen's less the frame's bars, until the first resize.
    if (width() > 0 && height() > 0)
        return rect();
    // Without a known screen size 1024 by 768 is assumed, which gives a page of 1019 by 688.
    int w = m_context.screenWidth > 0 ? m_context.screenWidth : 1024;
    int h = m_context.screenHeight > 0 ? m_context.screenHeight : 768;
    return QRect(0, 0, w - 5, h - 80);
}

void COrvikClientView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, because ShowPage sets the geometry only when it makes a page.
    for (CWorkPage* page : m_pages)
        if (page != nullptr)
            page->setGeometry(PageArea());
}

void COrvikClientView::BaseDataChanged() {
    for (CWorkPage* page : m_pages)
        if (page != nullptr)
            page->OnBaseDataChanged();
}

// An index out of range or the page already visible changes nothing and emits no signal.
void COrvikClientView::ShowPage(int index) {
    if (index < 0 || index >= kPageCount || index == m_visibleIndex)
        return;
    // A reference into the array, so the page made below is stored for the next show.
    CWorkPage*& page = m_pages[static_cast<std::size_t>(index)];
    if (page == nullptr) {
        // The page gets its index, size, signal and list services before InitPage runs. The office
        // pointer is handed over at this moment, so SetOffice has to come before a page's first
        // show.
        page = m_factory(index, this);
        page->Flags().pageIndex = index;
        page->setGeometry(PageArea());
        connect(page, &CWorkPage::FlagsChanged, this, &COrvikClientView::CommandsChanged);
        page->List()->SetExportServices(m_office, &m_prompt, [this](const QString& text) { emit StatusText(text); });
        page->InitPage();
    }
    // The new page is shown before the old one is hidden, so there is no moment without a page.
    page->show();
    if (m_visible != nullptr)
        m_visible->hide();
    // Both members are updated before the signals, because the slots read them through State().
    m_visible = page;
    m_visibleIndex = index;
    emit PageShown(index);
    emit CommandsChanged();
}

ViewState COrvikClientView::State() const {
    ViewState v;
    v.visiblePage = m_visibleIndex;
    // Points into the visible page's own flags, not at a copy: use the state at once and do not
    // keep it.
    v.page = m_visible != nullptr ? &m_visible->Flags() : nullptr;
    v.listRows = m_visible != nullptr ? m_visible->List()->RowCount() : 0;
    v.uploadRunning = m_upload.Running();
    const LoginState& login = m_context.Login();
    // The rules need both a work period and a client number above zero; this is tested here, not
    // through IsLoggedIn().
    v.loggedIn = login.workPeriod > 0 && login.clientNumber > 0;
    v.priceQuoteOpen = m_priceQuoteOpen;
    return v;
}

CommandState COrvikClientView::StateOf(int command) const { return EvaluateCommand(command, State()); }

// Returning true means the command was the view's, even if it was disabled or the login was
// refused. The frame looks for its own handling only on false.
bool COrvikClientView::OnCommand(int command) {
    int pageIndex = PageOfCommand(command);
    if (pageIndex >= 0) {
        ShowPage(pageIndex);
        return true;
    }
    // While an upload runs, the frame's upload button sends one of these numbers, whichever image
    // is showing; each asks to stop.
    for (int busy : cmd::kBusy) {
        if (command == busy) {
            ConfirmStopUpload();
            return true;
        }
    }
    // Handled ahead of the rule check below, as StartUploadCommand tests its own conditions.
    if (command == cmd::Upload) {
        StartUploadCommand();
        return true;
    }
    CWorkPage* page = m_visible;
    // A command the visible page does not offer does nothing.
    if (!StateOf(command).enabled)
        return true;
    // Runs the action if a page is visible and then has the command states evaluated again, since
    // the action may have changed the flags or the rows.
    auto onPage = [&](auto&& action) {
        if (page != nullptr)
            action(*page);
        emit CommandsChanged();
        return true;
    };
    // A missing login function counts as not logged in.
    auto loginFirst = [&] { return m_loginFirst && m_loginFirst(); };
    switch (command) {
    case cmd::Save: return onPage([](CWorkPage& p) { p.Save(); });
    case cmd::Delete: return onPage([](CWorkPage& p) { p.Delete(); });
    case cmd::Refresh: return onPage([](CWorkPage& p) { p.Refresh(); });
    case cmd::Copy: return onPage([](CWorkPage& p) { p.Copy(); });
    case cmd::Paste: return onPage([](CWorkPage& p) { p.Paste(); });
    case cmd::Import: return onPage([](CWorkPage& p) { p.Import(); });
    case cmd::Export: return onPage([](CWorkPage& p) { p.Export(); });
    case cmd::SelectAll: return onPage([](CWorkPage& p) { p.ToggleSelectAll(); });
    case cmd::New:
        return onPage([](CWorkPage& p) {
            // List-only mode is left first, so that the new record is made with the mode already
            // off.
            p.SetListOnly(false);
            p.New();
        });
    case cmd::PrintLabels:
    case cmd::PrintWaybills:
    case cmd::PrintProforma:
    case cmd::ProformaToFile:
        // The print fills read the records from the files: everything written first.
        m_context.FlushRecordFiles();
        return onPage([command](CWorkPage& p) {
            if (command == cmd::PrintLabels)
                p.PrintLabels();
            else if (command == cmd::PrintWaybills)
                p.PrintWaybills();
            else
                p.PrintProforma(command == cmd::ProformaToFile);
        });
    case cmd::Query:
        if (!loginFirst())
            return true;
        return onPage([](CWorkPage& p) { p.Query(); });
    case cmd::PriceSelected:
        if (!loginFirst())
            return true;
        return onPage([](CWorkPage& p) { p.PriceSelected(); });
    case cmd::TidyWaybills:
        if (!loginFirst())
            return true;
        return onPage([](CWorkPage& p) { p.TidyWaybillNumbers(); });
    case cmd::DownloadBaseData:
        StartBaseDataDownload();
        return true;
    case cmd::DownloadTemplates:
        StartTemplateDownload();
        return true;
    case cmd::LabelTemplate:
        ChooseTemplate(this, m_context.templates, TemplateKind::Label, m_prompt);
        return true;
    case cmd::WaybillTemplate:
        ChooseTemplate(this, m_context.templates, TemplateKind::Waybill, m_prompt);
        return true;
    case cmd::InvoiceTemplate:
        ChooseTemplate(this, m_context.templates, TemplateKind::Invoice, m_prompt);
        return true;
    case cmd::Print:
    case cmd::PrintDirect:
    case cmd::PrintPreview: return onPage([](CWorkPage& p) { p.PrintReport(); });
    // Commands such as Exit or About fall through to CMainFrame::Dispatch.
    default: return false;
    }
}

// Checks the page and a running upload first, so the operator is not asked to log in for a command
// that cannot go ahead.
void COrvikClientView::StartUploadCommand() {
    if (m_visible == nullptr || !m_visible->Flags().uploadSource || m_upload.Running())
        return;
    if (!(m_loginFirst && m_loginFirst()))
        return;
    std::vector<int> ids;
    int count = m_visible->CollectSelected(ids);
    // Begin comes before the job starts, because UploadNotice drops notices while no upload is
    // running. With nothing selected it is not reached.
    if (count <= 0 || !m_upload.Begin(count)) {
        m_prompt.Message(u"没有选择需要上传的数据！");
        return;
    }
    // If there is no job function or it returns false, End takes back the Begin above and the busy
    // state is never announced.
    if (m_startUpload && m_startUpload(m_visibleIndex, ids))
        emit BusyChanged(true);
    else
        m_upload.End();
    emit CommandsChanged();
}

void COrvikClientView::UploadNotice(int a, int b) {
    // A notice that arrives with no upload running is dropped.
    if (!m_upload.Running())
        return;
    UploadProgress::Notice notice = m_upload.OnNotice(a, b);
    if (!notice.ended) {
        emit StatusText(ToQString(notice.text));
    } else {
        // The final counts go out as a result, which the frame holds for a limited time, unlike
        // the progress texts above.
        emit StatusResult(ToQString(notice.text));
        emit BusyChanged(false);
        emit CommandsChanged();
    }
}

void COrvikClientView::ConfirmStopUpload() {
    if (!m_upload.Running())
        return;
    // This only requests the stop. The upload counts as running until its last notice passes
    // through UploadNotice.
    if (m_prompt.AskYesNo(u"正在上传数据！\r\n━━━━━━━━━━━━\r\n现在终止上传吗？请确认！", u"终止上传确认提示") &&
        m_stopUpload)
        m_stopUpload();
}

} // namespace orvik
