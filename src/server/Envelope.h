#pragma once
// The transaction envelope, the text escapes that put operator text into the
// server's statements, and the readers of the server's replies. (The field
// text encoding the records and statements carry is common/FieldEncoding.h.)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/FieldEncoding.h"
#include "server/LoginState.h"

namespace orvik {

inline constexpr std::string_view kTransactionPath = "/cgi-bin/REriv.dll?ECTrans";

// "<WER>..</WER><WCID>..</WCID><AC>..</AC><OP>..</OP><ID>..</ID><NUMBER>..</NUMBER><LCID>..</LCID><RAND>..</RAND><DATA>"
std::string EnvelopeHead(const LoginState& login, int wer, int op, long long id, long long number);
// The head, `data`, a BEL and the closing tag with its line feed.
std::string Envelope(const LoginState& login, int wer, int op, long long id, long long number, std::string_view data);

// Operator text between single quotes of a statement: every quote doubled
// (on the GBK bytes, so nothing can end the literal), a leading BEL written
// as ACK (the foreign-text marker; BEL separates reply fields), and any other
// BEL or ACK, which would frame the envelope or a reply, made a space.
std::string EscapeSqlText(std::string_view gbk);

// Operator text in a query condition: trimmed, quotes doubled, control
// characters made spaces.
std::u16string EscapeQueryText(std::u16string_view text);

// Operator text outside quotes where line feeds separate values (the pricing
// request): control characters made spaces.
std::string PlainFieldText(std::string_view gbk);


// Byte-wise substring search; npos when absent.
std::size_t FindText(std::string_view text, std::string_view word);

// Tagged reply records: `marker` is the BEL and the opening tag ("\a<RID>").
int TagInt(const char* reply, std::string_view marker);
double TagReal(const char* reply, std::string_view marker);
char* TagText(char* reply, std::string_view marker);
// Ends the text at its closing marker ("</RNAME>\a") when found; null stays null.
char* CutTagText(char* value, std::string_view closingMarker);

// Numbers as the server writes them, whatever the process's locale says.
int LeadingInt(std::string_view text);
double LeadingReal(std::string_view text);

// Kilograms to grams: times 1000, nudged by 0.1 and truncated (1.2345 kg is
// 1234 g); empty beyond the 32-bit range.
std::optional<std::int32_t> GramsFromKilograms(double kilograms);

// Words for a result number of 0 or below.
std::u16string_view ServerResultText(int code);

} // namespace orvik
