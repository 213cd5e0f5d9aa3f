#pragma once
// A monochrome BMP enlarged by a whole factor for printing. A Code 128
// picture has one pixel per module, fine on screen but too coarse for a
// scanner once the office has resampled it onto the page; enlarged here, its
// resolution field keeps the printed size (a module per 1/96 inch), so a
// picture placed at its own size prints as large as before, only sharper.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace orvik {

inline constexpr int kPrintedPixelsPerModule = 4;

// The enlarged BMP of a 1-bit BMP image (as CCode128Picture::Image holds
// it); empty for a factor below 1 or bytes that are not such a picture.
std::vector<std::uint8_t> ScaleMonoBmp(const std::uint8_t* bmp, std::size_t size, int factor);
// The same, written to `file`.
bool SaveScaledMonoBmp(const std::uint8_t* bmp, std::size_t size, int factor, const std::filesystem::path& file);

} // namespace orvik
