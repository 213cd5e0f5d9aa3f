/*
 * Builds the main window around the client view: menus, toolbar and status bar come from static
 * command tables, with one QAction per command kept in m_actions. Clicks and shortcuts go through
 * Dispatch, which offers the command to the view first and then to the frame's own cases or the
 * registered handlers. UpdateCommands evaluates the rules and sets the actions, and the toolbar
 * buttons follow their actions. A one-second timer drives the clock, the busy image and that
 * update. Closing passes through closeEvent, which may first have to wait for running work to
 * stop.
 */
#include "app/ui/MainFrame.h"

#include <QAction>

#include <chrono>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "app/ui/ClientView.h"
#include "app/ui/QtPrompt.h"
#include "app/ui/WorkPage.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "server/ui/LoginDlg.h"

namespace orvik {

namespace {

// Menu texts, and the short label each toolbar button shows.
struct CommandText {
    int command;
    // Text, then optionally a tab and the shortcut keys separated by spaces; null for a command
    // that stands in no menu.
    const char* menu;
    const char* label;
};

// Every command in kMenus needs an entry with a menu text, and every plain toolbar button needs
// one with a label: the builders use the result of TextOf without a null check. The strings are
// read as UTF-8.
const CommandText kCommandTexts[] = {
    {cmd::Login, "登入服务器(&L)\tCtrl+L", "登入"},
    {cmd::Save, "保存(&S)\tCtrl+S F2", "保存"},
    {cmd::Delete, "删除(&X)", "删除"},
    {cmd::DownloadBaseData, "下载更新基本数据(&D)", "下载"},
    {cmd::DownloadTemplates, "下载更新打印模版", "模版"},
    {cmd::SettlementSummary, "查询业务结算情况", "结算"},
    {cmd::PriceSelected, "给所选预录记录计价", "计价"},
    {cmd::TidyWaybills, "整理预录记录的运单号", "整理"},
    {cmd::Exit, "退出(&X)", "退出"},
    {cmd::LabelTemplate, "选择标签模版", "标签"},
    {cmd::WaybillTemplate, "选择面单模版", "面单"},
    {cmd::InvoiceTemplate, "选择形式发票模版", "发票"},
    {cmd::ScaleSettings, "设置本机电子秤参数", "电子秤"},
    {cmd::ProgramSettings, "设置本程序运行数据", "设置"},
    {cmd::PrinterSettings, "设置打印机", "打印机"},
    {cmd::PromptPhrases, "设置常用提示输入", "提示"},
    {cmd::PagePreEntry, "预录-本地业务预录管理", "预录"},
    {cmd::PageUploadedQuery, "预查-查询已上传的预录单信息", "预查"},
    {cmd::PageRecordQuery, "核单-已入系统快件记录核查", "核单"},
    {cmd::PageSettlement, "结算-快件结算记录查询", "结算"},
    {cmd::PageCheckpoint, "检查-检查点运转信息扫描", "检查"},
    {cmd::PageAddressBook, "名录-收/发件人资料管理", "名录"},
    {cmd::PrintLabels, "打印标签(&L)", "标签"},
    {cmd::PrintWaybills, "打印面单(&T)", "面单"},
    {cmd::PrintProforma, "打印形式发票(&P)", "发票"},
    {cmd::ProformaToFile, "输出形式发票到文件(&F)", "发票"},
    {cmd::Query, "信息查询(&F)\tF4", "查询"},
    {cmd::PriceQuote, "报价查询(&P)", "报价"},
    {cmd::Refresh, "刷新列表数据", "刷新"},
    {cmd::Copy, "整体拷贝", "拷贝"},
    {cmd::Paste, "整体粘贴", "粘贴"},
    {cmd::Import, "打开Excel文件导入", "导入"},
    {cmd::Export, "报表文件导出", "导出"},
    {cmd::SelectAll, "将列表记录全部选中", "全选"},
    {cmd::Upload, "上传数据(&U)\tCtrl+U F3", "上传"},
    {cmd::ViewToolbar, "工具栏(&T)", "工具栏"},
    {cmd::ViewStatusBar, "状态栏(&S)", "状态栏"},
    {cmd::About, "关于澜川速运客户端(&A)...", "关于"},
    {cmd::CompanyWebsite, "打开公司网站", "网站"},
    {cmd::New, nullptr, "新建"},
};

// Top-level menus and their items (0 = separator).
struct MenuGroup {
    const char* title;
    std::vector<int> items;
};

// List a command only once: MakeAction keeps one action per number, so a second would push the
// first out of m_actions and its state would no longer be updated.
const MenuGroup kMenus[] = {
    {"系统(&F)",
     {cmd::Login, 0, cmd::Save, cmd::Delete, 0, cmd::DownloadBaseData, cmd::DownloadTemplates, 0,
      cmd::SettlementSummary, cmd::PriceSelected, cmd::TidyWaybills, 0, cmd::Exit}},
    {"模版(&M)", {cmd::LabelTemplate, cmd::WaybillTemplate, cmd::InvoiceTemplate}},
    {"设置(&O)", {cmd::ScaleSettings, cmd::ProgramSettings, cmd::PrinterSettings, cmd::PromptPhrases}},
    {"业务(&B)",
     {cmd::PagePreEntry, cmd::PageUploadedQuery, cmd::PageRecordQuery, cmd::PageSettlement, cmd::PageCheckpoint, 0,
      cmd::PageAddressBook}},
    {"打印(&P)", {cmd::PrintLabels, cmd::PrintWaybills, cmd::PrintProforma, cmd::ProformaToFile}},
    {"操作(&E)",
     {cmd::Query, cmd::PriceQuote, cmd::Refresh, 0, cmd::Copy, cmd::Paste, 0, cmd::Import, cmd::Export, 0,
      cmd::SelectAll, cmd::Upload}},
    {"查看(&V)", {cmd::ViewToolbar, cmd::ViewStatusBar}},
    {"帮助(&H)", {cmd::About, cmd::CompanyWebsite}},
};

// Zero is a separator here too. Each command needs an action from BuildMenu, which the button
// copies and follows.
const int kToolbarOrder[] = {cmd::CompanyWebsite, 0, cmd::New, cmd::Query, cmd::Refresh, 0, cmd::Save, cmd::Delete, 0,
                             cmd::Copy, cmd::Paste, 0, cmd::PagePreEntry, cmd::PageUploadedQuery, cmd::PageRecordQuery,
                             cmd::PageSettlement, cmd::PageCheckpoint, 0, cmd::PageAddressBook, cmd::PriceQuote, 0,
                             cmd::Import, cmd::Export, cmd::PrintLabels, cmd::PrintWaybills, cmd::PrintProforma, 0,
                             cmd::SelectAll, cmd::Upload, cmd::Busy0, cmd::Busy1, cmd::Busy2, cmd::Busy3, cmd::Busy4,
                             cmd::Busy5};

// Null for a command without a text, such as the busy commands.
const CommandText* TextOf(int command) {
    for (const CommandText& t : kCommandTexts)
        if (t.command == command)
            return &t;
    return nullptr;
}

// The busy images: a ring with one bright segment that turns frame by frame.
QIcon BusyIcon(int frame) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Segment 0
    // starts at 90 degrees, the top, and segment 1 at 30; each runs 50 degrees clockwise out of
    // its 60, so a higher frame moves the bright one clockwise.
    for (int i = 0; i < 6; ++i) {
        p.setPen(QPen(i == frame ? QColor(0, 128, 128) : QColor(200, 200, 200), 3));
        p.drawArc(QRect(3, 3, 18, 18), (90 - i * 60) * 16, -50 * 16);
    }
    return QIcon(pixmap);
}

} // namespace

