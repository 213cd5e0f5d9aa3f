#pragma once
// Reads a 1-bit BMP image the way a viewer does, from its own header fields, so the tests look at the
// picture and not at the encoder's members.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvik::test {

struct BmpPicture {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint32_t offset = 0;

    static std::uint32_t Le32(const std::uint8_t* p) {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

    explicit BmpPicture(const std::uint8_t* data, std::size_t size) : bytes(data, data + size) {
        if (size < 62 || bytes[0] != 'B' || bytes[1] != 'M')
            throw std::runtime_error("not a BMP image");
        offset = Le32(&bytes[10]);
        width = static_cast<int>(Le32(&bytes[18]));
        height = static_cast<int>(Le32(&bytes[22]));
        if (bytes[28] != 1)
            throw std::runtime_error("not 1 bit per pixel");
        stride = (width + 31) / 32 * 4;
        if (offset + static_cast<std::size_t>(stride) * height > size)
            throw std::runtime_error("pixel data cut short");
    }

    static BmpPicture FromFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return BmpPicture(data.data(), data.size());
    }

    // y counts from the top of the picture; palette entry 1 (black) is dark.
    bool Dark(int x, int y) const {
        const std::uint8_t* row = &bytes[offset + static_cast<std::size_t>(height - 1 - y) * stride];
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
};

} // namespace orvik::test
