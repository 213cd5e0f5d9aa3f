#pragma once
// The main window: menu 128, the toolbar with text labels, and the status bar
// with the coloured operation text and the clock.

#include <QKeySequence>
#include <QList>
#include <QMainWindow>

#include <functional>
#include <map>

class QAction;
class QIcon;
class QToolBar;
class QLabel;
class QToolButton;
class QTimer;

namespace orvik {

class COrvikClientView;
class ClientContext;
class Prompt;
class Clock;

// The menu text of a command with its key hint after a tab ("保存(&S)\tCtrl+S F2"),
// and the keys the hint names, each of which triggers the command.
QString MenuText(int command);
QList<QKeySequence> MenuKeys(const QString& menuText);

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(ClientContext& context, Prompt& prompt, const Clock& clock);
    ~CMainFrame() override;

    COrvikClientView* View() const { return m_view; }
    QAction* Action(int command) const;
    QLabel* StatusLabel() const { return m_statusLabel; }
    QLabel* ClockLabel() const { return m_clockLabel; }
    QToolButton* UploadButton() const { return m_uploadButton; }

    void SetStatusText(const QString& text);
    // A finished operation's result: shown for a few seconds (or until the
    // next page is shown, or the next status text), then the idle text returns.
    void ShowResultText(const QString& text);
    // For tests: how long a result stays (default kResultHoldMs).
    void SetResultHoldMs(int ms);
    static constexpr int kResultHoldMs = 6000;
    void SetBusy(bool busy);
    bool IsBusy() const { return m_busy; }
    void CopyToClipboard(const QString& text);
    void RefreshTitle();
    // Updates the enabled state and check marks of every command.
    void UpdateCommands();
    // Shows the time (and advances the busy animation); called every second.
    void Tick();

    // Commands that are not the view's: login, downloads, settings, ... The
    // application installs the ones it has; others do nothing yet.
    void SetCommandHandler(int command, std::function<void()> handler);

    // Leaving while work runs: every job is asked to stop and the window
    // waits for each to end, at most `perJob` for each job running, before
    // it closes. Past that bound `forced` ends the program where it stands
    // (the journals repair at the next start).
    static constexpr int kStopBoundMs = 3000;
    void SetLeaving(int perJobMs, std::function<void()> forced);
    bool Leaving() const { return m_leaving != LeaveState::Staying; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildToolBar();
    void BuildStatusBar();
    QAction* MakeAction(int command, const QString& text);
    void Dispatch(int command);
    void ShowAbout();
    void ShowOnUploadButton(int command, const QIcon& icon, const QString& text);
    void WaitForWorkToEnd(std::size_t jobs);

    ClientContext& m_context;
    Prompt& m_prompt;
    const Clock& m_clock;
    COrvikClientView* m_view;
    std::map<int, QAction*> m_actions;
    std::map<int, std::function<void()>> m_handlers;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_clockLabel = nullptr;
    QToolButton* m_uploadButton = nullptr;
    QToolBar* m_toolBar = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_resultTimer = nullptr;
    bool m_busy = false;
    int m_busyFrame = 0;
    int m_uploadButtonCommand = 0; // the command the upload button carries now
    enum class LeaveState { Staying, Stopping, Closing };
    LeaveState m_leaving = LeaveState::Staying;
    int m_stopBoundMs = kStopBoundMs;
    std::function<void()> m_forcedExit;
};

// Shows the login dialog, then refreshes the frame's title and commands;
// true when a login is in force afterwards.
bool OpenLoginDialog(ClientContext& context, Prompt& prompt, const Clock& clock, CMainFrame* frame);

} // namespace orvik
