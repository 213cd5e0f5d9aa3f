/*
 * Takes the record query from the condition form to the list and on to one record's report. Query
 * turns the accepted form into a condition text for the inherited RunQuery; ListQuery supplies the
 * request and the reader that replaces the rows, and ListShown may then ask for tracking data to
 * merge into those same rows. Opening a row starts an exchange of its own, whose reply fills the
 * panel beside the list and sets the record the picture link works on. Tracking replies are
 * matched to their rows by a generation number.
 */
#include "queries/ui/RecordQueryPage.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/ui/PrintTriggers.h"
#include "queries/QueryConditions.h"
#include "queries/RecordReport.h"
#include "queries/ui/QueryExchange.h"
#include "queries/ui/QueryPageParts.h"
#include "queries/ui/RecordQueryDlg.h"
#include "queries/ui/ReportView.h"
#include "server/Envelope.h"

namespace orvik {

namespace {

// resizeEvent makes the panel itself 2 pixels narrower than this, 346.
constexpr int kDetailWidth = 348;
// A detail reply is read whole; no record comes near this.
constexpr int kDetailBufferSize = 4 * 1024 * 1024;
// The column types that depend on the tracking exchange: ListShown asks for it only if one of them
// is shown, and RunTracking redraws just these.
constexpr int kTrackingTypes[] = {48, 49, 50};

// Writes `text` to a new file only this user may read.
bool WriteUserOnlyFile(const std::filesystem::path& file, const std::string& text) {
    // The old file has to go first, since O_EXCL fails on an existing name. If the removal fails
    // and the file stays, the open below fails too, so the error needs no check here.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    // The 0600 mode counts only when open creates the file; O_EXCL makes sure that it does, or
    // fails.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than asked. Of 5000 bytes with 4096 taken, the next call
        // starts at offset 4096 and asks for 904.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // close can still report a write error that was held back, so success depends on it as well.
    return ::close(fd) == 0;
}

} // namespace

CRecordQueryPage::CRecordQueryPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent)
    : CQueryPage(1, kRecordListCaption, RecordQueryColumns(), context, prompt, clock, parent),
      m_form(DefaultRecordQueryForm(clock)) {
    m_detail = new QWidget(this);
    m_detailCaption = new QLabel(m_detail);
    m_detailCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_close = new QPushButton(QStringLiteral("关闭"), m_detail);
    m_close->setObjectName(QStringLiteral("1015"));
    m_report = new CReportView(m_detail);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_detailCaption, 1);
    top->addWidget(m_close);
    auto* column = new QVBoxLayout(m_detail);
    column->setContentsMargins(5, 3, 3, 5);
    column->addLayout(top);
    column->addWidget(m_report, 1);
    m_detail->hide();
    SetEntryForm(m_detail, kDetailWidth);

    connect(m_close, &QPushButton::clicked, this, [this] { PostPageMessage(msg::PageSpecific1129, 0, 0); });
    // The view follows no link by itself; it only signals which one was clicked, and the page does
    // the opening.
    connect(m_report, &CReportView::TrackingClicked, this, [this](const QUrl& url) { ShowLink(url); });
    connect(m_report, &CReportView::PictureClicked, this, [this] { OpenPicture(); });
}

CRecordQueryPage::~CRecordQueryPage() {
    // The picture pages carry the work period: they go with the run.
    std::error_code ignored;
    // With an error_code, remove reports a failure without throwing, so one file that can't be
    // removed doesn't keep the others.
    for (const std::string& file : m_picturePages)
        std::filesystem::remove(file, ignored);
}

void CRecordQueryPage::InitPage() {
    InitColumns();
    m_flags.canPrintReport = true;
    m_report->ShowReport(Q(EmptyRecordReport()));
    CWorkPage::InitPage();
}

void CRecordQueryPage::resizeEvent(QResizeEvent* event) {
    CWorkPage::resizeEvent(event);
    m_detail->setGeometry(0, 0, kDetailWidth - 2, height());
}

