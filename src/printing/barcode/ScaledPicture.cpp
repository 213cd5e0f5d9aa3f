/*
 * Checks that a byte buffer holds a 1-bit BMP and rebuilds it with each pixel grown to a square
 * block of factor by factor pixels. The header is written anew for the larger size, then the rows
 * are filled from the source. Saving runs the same scaling first and takes an empty result as
 * refusal, so a rejected picture neither creates nor truncates the target file.
 */
#include "printing/barcode/ScaledPicture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "printing/barcode/MonoBitmap.h"

namespace orvik {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

std::vector<std::uint8_t> ScaleMonoBmp(const std::uint8_t* bmp, std::size_t size, int factor) {
    using namespace barcode;
    // The size test stands before the byte tests because || stops at the first true condition; on
    // a shorter buffer the header bytes are not read.
    if (bmp == nullptr || factor < 1 || factor > 64 || size < static_cast<std::size_t>(kBmpHeaderSize) ||
        bmp[0] != 'B' || bmp[1] != 'M' || Le32(bmp + 10) != static_cast<std::uint32_t>(kBmpHeaderSize) ||
        (bmp[28] | bmp[29] << 8) != 1)
        return {};
    const std::uint32_t width = Le32(bmp + 18);
    const std::uint32_t height = Le32(bmp + 22);
    // Height is read as unsigned, so a negative (top-down) height turns into a huge number and is
    // refused here.
    if (width == 0 || height == 0 || width > 4096 || height > 4096)
        return {};
    const std::size_t stride = static_cast<std::size_t>(RowBytes(static_cast<int>(width)));
    if (size < kBmpHeaderSize + stride * height)
        return {};
    const int outWidth = static_cast<int>(width) * factor;
    const int outHeight = static_cast<int>(height) * factor;
    const std::size_t outStride = static_cast<std::size_t>(RowBytes(outWidth));
    std::vector<std::uint8_t> out(kBmpHeaderSize + outStride * static_cast<std::size_t>(outHeight), 0);
    WriteMonoBmpHeader(out.data(), outWidth, outHeight, static_cast<std::uint32_t>(outStride * outHeight));
    // Pixels per metre: 96 dots per inch times the factor.
    const auto perMetre = static_cast<std::uint32_t>(std::lround(96.0 * factor / 0.0254));
    // Factor 4 gives 384 / 0.0254, rounded to 15118, for both axes.
    PutLe32(out.data() + 38, perMetre);
    PutLe32(out.data() + 42, perMetre);
    const std::uint8_t* pixels = bmp + kBmpHeaderSize;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + y * stride;
        std::uint8_t* first = out.data() + kBmpHeaderSize + static_cast<std::size_t>(y) * factor * outStride;
        for (std::uint32_t x = 0; x < width; ++x) {
            // Clear pixels need no work, since the output began as zeros.
            if ((row[x / 8] >> (7 - x % 8)) & 1) {
                for (int k = 0; k < factor; ++k) {
                    // With factor 4, x = 3 sets bits 12 to 15, the low half of byte 1; the highest
                    // bit of a byte is its leftmost pixel.
                    std::size_t bit = static_cast<std::size_t>(x) * factor + static_cast<std::size_t>(k);
                    first[bit / 8] = static_cast<std::uint8_t>(first[bit / 8] | (0x80 >> (bit % 8)));
                }
            }
        }
        // The first output row is complete by now, so the other factor - 1 rows of the block are
        // plain copies.
        for (int k = 1; k < factor; ++k)
            std::copy(first, first + outStride, first + static_cast<std::size_t>(k) * outStride);
    }
    return out;
}

bool SaveScaledMonoBmp(const std::uint8_t* bmp, std::size_t size, int factor, const std::filesystem::path& file) {
    std::vector<std::uint8_t> scaled = ScaleMonoBmp(bmp, size, factor);
    if (scaled.empty())
        return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(scaled.data()), static_cast<std::streamsize>(scaled.size()));
    // Closing flushes the buffer, so a write that fails late still shows in the state returned
    // below.
    out.close();
    return static_cast<bool>(out);
}

} // namespace orvik
