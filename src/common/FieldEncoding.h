#pragma once
// The field text encoding of the record files and the server: a text is kept
// as GBK when GBK holds it, and otherwise as BEL followed by the Base64 of
// its UTF-8 bytes (the foreign-text form), so that names and addresses in any
// script survive. Coming back from the server the mark may be ACK instead
// (a leading BEL is written as ACK inside statements, where BEL separates
// reply fields).

#include <cstddef>
#include <string>
#include <string_view>

namespace orvik {

inline constexpr char kBel = '\a';
inline constexpr char kAck = '\x06';

// The field text encoding: GBK when GBK holds the whole text; otherwise BEL
// and the Base64 of its UTF-8 bytes when that fits a field of `size` bytes
// (with its terminator), else GBK with "?" for what GBK lacks. The result is
// never cut: the caller refuses one longer than its field.
std::string EncodeFieldText(std::u16string_view text, std::size_t size);
// A value starting with BEL or ACK is the Base64 form; anything else is GBK.
std::u16string DecodeFieldText(std::string_view value);

} // namespace orvik
