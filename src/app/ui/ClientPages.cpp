/*
 * Connects the concrete work pages and the settlement summary to the application object. The page
 * maker builds a page when the application asks for its index, and pages 0 and 2 register their
 * upload builder and acceptance callback at that moment. The summary command is attached to the
 * main frame, which must therefore exist first.
 */
#include "app/ui/ClientPages.h"

#include "app/AppConstants.h"
#include "app/ui/MainFrame.h"
#include "app/ui/OrvikClientApp.h"
#include "addressbook/ui/AddressPage.h"
#include "checkpoint/ui/CheckpointPage.h"
#include "queries/ui/RecordQueryPage.h"
#include "queries/ui/SettlementPage.h"
#include "queries/ui/UploadedQueryPage.h"
#include "shipment/ui/PreEntryPage.h"

namespace orvik {

void InstallClientPages(COrvikClientApp& app) {
    // The maker holds app by reference, so app has to outlive it. An index outside 0 to 5 yields
    // nullptr.
    app.SetPageMaker([&app](int index, QWidget* parent) -> CWorkPage* {
        if (index == 0) {
            auto* page = new CPreEntryPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
            // The dialog opens only when nobody is logged in; an existing login answers true at
            // once.
            page->SetLoginPrompt([&app] { return app.Context().Login().IsLoggedIn() || app.OpenLoginDialog(); });
            app.SetUploadBuilder(0, CTransferJob::kShipmentUpload, page->UploadBuilder(), page->UploadAccepted());
            return page;
        }
        if (index == 1)
            return new CRecordQueryPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
        if (index == 2) {
            auto* page = new CCheckpointPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
            app.SetUploadBuilder(2, CTransferJob::kCheckpointUpload, page->UploadBuilder(), page->UploadAccepted());
            return page;
        }
        if (index == 3)
            return new CAddressPage(app.Context(), app.AppPrompt(), parent);
        if (index == 4)
            return new CSettlementPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
        if (index == 5)
            return new CUploadedQueryPage(app.Context(), app.AppPrompt(), app.AppClock(), parent);
        return nullptr;
    });
}

void InstallClientCommands(COrvikClientApp& app) {
    CMainFrame* frame = app.MainFrame();
    auto* summary = new CSettlementSummary(app.Context(), app.AppPrompt(), app.AppClock(), frame,
                                           [frame](const QString& text) { frame->CopyToClipboard(text); });
    // The handler captures the bare pointer, so the one summary object serves every call and must
    // live as long as the handler.
    frame->SetCommandHandler(cmd::SettlementSummary, [summary] { summary->Run(); });
}

} // namespace orvik
