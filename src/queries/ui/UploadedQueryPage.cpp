/*
 * Runs the list of uploaded pre-entries next to the entry panel. Query turns the form into a
 * condition, ListQuery builds the request and reads the reply into m_rows, and BuildRow supplies
 * the cells by index into m_rows. Requests of the list, of deletions and of the panel go through
 * an exchange and end in callbacks, so a list is replaced when its reply arrives and not when a
 * button is pressed. A saved change is patched into its row; a deletion asks for page 1 again.
 */
#include "queries/ui/UploadedQueryPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

#include <algorithm>

#include "app/AppConstants.h"
#include "app/ClientContext.h"
#include "common/FieldEncoding.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "printing/ui/PrintTriggers.h"
#include "queries/PreEntryQuery.h"
#include "queries/QueryConditions.h"
#include "queries/QueryText.h"
#include "queries/RecordQuery.h"
#include "queries/ui/PreEntryQueryDlg.h"
#include "queries/ui/QueryExchange.h"
#include "queries/ui/QueryPageParts.h"
#include "shipment/EntryForm.h"
#include "shipment/Upload.h"
#include "shipment/ui/PreEntryPage.h"
#include "shipment/ui/ShipmentPanel.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

// The panel ends at 5 + 350 = 355, inside the 360 reserved for the form. Its height of 640 is the
// upper limit; resizeEvent shortens it on a lower page.
constexpr int kPanelX = 5;
constexpr int kPanelY = 3;
constexpr int kPanelWidth = 350;
constexpr int kPanelHeight = 640;
constexpr int kFormWidth = 360;
// The delete statement and its reply share the server's buffer of this size.
constexpr int kDeleteReplyBuffer = 4096;

const QColor kChangedText(255, 0, 0);
const QColor kDefaultText(0, 0, 0);
const QColor kWhite(255, 255, 255);

// Pads with one zero at most: 7 gives 07, 12 stays 12, and longer numbers are not cut.
std::u16string TwoDigits(int value) {
    std::u16string text = NumberText(value);
    if (text.size() < 2)
        text.insert(0, 1, u'0');
    return text;
}

// The shown cells of a row from the record the server took; the row number
// and the upload time stay as they were.
void RewriteCells(PreEntryRow& row, const ShipmentRecord& record, const CColumnLayout& layout) {
    // The type is the position in row.cells, whatever the column's place on screen. Columns the
    // layout does not show are skipped, so their cells keep the old text.
    const auto set = [&](int type, std::u16string text) {
        if (layout.Shows(type))
            row.cells[static_cast<std::size_t>(type)] = std::move(text);
    };
    // Fields read through this are plain GBK; crname, crunit, craddr, crcountry, crprovince and
    // crcity go through DecodeFieldText instead, so the two must not be swapped.
    const auto gbk = [](std::string_view text) { return CodePage::GbkToUtf16(text); };
    const RecordDate date = record.ddate;
    set(1, NumberText(date.year) + u"-" + TwoDigits(date.month) + u"-" + TwoDigits(date.day));
    set(3, gbk(FieldText(record.cnum)));
    set(7, NameOrNumber(kItemTypeNames, record.nitemtype));
    const std::int32_t pieces = record.iitem;
    set(8, NumberText(pieces));
    const double weight = record.fweight;
    set(9, FixedText(weight, 3));
    set(12, gbk(FieldText(record.cdes)));
    set(13, gbk(FieldText(record.czefkind))); // the panel stores the kind's name
    set(14, NameOrNumber(kPaywayNames, record.npayway));
    set(17, gbk(FieldText(record.csname)));
    set(19, DecodeFieldText(FieldText(record.crname)));
    set(21, DecodeFieldText(FieldText(record.craddr)));
    set(24, DecodeFieldText(FieldText(record.crcountry)));
    set(25, DecodeFieldText(FieldText(record.crprovince)));
    set(26, DecodeFieldText(FieldText(record.crcity)));
    set(20, DecodeFieldText(FieldText(record.crunit)));
    set(23, gbk(FieldText(record.crphone)));
    set(29, gbk(FieldText(record.cgoods)));
    set(27, gbk(FieldText(record.cmark)));
    set(28, gbk(FieldText(record.cmemo)));
    set(4, gbk(FieldText(record.cno)));
    set(5, gbk(FieldText(record.crno)));
    set(6, gbk(FieldText(record.ccno)));
    set(38, gbk(FieldText(record.creserve)));
    set(22, gbk(FieldText(record.crpost)));
    set(36, gbk(FieldText(record.ctransnote)));
    set(35, gbk(FieldText(record.cpack)));
    set(18, gbk(FieldText(record.cdepart)));
}

} // namespace

