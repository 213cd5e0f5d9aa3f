#pragma once
// Helpers of the office tests: the binary's one office, an independent .xls reader, BMP pictures, PDF text.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunCommand.h"

namespace orvik {
class OfficeService;
}

namespace orvik::test {

class PrivateCups;

OfficeService& TestOffice();
// The binary's own spooler, when it runs one and it started; else null with the reason in `why`.
PrivateCups* TestCups(std::string& why);
// The file the last print preview handed to the viewer.
const std::filesystem::path& LastPreview();
// The next preview finds no viewer that takes it.
void RefuseNextPreview();

inline std::string Quoted(const std::filesystem::path& p) {
    std::string out = "'";
    for (char c : p.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The facts read_xls.py prints, one per line.
inline std::set<std::string> ReadXls(const std::filesystem::path& file) {
    int status = 0;
    std::string out = RunCommand(std::string(ORVIK_PYTHON) + " " + ORVIK_COMMON_TESTS + "/read_xls.py " +
                                     Quoted(file) + " 2>&1",
                                 &status);
    std::set<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.insert(line);
    if (status != 0)
        lines.insert("reader failed: " + out);
    return lines;
}

inline std::string Joined(const std::set<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\n";
    return out;
}

// The width fact of a column; -1 when there is none.
inline long ColumnWidth(const std::set<std::string>& facts, int column) {
    std::string prefix = "width\t" + std::to_string(column) + "\t";
    for (const auto& fact : facts)
        if (fact.rfind(prefix, 0) == 0)
            return std::stol(fact.substr(prefix.size()));
    return -1;
}

inline std::string PdfText(const std::filesystem::path& pdf) {
    return RunCommand("pdftotext -layout " + Quoted(pdf) + " - 2>/dev/null");
}

// A 24-bit BMP of one colour, written without a resolution (0 pixels per metre), as the barcode
// pictures are.
inline void WriteBmp(const std::filesystem::path& file, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    int rowBytes = (width * 3 + 3) / 4 * 4;
    uint32_t imageSize = static_cast<uint32_t>(rowBytes * height);
    std::vector<uint8_t> data(54 + imageSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    data[0] = 'B';
    data[1] = 'M';
    put32(2, static_cast<uint32_t>(data.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    data[26] = 1;
    data[28] = 24;
    put32(34, imageSize);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t at = 54 + static_cast<size_t>(y * rowBytes + x * 3);
            data[at] = b;
            data[at + 1] = g;
            data[at + 2] = r;
        }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

// Pixels of a page rendered by pdftoppm (72 dpi) that are close to the colour.
inline long CountPixels(const std::filesystem::path& pdf, int page, uint8_t r, uint8_t g, uint8_t b) {
    std::filesystem::path base = pdf.parent_path() / "render";
    RunCommand("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile " +
               Quoted(pdf) + " " + Quoted(base));
    std::ifstream in(base.string() + ".ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (magic != "P6" || w <= 0 || h <= 0)
        return -1;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    long count = 0;
    auto near = [](int a, int b) { return a - b < 40 && b - a < 40; };
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        if (near(pixels[i], r) && near(pixels[i + 1], g) && near(pixels[i + 2], b))
            ++count;
    return count;
}

} // namespace orvik::test