// Empty both for an unknown command and for one with a null menu text, such as New.
QString MenuText(int command) {
    const CommandText* text = TextOf(command);
    return text != nullptr && text->menu != nullptr ? QString::fromUtf8(text->menu) : QString();
}

QList<QKeySequence> MenuKeys(const QString& menuText) {
    QList<QKeySequence> keys;
    if (!menuText.contains(QLatin1Char('\t')))
        return keys;
    // Takes what follows the tab and splits it at the spaces: "Ctrl+U F3" after the tab gives two
    // sequences, Ctrl+U and F3.
    for (const QString& key : menuText.section(QLatin1Char('\t'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        keys.append(QKeySequence(key));
    return keys;
}

CMainFrame::CMainFrame(ClientContext& context, Prompt& prompt, const Clock& clock)
    : m_context(context), m_prompt(prompt), m_clock(clock) {
    setObjectName(QStringLiteral("128"));
    // The view has to exist before the bars are built, because setting up the upload button
    // already reads its State().
    m_view = new COrvikClientView(context, prompt, this);
    m_view->SetFrame(this);
    setCentralWidget(m_view);
    // The menu comes before the toolbar, since the toolbar looks up the actions made here.
    BuildMenu();
    BuildToolBar();
    BuildStatusBar();
    connect(m_view, &COrvikClientView::CommandsChanged, this, &CMainFrame::UpdateCommands);
    connect(m_view, &COrvikClientView::StatusText, this, &CMainFrame::SetStatusText);
    connect(m_view, &COrvikClientView::StatusResult, this, &CMainFrame::ShowResultText);
    // Another page: a result of the last one is no longer news.
    connect(m_view, &COrvikClientView::PageShown, this, [this] {
        // The timer is active only while a result is being held, so progress texts and the idle
        // text survive a change of page.
        if (m_resultTimer->isActive())
            SetStatusText(QString());
    });
    connect(m_view, &COrvikClientView::BusyChanged, this, &CMainFrame::SetBusy);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CMainFrame::Tick);
    m_timer->start();
    RefreshTitle();
    // Run once by hand, so the clock and the command states are right before the first second has
    // passed.
    Tick();
}

CMainFrame::~CMainFrame() = default;

// The action belongs to the frame and is entered in m_actions, where UpdateCommands and Action
// find it. The number is bound into the connection, so a trigger reaches Dispatch with it.
QAction* CMainFrame::MakeAction(int command, const QString& text) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(command));
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { Dispatch(command); });
    m_actions[command] = action;
    return action;
}

