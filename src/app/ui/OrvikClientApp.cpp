#include "app/ui/OrvikClientApp.h"


#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <QFile>
#include <QFontDatabase>
#include <QScreen>
#include <QTimer>

#include "app/AppConstants.h"
#include "app/Startup.h"
#include "app/ui/AppWindows.h"
#include "app/ui/ClientView.h"
#include "app/ui/MainFrame.h"
#include "app/ui/PrinterSettingsDlg.h"
#include "app/ui/ProgramSettingsDlg.h"
#include "app/ui/WorkPage.h"
#include "common/OfficeService.h"
#include "platform/Beeper.h"
#include "platform/Fonts.h"
#include "platform/FreeSpace.h"
#include "platform/LocaleId.h"
#include "platform/ProgramFolder.h"
#include "server/LinkSettings.h"
#include "server/ui/LoginDlg.h"

namespace orvik {

std::vector<std::byte> BarcodeFontBytes(const BarcodeFont& font) {
    QFile file(QStringLiteral(":/fonts/") + QString::fromUtf8(font.file.data(), static_cast<int>(font.file.size())));
    std::vector<std::byte> bytes;
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray data = file.readAll();
        bytes.resize(static_cast<std::size_t>(data.size()));
        std::memcpy(bytes.data(), data.constData(), bytes.size());
    }
    return bytes;
}

COrvikClientApp::COrvikClientApp(int& argc, char** argv) : QApplication(argc, argv) {
    ConfigureApplication(*this);
    std::filesystem::path folder = ProgramFolder();
    // A folder named by $ORVIK_HOME that does not exist yet is made; one that
    // cannot be made fails the folder step with its message.
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    m_context = std::make_unique<ClientContext>(folder);
}

COrvikClientApp::~COrvikClientApp() {
    // The window goes before the files it shows; the context then closes the files.
    m_frame.reset();
    m_context.reset();
}

bool COrvikClientApp::InitInstance() {
    m_context->Login().localeId = SystemLocaleId();
    m_context->ApplyLinkSettings(LoadLinkSettings(m_context->ProgramFolder()));
    StartupSequence startup(*m_context, m_prompt, m_clock, FreeBytesForUser);
    bool started = startup.RunDataSteps([this] {
        QSize size = primaryScreen() != nullptr ? primaryScreen()->size() : QSize(1024, 768);
        m_context->screenWidth = size.width();
        m_context->screenHeight = size.height();
    });
    if (!started)
        return false;

    m_frame = std::make_unique<CMainFrame>(*m_context, m_prompt, m_clock);
    m_prompt.SetParent(m_frame.get());
    m_prompt.SetBoard(&m_context->work);
    // A job that does not stop within its bound does not keep the program:
    // what it wrote is on the disk, the journals finish the rest next time.
    m_frame->SetLeaving(CMainFrame::kStopBoundMs, [this] {
        WriteLastAccount(*m_context);
        {
            auto lock = m_context->LockStore();
            m_context->FlushRecordFiles();
        }
        std::fflush(nullptr);
        ::_exit(0);
    });
    InstallCommands();
    m_office = std::make_unique<OfficeService>();
    m_frame->View()->SetOffice(m_office.get());
    // The desktop's beep has no pitch: the two tones of a print run's end are two beeps.
    SetBeepFunction([](int, int) { QApplication::beep(); });
    if (m_pageMaker)
        m_frame->View()->SetPageFactory([this](int index, QWidget* parent) {
            CWorkPage* page = m_pageMaker(index, parent);
            return page != nullptr ? page
                                   : new CWorkPage(index, ToQString(kPages[static_cast<std::size_t>(index)].caption),
                                                   parent);
        });
    m_frame->View()->ShowPage(0);
    // Without a window manager "maximised" means nothing: fill the screen by hand too.
    if (primaryScreen() != nullptr)
        m_frame->setGeometry(primaryScreen()->availableGeometry());
    m_frame->showMaximized();
    m_frame->RefreshTitle();
    // Every export and print needs the office: it starts while the operator
    // looks at the window, not when the first export waits for it.
    QTimer::singleShot(1500, this, [this] { m_office->StartInBackground(); });

    if (!startup.RunLateSteps())
        return false;

    // The barcode fonts travel inside the program; a failed installation is not reported.
    FontInstaller installer(UserFontFolder());
    StartupSequence::InstallBarcodeFonts(installer, BarcodeFontBytes);
    // This run's own text rendering learns the faces now, not at the next start.
    for (const BarcodeFont& font : kBarcodeFonts)
        if (!QFontDatabase::hasFamily(QString::fromUtf8(font.face.data(), static_cast<int>(font.face.size()))))
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") +
                                              QString::fromUtf8(font.file.data(), static_cast<int>(font.file.size())));
    return true;
}

void COrvikClientApp::SetUploadBuilder(int pageIndex, int jobKind, CTransferJob::Builder builder,
                                       std::function<void(int record)> accepted) {
    m_uploadRoutes[pageIndex] = {jobKind, std::move(builder), std::move(accepted)};
}

bool COrvikClientApp::StartUpload(int pageIndex, std::vector<int> ids) {
    auto route = m_uploadRoutes.find(pageIndex);
    CTransferJob& job = m_context->TransferJob();
    if (route == m_uploadRoutes.end() || job.busy)
        return false;
    job.busy = true;
    COrvikClientView* view = m_frame->View();
    m_notices = std::make_unique<QtTransferNotices>(view, view->Page(pageIndex), route->second.accepted);
    job.StartUpload(route->second.kind, std::move(ids), m_context->server, route->second.builder, *m_notices);
    return true;
}

int COrvikClientApp::ExitInstance() {
    WriteLastAccount(*m_context);
    return 0;
}

bool COrvikClientApp::OpenLoginDialog() { return orvik::OpenLoginDialog(*m_context, m_prompt, m_clock, m_frame.get()); }

void COrvikClientApp::InstallCommands() {
    CMainFrame* frame = m_frame.get();
    frame->SetCommandHandler(cmd::Login, [this, frame] {
        frame->SetStatusText(ToQString(kLoginStatusText));
        OpenLoginDialog();
        frame->SetStatusText(QString());
    });
    frame->View()->SetLoginFirst([this] { return m_context->Login().IsLoggedIn() || OpenLoginDialog(); });
    frame->View()->SetUploadJob([this](int pageIndex, std::vector<int> ids) { return StartUpload(pageIndex, ids); },
                                [this] { m_context->TransferJob().RequestStop(); });
    // The job's busy flag follows the view's: cleared with the upload's last notice.
    connect(frame->View(), &COrvikClientView::BusyChanged, this, [this](bool busy) {
        if (!busy)
            m_context->TransferJob().busy = false;
    });
    frame->SetCommandHandler(cmd::ProgramSettings, [this, frame] {
        CProgramSettingsDlg dialog(m_context->Program(), m_context->ProgramFolder(), m_prompt, frame);
        dialog.exec();
    });
    frame->SetCommandHandler(cmd::PrinterSettings, [this, frame] {
        CPrinterSettingsDlg dialog(m_context->link, CPrinterSettingsDlg::SystemPrinters(), m_context->ProgramFolder(),
                                   m_prompt, frame);
        dialog.exec();
    });
    frame->SetCommandHandler(cmd::CompanyWebsite, [this] {
        OpenWebsite(QString::fromStdString(m_context->serverBaseUrl), m_prompt);
    });
}

} // namespace orvik