CUploadedQueryPage::CUploadedQueryPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent)
    : CQueryPage(5, kPreEntryCaptionBase, PreEntryQueryColumns(), context, prompt, clock, parent) {
    CShipmentPanel::Services services = ShipmentPanelServices(context, prompt, clock);
    // The panel's fetch and save go through the page's exchange: the window
    // stays free while the server answers.
    services.serverPost = [this](std::string envelope, int replySize, CShipmentPanel::Services::Done done) {
        QueryRequest request = ServerRequest(m_context, QueryRequest::Way::Post, std::move(envelope), replySize);
        Exchange().Start(kPanel, std::move(request), [done = std::move(done)](const QueryReply& reply) {
            // The reader cuts the reply's texts in place.
            std::vector<char> buffer(reply.body.begin(), reply.body.end());
            // Ends the text for a reader that gets only a char pointer and no length. The buffer
            // goes away when this callback returns, so done may not keep the pointer.
            buffer.push_back('\0');
            done(reply.result, buffer.data());
        });
    };
    m_panel = new CShipmentPanel(CShipmentPanel::Mode::Server, std::move(services), this);
    m_panel->setGeometry(kPanelX, kPanelY, kPanelWidth, kPanelHeight);
    m_panel->hide();
    SetEntryForm(m_panel, kFormWidth);
    connect(m_panel, &CShipmentPanel::UploadedChanged, this, &CUploadedQueryPage::OnUploadedChanged);
    connect(m_panel, &CShipmentPanel::HideRequested, this, [this] { PostPageMessage(msg::PageSpecific1129, 0, 0); });
}

CUploadedQueryPage::~CUploadedQueryPage() = default;

void CUploadedQueryPage::InitPage() {
    InitColumns();
    List()->SetCheckBoxes(false);
    m_flags.canDelete = true;
    m_flags.canPrintReport = false;
    m_flags.uploadSource = false;
    m_total = 0;
    m_page = 1;
    m_pageCount = 0;
    m_queryText.clear();
    CaptionLabel()->setText(Q(kPreEntryCaptionBase));
    m_panel->InitPanel();
    CWorkPage::InitPage();
    ApplyLayout();
    emit FlagsChanged();
}

void CUploadedQueryPage::resizeEvent(QResizeEvent* event) {
    CWorkPage::resizeEvent(event);
    // Fills the page's height less 3 above and below, but stays from 200 to 640: a page 400 high
    // gives 394, one 150 high gives 200, one 1000 high gives 640.
    m_panel->setGeometry(kPanelX, kPanelY, kPanelWidth, std::min(kPanelHeight, std::max(200, height() - 2 * kPanelY)));
}

std::optional<PreEntryQueryForm> CUploadedQueryPage::RunForm() {
    if (m_formRunner)
        return m_formRunner(m_form);
    CPreEntryQueryDlg dialog(m_form, m_clock, &m_context.baseData, this);
    return dialog.Run();
}

void CUploadedQueryPage::Query() {
    std::optional<PreEntryQueryForm> form = RunForm();
    if (!form)
        return;
    // Kept before the length check, so after a refusal the next form opens with the same values,
    // ready to be shortened.
    m_form = *form;
    std::string condition = PreEntryQueryCondition(m_form, m_context.Login(), &m_context.baseData);
    // A cut condition could end inside a quoted literal: refused instead.
    if (!PreEntryConditionFits(condition)) {
        m_prompt.Message(kConditionTooLongText);
        return;
    }
    RunQuery(std::move(condition), 0, 1);
}