std::optional<QueryDates> CRecordQueryPage::RunForm(RecordQueryForm& form) {
    // A runner that was set replaces the dialog altogether, and its result is passed on as it is.
    if (m_formRunner)
        return m_formRunner(form);
    CRecordQueryDlg dialog(form, m_clock, m_prompt, &m_context.baseData, this);
    std::optional<CRecordQueryDlg::Accepted> accepted = dialog.Run();
    if (!accepted)
        return std::nullopt;
    form = accepted->form;
    return accepted->dates;
}

// The form is edited as a copy: a cancel leaves m_form untouched, while accepted values are kept
// for the next opening even if the query then fails.
void CRecordQueryPage::Query() {
    RecordQueryForm form = m_form;
    std::optional<QueryDates> dates = RunForm(form);
    if (!dates)
        return;
    m_form = form;
    RunQuery(RecordQueryCondition(m_form, *dates, m_context.Login(), &m_context.baseData), 0, 1);
}

CQueryPage::ListExchange CRecordQueryPage::ListQuery(const std::string& queryText, int total, int page) {
    // A newer list makes a waiting tracking request pointless.
    m_exchange->DropWaiting(kTracking);
    ListExchange list;
    list.request = ServerRequest(m_context, QueryRequest::Way::Web,
                                 RecordListEnvelope(m_context.Login(), page, total, queryText));
    // Runs when the reply is in. The early return without a page comes before any member is
    // changed.
    list.read = [this](const QueryReply& reply) {
        RecordListReply read = ReadRecordListReply(reply.result, reply.body, &m_context.baseData, m_clock);
        ListRead shown;
        if (!read.page) {
            shown.message = read.message;
            return shown;
        }
        RecordListPage& page = *read.page;
        // The values are positional and must keep the order of ListRead's fields. The row count is
        // taken here because the rows are moved out of the page just below.
        shown = {true, {}, page.total, page.page, page.pageCount, page.rows.size(), Q(RecordListCaption(page)),
                 Q(PagingText(page.page, page.pageCount))};
        m_rows = std::move(page.rows);
        m_trackingNumbers = std::move(page.trackingNumbers);
        // Makes tracking replies for the former rows stale: one asked for at generation 3 and read
        // at 4 is dropped.
        ++m_generation;
        return shown;
    };
    return list;
}

void CRecordQueryPage::ListShown() {
    bool tracking = false;
    for (int type : kTrackingTypes)
        tracking = tracking || m_layout.Shows(type);
    // Without rows, a tracking column or numbers to ask about, the reply could add nothing, so no
    // request is sent.
    if (!m_rows.empty() && tracking && !m_trackingNumbers.empty())
        RunTracking(m_page, m_total, m_trackingNumbers, m_generation);
}

void CRecordQueryPage::RunTracking(int page, int total, const std::string& numbers, int generation) {
    QueryRequest request =
        ServerRequest(m_context, QueryRequest::Way::Web, TrackingEnvelope(m_context.Login(), page, total, numbers));
    m_exchange->Start(kTracking, std::move(request), [this, generation](const QueryReply& reply) {
        // Silent on failure; and a reply for a list no longer shown is dropped.
        if (generation != m_generation || reply.result < 1)
            return;
        // The merge writes into m_rows in place. Columns are refreshed at their position in the
        // layout, which is looked up from the type.
        if (MergeTrackingReply(reply.body, m_rows) > 0) {
            for (int type : kTrackingTypes)
                if (m_layout.Shows(type))
                    List()->RefreshColumn(m_layout.Position(type));
        }
    });
}

bool CRecordQueryPage::BuildRow(std::size_t index, ReportListModel::Row& row) const {
    // The index must be below RowsHeld(); it is used on m_rows as it comes.
    const RecordRow& record = m_rows[index];
    row.cells = CellsOf(record.cells);
    row.text = QColor(record.colour.red, record.colour.green, record.colour.blue);
    row.background = QColor(255, 255, 255);
    return true;
}

