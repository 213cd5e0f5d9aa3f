// orvik-client: the courier client's desktop program.

#include <QImage>
#include <QTimer>

#include <cstdlib>

#include "app/AppConstants.h"
#include "app/ui/MainFrame.h"
#include "app/ui/OrvikClientApp.h"
#include "addressbook/ui/AddressPage.h"
#include "checkpoint/ui/CheckpointPage.h"
#include "queries/ui/RecordQueryPage.h"
#include "queries/ui/SettlementPage.h"
#include "queries/ui/UploadedQueryPage.h"
#include "shipment/ui/PreEntryPage.h"

int main(int argc, char** argv) {
    orvik::COrvikClientApp app(argc, argv);
    app.SetPageMaker([&app](int index, QWidget* parent) -> orvik::CWorkPage* {
        if (index == 0) {
            auto* page = new orvik::CPreEntryPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
            page->SetLoginPrompt([&app] { return app.Context().Login().IsLoggedIn() || app.OpenLoginDialog(); });
            app.SetUploadBuilder(0, orvik::CTransferJob::kShipmentUpload, page->UploadBuilder(), page->UploadAccepted());
            return page;
        }
        if (index == 1)
            return new orvik::CRecordQueryPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
        if (index == 2) {
            auto* page = new orvik::CCheckpointPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
            app.SetUploadBuilder(2, orvik::CTransferJob::kCheckpointUpload, page->UploadBuilder(), page->UploadAccepted());
            return page;
        }
        if (index == 3)
            return new orvik::CAddressPage(app.Context(), app.AppPrompt(), parent);
        if (index == 4)
            return new orvik::CSettlementPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
        if (index == 5)
            return new orvik::CUploadedQueryPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
        return nullptr;
    });
    if (!app.InitInstance())
        return 1;
    orvik::CMainFrame* frame = app.MainFrame();
    auto* summary = new orvik::CSettlementSummary(app.Context(), app.AppPrompt(), app.AppClock(), frame,
                                                  [frame](const QString& text) { frame->CopyToClipboard(text); });
    frame->SetCommandHandler(orvik::cmd::SettlementSummary, [summary] { summary->Run(); });
    // Headless runs ask for a picture of the main window instead of a session.
    if (const char* shot = std::getenv("ORVIK_SCREENSHOT"); shot != nullptr && *shot != '\0') {
        QString file = QString::fromLocal8Bit(shot);
        QTimer::singleShot(2500, &app, [&app, file] {
            app.MainFrame()->grab().save(file);
            app.exit(0);
        });
    }
    int code = app.exec();
    app.ExitInstance();
    return code;
}