CQueryPage::ListExchange CUploadedQueryPage::ListQuery(const std::string& queryText, int total, int page) {
    ListExchange list;
    list.request = ServerRequest(m_context, QueryRequest::Way::Web,
                                 PreEntryListEnvelope(m_context.Login(), page, total, queryText));
    // Runs when the reply is there. Without a page it returns early, and m_rows and m_changed keep
    // the former list.
    list.read = [this](const QueryReply& reply) {
        PreEntryListReply read = ReadPreEntryListReply(reply.result, reply.body, &m_context.baseData);
        ListRead shown;
        shown.message = read.message; // with rows: that they are all there is (or not all)
        if (!read.page)
            return shown;
        PreEntryListPage& page = *read.page;
        const bool any = page.total > 0;
        shown.ok = true;
        shown.total = page.total;
        // An empty result counts as page 1 with the bare caption and no paging text; it is still a
        // good reply and replaces the rows.
        shown.page = any ? page.page : 1;
        shown.pageCount = page.pageCount;
        shown.caption = any ? Q(PreEntryListCaption(page)) : Q(kPreEntryCaptionBase);
        shown.paging = any ? Q(PagingText(page.page, page.pageCount)) : QString();
        m_rows = std::move(page.rows);
        // Must change together with m_rows, because BuildRow reads both with the same index.
        m_changed.assign(m_rows.size(), false);
        shown.rows = m_rows.size();
        return shown;
    };
    return list;
}

// A new list puts the panel on a new shipment, so a pre-entry opened from the former list does not
// stay in it.
void CUploadedQueryPage::ListShown() { m_panel->NewShipment(); }

std::size_t CUploadedQueryPage::RowsHeld() const { return m_rows.size(); }

int CUploadedQueryPage::KeyAt(std::size_t index) const { return m_rows[index].key; }

bool CUploadedQueryPage::BuildRow(std::size_t index, ReportListModel::Row& row) const {
    row.cells = CellsOf(m_rows[index].cells);
    row.text = m_changed[index] ? kChangedText : kDefaultText;
    row.background = kWhite;
    return true;
}

void CUploadedQueryPage::OpenItem(int row) {
    const int index = IndexOf(row);
    if (index < 0)
        return;
    SetListOnly(false);
    m_panel->LoadShipment(m_rows[static_cast<std::size_t>(index)].key);
}

void CUploadedQueryPage::New() {
    m_panel->NewShipment();
}

void CUploadedQueryPage::Save() {
    if (m_flags.listOnly) {
        SaveList(Q(kPreEntryReportTitle));
        return;
    }
    m_panel->SaveShipment();
}

void CUploadedQueryPage::Delete() {
    // One deletion at a time: the flag stays set until its last reply arrives, and further presses
    // are ignored.
    if (m_deleting)
        return;
    if (!m_flags.listOnly) {
        // The pre-entry in the panel goes without a question; the selection is left alone.
        if (const int id = m_panel->CurrentId(); id > 0) {
            m_deleting = true;
            QueryRequest request = ServerRequest(m_context, QueryRequest::Way::Post,
                                                 DeleteUploadedEnvelope(m_context.Login(), id), kDeleteReplyBuffer);
            m_exchange->Start(kDelete, std::move(request), [this](const QueryReply& reply) {
                // Cleared before the reply is read, so a refusal also leaves the page able to
                // delete again.
                m_deleting = false;
                if (ReadDeleteUploadedReply(reply.result, reply.body, m_prompt)) {
                    m_panel->NewShipment();
                    RunPage(1);
                }
            });
            return;
        }
    }
    std::vector<int> ids;
    if (CollectSelected(ids) == 0) {
        m_prompt.Message(u"没有选择需要删除的记录。");
        return;
    }
    const QString question = QStringLiteral("选中的 %1 条记录删除后不能恢复！\r\n━━━━━━━━━━━━━━━━━\r\n"
                                            "想好了要删除记录吗？请确认！")
                                 .arg(ids.size());
    if (!m_prompt.AskYesNo(question.toStdU16String(), u"删除记录确认提示", PromptIcon::Question))
        return;
    // Shared, because this method does not wait for the replies: the pending callback holds the
    // statements until the chain ends.
    auto parts = std::make_shared<std::vector<PreEntryDeletion>>(PreEntryDeleteStatements(ids));
    m_deleting = true;
    DeleteFrom(std::move(parts), 0, 0);
}

