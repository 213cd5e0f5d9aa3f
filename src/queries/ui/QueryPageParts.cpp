/*
 * Turns a column layout into list columns, fills in a request to the server of the current
 * context, and reads a page number out of the paging text. The functions keep no state between
 * calls.
 */
#include "queries/ui/QueryPageParts.h"

#include <algorithm>

#include "app/ClientContext.h"
#include "server/Envelope.h"

namespace orvik {

std::vector<CWorkPage::Column> PageColumns(const CColumnLayout& layout) {
    std::vector<CWorkPage::Column> columns;
    for (std::size_t i = 0; i < layout.Columns().size(); ++i) {
        // Left is the default, so the switch only has to change right and centred columns;
        // vertical centring applies to all three.
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        switch (layout.Columns()[i].align) {
        case ColumnAlign::Right: alignment = Qt::AlignRight | Qt::AlignVCenter; break;
        case ColumnAlign::Centre: alignment = Qt::AlignHCenter | Qt::AlignVCenter; break;
        case ColumnAlign::Left: break;
        }
        columns.push_back({Q(layout.Title(i)), layout.Columns()[i].width, alignment});
    }
    return columns;
}

// The timeouts are not set here, so the record's default, kTransactionTimeouts, applies unless the
// caller changes it.
QueryRequest ServerRequest(const ClientContext& context, QueryRequest::Way way, std::string body, int bufferSize) {
    QueryRequest request;
    request.way = way;
    request.host = GetServerHost(context.server);
    request.port = context.server.port;
    request.path = std::string(kTransactionPath);
    request.body = std::move(body);
    request.bufferSize = bufferSize;
    return request;
}

int PagingTarget(const QString& text, int current, int pageCount) {
    if (pageCount < 2)
        return 0;
    long long page = 0;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        // The ceiling of 2^40 keeps a long run of digits from overflowing, yet stays far above an
        // int page count. With 12 pages and page 1 shown, "3/12" stops at the slash and gives 3,
        // "99" gives 12, and "abc" gives 0.
        page = std::min(page * 10 + c.digitValue(), 1LL << 40);
    }
    if (page <= 0 || page == current)
        return 0;
    return static_cast<int>(std::min<long long>(page, pageCount));
}

} // namespace orvik
