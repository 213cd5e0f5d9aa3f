#pragma once
// The BMP layout both barcode pictures are written in: a 14-byte file header, a 40-byte information
// header and a two-entry palette (white, then black), so the pixels start at byte 62. One bit per
// pixel, rows bottom-up, the leftmost pixel in the highest bit, a set bit is black.

#include <cstdint>
#include <cstring>

namespace orvik::barcode {

constexpr int kBmpHeaderSize = 62;

inline void PutLe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
    PutLe16(p, v & 0xFFFF);
    PutLe16(p + 2, v >> 16);
}

// Writes the 62 header bytes. The caller gives the pixel byte count, which is not always
// height x stride (the QR picture keeps square pixel data).
inline void WriteMonoBmpHeader(std::uint8_t* out, int width, int height, std::uint32_t pixelBytes) {
    std::memset(out, 0, kBmpHeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    PutLe32(out + 2, kBmpHeaderSize + pixelBytes);
    PutLe32(out + 10, kBmpHeaderSize);
    PutLe32(out + 14, 40);
    PutLe32(out + 18, static_cast<std::uint32_t>(width));
    PutLe32(out + 22, static_cast<std::uint32_t>(height));
    PutLe16(out + 26, 1);
    PutLe16(out + 28, 1);
    PutLe32(out + 34, pixelBytes);
    out[54] = out[55] = out[56] = 0xFF;  // palette entry 0: white; entry 1 stays black
}

// Row length in bytes for `bits` pixels, padded to 32 bits.
constexpr int RowBytes(int bits) { return (bits + 31) / 32 * 4; }

} // namespace orvik::barcode