QAction* CMainFrame::Action(int command) const {
    auto it = m_actions.find(command);
    return it != m_actions.end() ? it->second : nullptr;
}

void CMainFrame::BuildMenu() {
    menuBar()->setObjectName(QStringLiteral("menu128"));
    for (const MenuGroup& group : kMenus) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(group.title));
        // Evaluated again just before a menu opens, so its items do not show a state up to a
        // second old.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
        for (int command : group.items) {
            if (command == 0) {
                menu->addSeparator();
                continue;
            }
            const CommandText* text = TextOf(command);
            // The text pointer is used unchecked, relying on the table having an entry for each
            // menu item.
            QString full = QString::fromUtf8(text->menu);
            // Every key the hint after the tab names is bound ("Ctrl+S F2": both).
            QAction* action = MakeAction(command, full.section(QLatin1Char('\t'), 0, 0));
            if (full.contains(QLatin1Char('\t')))
                action->setShortcuts(MenuKeys(full));
            // These items show a state: the visible page, the open price quote, or a bar that is
            // shown.
            bool checkable = PageOfCommand(command) >= 0 || command == cmd::PriceQuote ||
                             command == cmd::ViewToolbar || command == cmd::ViewStatusBar;
            action->setCheckable(checkable);
            menu->addAction(action);
        }
    }
    // Toolbar-only commands.
    MakeAction(cmd::New, QStringLiteral("新建"));
    for (int busy : cmd::kBusy)
        MakeAction(busy, QStringLiteral("在传"));
}