// One statement at a time, each after the last was taken.
void CUploadedQueryPage::DeleteFrom(std::shared_ptr<std::vector<PreEntryDeletion>> parts, std::size_t next,
                                    int deleted) {
    if (next >= parts->size()) {
        DeleteEnded(deleted);
        return;
    }
    QueryRequest request = ServerRequest(m_context, QueryRequest::Way::Post,
                                         PreEntryDeleteEnvelope(m_context.Login(), (*parts)[next]), kDeleteReplyBuffer);
    // The next statement is sent from the reply to this one, and only an accepted one adds its
    // count. With parts of 300 and 200 records, a failure of the second ends with deleted at 300.
    m_exchange->Start(kDelete, std::move(request), [this, parts, next, deleted](const QueryReply& reply) {
        const PreEntryDeleteReply read = ReadPreEntryDeleteReply(reply.result, reply.body);
        if (!read.ok) {
            m_prompt.Message(read.message);
            DeleteEnded(deleted);
            return;
        }
        DeleteFrom(parts, next + 1, deleted + (*parts)[next].count);
    });
}

// Reached after the last statement and after a failed one alike. Zero deleted leaves list and
// panel alone; otherwise the total drops, not below 0, before page 1 is asked for: 1200 less 300
// leaves 900.
void CUploadedQueryPage::DeleteEnded(int deleted) {
    m_deleting = false;
    if (deleted <= 0)
        return;
    m_total = std::max(0, m_total - deleted);
    RunPage(1);
    m_panel->NewShipment();
}

void CUploadedQueryPage::OnUploadedChanged(int id, bool modified, const ShipmentRecord& saved) {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [id](const PreEntryRow& r) { return r.key == id; });
    if (found == m_rows.end())
        return;
    // Not modified means deleted: the records after it move up, so the page is fetched again
    // instead of patched.
    if (!modified) {
        RunPage(1);
        return;
    }
    const auto index = static_cast<std::size_t>(found - m_rows.begin());
    RewriteCells(*found, saved, m_layout);
    m_changed[index] = true;
    // The list is addressed by record index, since its own row number can differ; forgetting the
    // row lets BuildRow supply the new cells and the red text.
    List()->ForgetRow(List()->FindRowByValue(static_cast<int>(index)));
}

void CUploadedQueryPage::PrintLabels() {
    StartPrint(PrintUploadedLabels, QStringLiteral("正在打印快件标签 %1/%2"));
}

void CUploadedQueryPage::PrintWaybills() {
    StartPrint(PrintUploadedWaybills, QStringLiteral("正在打印快件面单 %1/%2"));
}

void CUploadedQueryPage::PrintProforma(bool toFile) {
    // Taken now and captured by value, so the callback uses the row count of the moment of the
    // request.
    const int rows = List()->RowCount();
    StartPrint([rows, toFile](const std::vector<int>& ids,
                              PrintTrigger& trigger) { return PrintInvoices(ids, rows, toFile, trigger); },
               toFile ? QStringLiteral("正在保存形式发票 %1/%2") : QStringLiteral("正在打印形式发票 %1/%2"));
}

void CUploadedQueryPage::OnMessage1129(qintptr, qintptr) {
    SetListOnly(true);
}

} // namespace orvik
