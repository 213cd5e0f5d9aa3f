#pragma once
// What the query pages share: their columns from the catalogue, a request to
// the courier's server, and the page the paging edit asks for.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "app/ui/WorkPage.h"
#include "queries/QueryColumns.h"
#include "queries/ui/QueryExchange.h"

namespace orvik {

class ClientContext;

inline QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The list columns of a layout: titles, widths and alignments.
std::vector<CWorkPage::Column> PageColumns(const CColumnLayout& layout);

// A transaction to the server in force ("/cgi-bin/REriv.dll?ECTrans").
QueryRequest ServerRequest(const ClientContext& context, QueryRequest::Way way, std::string body,
                           int bufferSize = 0);

// The page the paging edit's text asks for: its leading number, capped at
// the page count; 0 when it asks for none other than `current` or there is
// only one page.
int PagingTarget(const QString& text, int current, int pageCount);

} // namespace orvik