void CMainFrame::BuildToolBar() {
    m_toolBar = addToolBar(QStringLiteral("工具栏"));
    m_toolBar->setObjectName(QStringLiteral("toolbar128"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->setMovable(true);
    for (int command : kToolbarOrder) {
        if (command == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        // Set for each command in the order list, because BuildMenu has made the actions already.
        QAction* action = Action(command);
        if (command == cmd::Upload) {
            // One button that shows the upload command or, while busy, the turning busy images.
            m_uploadButton = new QToolButton(m_toolBar);
            m_uploadButton->setObjectName(QStringLiteral("uploadButton"));
            m_uploadButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            m_toolBar->addWidget(m_uploadButton);
            // The command is read at the click, not bound here: it is Upload when idle and a busy
            // number during an upload.
            connect(m_uploadButton, &QToolButton::clicked, this, [this] { Dispatch(m_uploadButtonCommand); });
            // While busy the button ignores the upload action's state, as it must stay clickable
            // to stop the upload.
            connect(action, &QAction::changed, m_uploadButton, [this, action] {
                if (!m_busy)
                    m_uploadButton->setEnabled(action->isEnabled());
            });
            ShowOnUploadButton(cmd::Upload, QIcon(), QStringLiteral("上传"));
            continue;
        }
        bool busyButton = false;
        // This test has to come before TextOf below, since the busy commands have no text entry.
        for (int busy : cmd::kBusy)
            busyButton = busyButton || busy == command;
        if (busyButton)
            continue; // the busy commands show only on the upload button
        // A second action of its own, because the button shows the short label while the menu
        // keeps the long text, which serves as the tooltip.
        QAction* button = m_toolBar->addAction(action->text());
        button->setObjectName(QStringLiteral("tb") + QString::number(command));
        const CommandText* text = TextOf(command);
        button->setText(QString::fromUtf8(text->label));
        button->setToolTip(action->text());
        button->setCheckable(action->isCheckable());
        connect(button, &QAction::triggered, this, [this, command] { Dispatch(command); });
        // The button copies the state of the menu's action whenever that changes, so
        // UpdateCommands need not know the toolbar buttons.
        connect(action, &QAction::changed, button, [button, action] {
            button->setEnabled(action->isEnabled());
            button->setChecked(action->isChecked());
        });
    }
}

void CMainFrame::BuildStatusBar() {
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("59142"));
    m_statusLabel->setStyleSheet(QStringLiteral("color: rgb(0, 128, 128);"));
    m_clockLabel = new QLabel(this);
    m_clockLabel->setObjectName(QStringLiteral("129"));
    // Measured from a sample of the longest expected shape plus 12 pixels, so the label does not
    // change width as the digits do.
    m_clockLabel->setMinimumWidth(m_clockLabel->fontMetrics().horizontalAdvance(QStringLiteral("0000.00.00 00:00:00-00000")) + 12);
    statusBar()->addWidget(m_statusLabel, 1);
    statusBar()->addPermanentWidget(m_clockLabel);
    // Must exist before the first SetStatusText below, which stops it.
    m_resultTimer = new QTimer(this);
    m_resultTimer->setSingleShot(true);
    m_resultTimer->setInterval(kResultHoldMs);
    // An empty text puts the idle text back.
    connect(m_resultTimer, &QTimer::timeout, this, [this] { SetStatusText(QString()); });
    SetStatusText(ToQString(kInitialStatusText));
}

// The order matters: SetStatusText stops the timer, so the hold is started after it.
void CMainFrame::ShowResultText(const QString& text) {
    SetStatusText(text);
    m_resultTimer->start();
}

void CMainFrame::SetResultHoldMs(int ms) { m_resultTimer->setInterval(ms); }

void CMainFrame::SetStatusText(const QString& text) {
    // Any new text ends the hold of an earlier result; otherwise that timer would later wipe out
    // the new text.
    m_resultTimer->stop();
    m_statusLabel->setText(text.isEmpty() ? ToQString(kIdleStatusText) : text);
    // Painted now: the operation it names may hold the window's thread.
    m_statusLabel->repaint();
}

void CMainFrame::SetBusy(bool busy) {
    // Set before the button is changed, because ShowOnUploadButton reads it to decide whether the
    // button is enabled.
    m_busy = busy;
    m_busyFrame = 0;
    if (busy)
        ShowOnUploadButton(cmd::Busy0, BusyIcon(0), QStringLiteral("在传"));
    else
        ShowOnUploadButton(cmd::Upload, QIcon(), QStringLiteral("上传"));
    UpdateCommands();
}

void CMainFrame::Tick() {
    m_clockLabel->setText(ToQString(ClockText(ToLocal(m_clock.Now()))));
    if (m_busy) {
        // Counts 0 to 5 and back to 0. The command number moves on with the image, and every one
        // of them leads to the same stop question.
        m_busyFrame = (m_busyFrame + 1) % 6;
        ShowOnUploadButton(cmd::kBusy[static_cast<std::size_t>(m_busyFrame)], BusyIcon(m_busyFrame),
                           QStringLiteral("在传"));
    }
    // Also catches state that changed without a CommandsChanged signal, at the latest a second
    // afterwards.
    UpdateCommands();
}

void CMainFrame::ShowOnUploadButton(int command, const QIcon& icon, const QString& text) {
    m_uploadButtonCommand = command;
    m_uploadButton->setProperty("command", command);
    m_uploadButton->setIcon(icon);
    m_uploadButton->setText(text);
    // Enabled throughout an upload, so that it can be stopped; otherwise the rule for Upload
    // decides.
    m_uploadButton->setEnabled(m_busy || EvaluateCommand(cmd::Upload, m_view->State()).enabled);
}

void CMainFrame::CopyToClipboard(const QString& text) { QApplication::clipboard()->setText(text); }

void CMainFrame::RefreshTitle() {
    const LoginState& login = m_context.Login();
    // The account is held in GBK and has to be converted before it goes into the title.
    setWindowTitle(ToQString(
        WindowTitle(login.IsLoggedIn(), CodePage::GbkToUtf16(login.account), login.clientNumber)));
}

void CMainFrame::UpdateCommands() {
    ViewState state = m_view->State();
    // While the window itself is hidden its bars report themselves invisible, so they count as
    // shown; the menu's check marks would otherwise start out cleared.
    state.toolbarVisible = m_toolBar == nullptr || m_toolBar->isVisible() || isHidden();
    state.statusBarVisible = statusBar()->isVisible() || isHidden();
    for (auto& [command, action] : m_actions) {
        CommandState s = EvaluateCommand(command, state);
        // A real change makes the action emit changed, which carries the new state to the toolbar
        // button.
        action->setEnabled(s.enabled);
        if (action->isCheckable())
            action->setChecked(s.checked);
    }
}

// A second handler for the same command replaces the first. It runs only if the view declines the
// command and Dispatch has no case of its own for it.
void CMainFrame::SetCommandHandler(int command, std::function<void()> handler) {
    m_handlers[command] = std::move(handler);
}

void CMainFrame::Dispatch(int command) {
    // Page commands pass even when disabled, as the view switches pages without asking the rules.
    // Other disabled commands only have the states refreshed.
    if (!m_view->StateOf(command).enabled && PageOfCommand(command) < 0) {
        UpdateCommands();
        return;
    }
    if (!m_view->OnCommand(command)) {
        switch (command) {
        case cmd::Exit: close(); break;
        case cmd::ViewToolbar: m_toolBar->setVisible(!m_toolBar->isVisible()); break;
        case cmd::ViewStatusBar: statusBar()->setVisible(!statusBar()->isVisible()); break;
        case cmd::About: ShowAbout(); break;
        default: {
            auto it = m_handlers.find(command);
            // A command without a handler, or with an empty one, does nothing.
            if (it != m_handlers.end() && it->second)
                it->second();
            break;
        }
        }
    }
    // Qt flips a checkable action when it is clicked; this sets the mark back to what the rules
    // say, for example when the page chosen was already visible.
    UpdateCommands();
}

void CMainFrame::ShowAbout() {
    QDialog about(this);
    about.setObjectName(QStringLiteral("100"));
    about.setWindowTitle(QStringLiteral("关于 ") + ToQString(kTitleBase));
    auto* layout = new QVBoxLayout(&about);
    auto* text = new QLabel(ToQString(kTitleBase), &about);
    text->setObjectName(QStringLiteral("1115"));
    auto* ok = new QPushButton(QStringLiteral("确定"), &about);
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignRight);
    about.exec();
}

bool OpenLoginDialog(ClientContext& context, Prompt& prompt, const Clock& clock, CMainFrame* frame) {
    CLoginDlg dialog(context.Login(), context.server, context.ProgramFolder(), context.link.loginWord, prompt,
                     [&clock] {
                         // The dialog is given the time as whole seconds since the epoch, taken
                         // from the same clock the caller uses.
                         return static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::seconds>(clock.Now().time_since_epoch()).count());
                     },
                     frame);
    dialog.exec();
    // The frame may be null, in which case there is no title or command state to refresh.
    if (frame != nullptr) {
        frame->RefreshTitle();
        frame->UpdateCommands();
    }
    // Success is judged by the client number in the context after the dialog, not by how the
    // dialog was closed.
    return context.Login().clientNumber > 0;
}

