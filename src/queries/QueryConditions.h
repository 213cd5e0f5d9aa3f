#pragma once
// The conditions the three query forms send: the tail of the server's query
// from its FROM clause on, built as wide text and handed over in GBK. Every
// operator text goes in through EscapeQueryText (trimmed, quotes doubled,
// control characters made spaces), so that it stays inside its literal; in
// LIKE patterns "%" and "_" typed by the operator stay wildcards. The tail
// grows as needed: nothing is cut.

#include <string>

#include "queries/QueryForms.h"
#include "server/LoginState.h"

namespace orvik {

class CBaseData;

// Form 143 with the dates its check passed on. The express kind enters only
// when `baseData` knows its name (as the kind's code).
std::string RecordQueryCondition(const RecordQueryForm& form, const QueryDates& dates, const LoginState& login,
                                 const CBaseData* baseData);

// Form 145 with the dates its check passed on.
std::string SettlementQueryCondition(const SettlementQueryForm& form, const QueryDates& dates,
                                     const LoginState& login);

// Form 159. Its dates enter only when both are dates.
std::string PreEntryQueryCondition(const PreEntryQueryForm& form, const LoginState& login, const CBaseData* baseData);

} // namespace orvik
