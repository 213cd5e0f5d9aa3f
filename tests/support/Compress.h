#pragma once
// zlib compression for replies a test or benchmark peer sends.

#include <zlib.h>

#include <string>

namespace orvik::test {

// windowBits 31 writes a gzip member, -15 a raw deflate stream, 15 a stream
// wrapped in a zlib header.
inline std::string Compress(const std::string& text, int windowBits) {
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, text.size()) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

} // namespace orvik::test