// The time is per running job, and the forced exit may be left empty.
void CMainFrame::SetLeaving(int perJobMs, std::function<void()> forced) {
    m_stopBoundMs = perJobMs;
    m_forcedExit = std::move(forced);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Second pass: WaitForWorkToEnd has set this state and called close() again, so the window may
    // now go.
    if (m_leaving == LeaveState::Closing) {
        event->accept();
        return;
    }
    // Refused until proven otherwise, so that each early return below leaves the window open.
    event->ignore();
    if (m_leaving == LeaveState::Stopping)
        return; // on its way out already
    const std::vector<std::u16string> running = m_context.work.RunningNames();
    const int unsent = m_context.Shipments().GetCount();
    // An empty question means there is nothing to confirm, and the window closes without asking.
    std::u16string question = running.empty() ? ExitQuestion(unsent) : RunningExitQuestion(running, unsent);
    if (!question.empty() && !m_prompt.AskYesNo(question, u"退出确认提示"))
        return;
    if (running.empty()) {
        event->accept(); // nothing to wait for
        return;
    }
    // The event stays ignored; the window is closed later by the poll timer.
    WaitForWorkToEnd(running.size());
}

void CMainFrame::WaitForWorkToEnd(std::size_t jobs) {
    // Set first, so that another attempt to close during the wait returns at once and asks
    // nothing.
    m_leaving = LeaveState::Stopping;
    m_context.work.BeginExit();
    SetStatusText(QStringLiteral("当前操作：-----正在停止运行中的工作，请稍候……"));
    // Nothing new may start now; the window still paints and the jobs' last
    // notices still arrive.
    m_view->setEnabled(false);
    menuBar()->setEnabled(false);
    if (m_toolBar != nullptr)
        m_toolBar->setEnabled(false);
    // The limit grows with the number of jobs: with 3000 ms per job, two jobs get 6000 ms
    // together.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_stopBoundMs) * static_cast<int>(jobs);
    auto* poll = new QTimer(this);
    // Polled from the event loop rather than waited for in a loop, because blocking this thread
    // would hold up the posts the workers send to it.
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll, deadline] {
        if (m_context.work.AllEnded()) {
            poll->stop();
            // The state has to change before close(), since closeEvent would still refuse while it
            // says Stopping.
            m_leaving = LeaveState::Closing;
            close();
        } else if (std::chrono::steady_clock::now() >= deadline) {
            poll->stop();
            if (m_forcedExit)
                m_forcedExit();
            // Without a forced end (tests) the window closes all the same:
            // the owners of the jobs still wait for them as they go.
            m_leaving = LeaveState::Closing;
            close();
        }
    });
    poll->start();
}

} // namespace orvik
