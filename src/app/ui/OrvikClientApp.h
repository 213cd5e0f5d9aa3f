#pragma once
// The application object: owns the shared state of the run and carries out
// the start-up and exit sequences.

#include <QApplication>

#include <functional>
#include <map>
#include <memory>
#include <cstddef>
#include <vector>

#include "app/ClientContext.h"
#include "app/ui/QtPrompt.h"
#include "app/ui/QtTransferNotices.h"
#include "platform/Clock.h"

namespace orvik {

class CMainFrame;
class CWorkPage;
class OfficeService;
struct BarcodeFont;

// A barcode font's file as the program carries it (empty when it does not).
std::vector<std::byte> BarcodeFontBytes(const BarcodeFont& font);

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
    // The login dialog; true when a login is in force afterwards.
    bool OpenLoginDialog();
    // The envelope builder of a page that uploads its records (job kind per
    // page), and what takes a record the server accepted off its files (on
    // the job's thread, whether the page still shows or not).
    void SetUploadBuilder(int pageIndex, int jobKind, CTransferJob::Builder builder,
                          std::function<void(int record)> accepted);
    CMainFrame* MainFrame() const { return m_frame.get(); }
    Prompt& AppPrompt() { return m_prompt; }
    const Clock& AppClock() const { return m_clock; }

    // Makes the work pages that have their own class (null: the plain page).
    // Set before InitInstance; the view asks it the first time a page is shown.
    using PageMaker = std::function<CWorkPage*(int index, QWidget* parent)>;
    void SetPageMaker(PageMaker maker) { m_pageMaker = std::move(maker); }

private:
    void InstallCommands();
    bool StartUpload(int pageIndex, std::vector<int> ids);

    struct UploadRoute {
        int kind;
        CTransferJob::Builder builder;
        std::function<void(int record)> accepted;
    };
    std::map<int, UploadRoute> m_uploadRoutes;
    PageMaker m_pageMaker;
    std::unique_ptr<QtTransferNotices> m_notices;
    SystemClock m_clock;
    QtPrompt m_prompt;
    // Started on first use (a spreadsheet export or a print job).
    std::unique_ptr<OfficeService> m_office;
    std::unique_ptr<ClientContext> m_context;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace orvik