void CRecordQueryPage::OpenItem(int row) {
    const int index = IndexOf(row);
    if (index < 0)
        return;
    const RecordRow& record = m_rows[static_cast<std::size_t>(index)];
    // The report is replaced only in DetailRead, so nothing here clears the former one while the
    // request is out.
    SetListOnly(false);
    RunDetail(record.key, record.HasPicture());
}

void CRecordQueryPage::RunDetail(int key, bool picture) {
    QueryRequest request = ServerRequest(m_context, QueryRequest::Way::Post,
                                         RecordDetailEnvelope(m_context.Login(), key), kDetailBufferSize);
    // Key and picture flag are captured by value, as a newer list may have replaced m_rows before
    // the reply comes.
    m_exchange->Start(kDetail, std::move(request), [this, key, picture](const QueryReply& reply) {
        DetailRead(key, picture, reply.result, reply.body);
    });
}

void CRecordQueryPage::DetailRead(int key, bool picture, int exchangeResult, const std::string& body) {
    RecordDetailReply reply = ReadRecordDetailReply(exchangeResult, body);
    // On failure m_detailRecord keeps naming the record whose report was last set, so the picture
    // link still fits it.
    if (!reply.detail) {
        m_prompt.Message(reply.message);
        return;
    }
    const std::string& host = GetServerHost(m_context.server);
    const int port = m_context.server.port;
    m_detailRecord = key;
    m_detailPicture = picture;
    m_detailCaption->setText(Q(RecordDetailCaption(*reply.detail)));
    // The view acts on a tracking link only if it equals this address, so the report below has to
    // be built with the same host and port.
    m_report->SetLinks(QString::fromStdString(TrackingUrl(host, port, reply.detail->Text("NUM"))), picture);
    m_report->ShowReport(Q(RecordReport(*reply.detail, picture, host, port)));
}

void CRecordQueryPage::OpenPicture() {
    // Still 0 until a detail reply has been read.
    if (m_detailRecord <= 0)
        return;
    const LoginState& login = m_context.Login();
    const std::string page = PictureFormPage(GetServerHost(m_context.server), m_context.server.port, login.siteId,
                                             login.account, login.workPeriod, m_detailRecord);
    // The process id keeps two running clients apart, and the record key makes a repeated opening
    // reuse its name: process 4321 and record 77 give record_picture_4321_77.html.
    std::filesystem::path file = m_context.ProgramFolder() / "DATA_TEMP" /
                                 ("record_picture_" + std::to_string(::getpid()) + "_" +
                                  std::to_string(m_detailRecord) + ".html");
    if (!WriteUserOnlyFile(file, page)) {
        m_prompt.Message(u"无法写入临时文件。");
        return;
    }
    // Listed only after a successful write, and once per name, for the destructor to remove.
    if (std::find(m_picturePages.begin(), m_picturePages.end(), file.string()) == m_picturePages.end())
        m_picturePages.push_back(file.string());
    ShowLink(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void CRecordQueryPage::ShowLink(const QUrl& url) {
    if (m_openLink)
        m_openLink(url);
    else
        QDesktopServices::openUrl(url);
}

void CRecordQueryPage::Save() {
    SaveList(QStringLiteral("快件记录清单"));
}

void CRecordQueryPage::PrintReport() {
    // Both print commands do the same on this page, so the template check holds for either.
    PrintWaybills();
}

void CRecordQueryPage::PrintWaybills() {
    if (!m_context.templates.Current(TemplateKind::Waybill)) {
        m_prompt.Message(u"没有选择可用的面单模版。");
        return;
    }
    StartPrint(PrintRecordWaybills, QStringLiteral("正在打印快件面单 %1/%2"));
}

void CRecordQueryPage::OnMessage1129(qintptr, qintptr) {
    // Only the view changes; m_detailRecord and the report stay as they are.
    SetListOnly(true);
}

} // namespace orvik
