#pragma once
// The application object: owns the shared state of the run and carries out
// the start-up and exit sequences.

#include <QApplication>

#include <memory>

#include "app/ClientContext.h"
#include "app/ui/QtPrompt.h"
#include "platform/Clock.h"

namespace orvik {

class CMainFrame;

class COrvikClientApp : public QApplication {
    Q_OBJECT
public:
    COrvikClientApp(int& argc, char** argv);
    ~COrvikClientApp() override;

    // The start-up sequence; false ends the program (the reason was shown).
    bool InitInstance();
    // The exit sequence, after the event loop ended.
    int ExitInstance();

    ClientContext& Context() { return *m_context; }
    CMainFrame* MainFrame() const { return m_frame.get(); }

private:
    void InstallCommands();

    SystemClock m_clock;
    QtPrompt m_prompt;
    std::unique_ptr<ClientContext> m_context;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace orvik
