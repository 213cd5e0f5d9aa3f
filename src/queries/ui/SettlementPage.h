#pragma once
// Work page 4: the settlement records of the client's account, one server
// page (100 records) at a time, with running sums; and the account's summary
// (command 32809) in a message box and on the clipboard. Both exchanges run
// off the window's thread; the list, its query text, its total and its page
// change together, only when a reply was read.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "queries/QueryColumns.h"
#include "queries/QueryForms.h"
#include "queries/SettlementQuery.h"
#include "queries/ui/QueryPage.h"

namespace orvik {

class ClientContext;
class Clock;
class Prompt;
class CQueryExchange;
struct QueryReply;

class CSettlementPage : public CQueryPage {
    Q_OBJECT
public:
    CSettlementPage(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* parent = nullptr);

    // Form 145 with the last values; the dates its check passed on, nothing when cancelled.
    using FormRunner = std::function<std::optional<QueryDates>(SettlementQueryForm& form)>;
    void SetFormRunner(FormRunner runner) { m_formRunner = std::move(runner); }

    void InitPage() override;
    void Query() override;
    void Save() override;

    const std::vector<SettlementRow>& Rows() const { return m_rows; }

private:
    ListExchange ListQuery(const std::string& queryText, int total, int page) override;
    std::size_t RowsHeld() const override { return m_rows.size(); }
    int KeyAt(std::size_t index) const override { return m_rows[index].key; }
    bool BuildRow(std::size_t index, ReportListModel::Row& row) const override;

    SettlementQueryForm m_form;
    std::vector<SettlementRow> m_rows;
    FormRunner m_formRunner;
};

// Command 32809: asks the server for the account's figures and shows them,
// then leaves them on the clipboard.
class CSettlementSummary : public QObject {
    Q_OBJECT
public:
    CSettlementSummary(ClientContext& context, Prompt& prompt, const Clock& clock, QWidget* window,
                       std::function<void(const QString&)> toClipboard);

    void Run();
    CQueryExchange& Exchange() const { return *m_exchange; }

private:
    void Read(const QueryReply& reply);

    ClientContext& m_context;
    Prompt& m_prompt;
    const Clock& m_clock;
    std::function<void(const QString&)> m_toClipboard;
    CQueryExchange* m_exchange;
};

} // namespace orvik
