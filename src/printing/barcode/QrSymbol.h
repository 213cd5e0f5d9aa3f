#pragma once
// A QR Code symbol (ISO/IEC 18004, model 2, versions 1-40) for a byte text, drawn as a monochrome BMP
// picture with a 4-module quiet zone.
//
// The text is split into numeric, alphanumeric and 8-bit segments by our own merging rule, the smallest
// fitting version is chosen, and the caller gives the mask (no penalty scoring). Texts are GBK: no byte
// pair is taken as a Kanji character, because the Kanji mode means Shift JIS to every reader.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace orvik {

class CQrSymbol {
public:
    enum Level { L = 0, M = 1, Q = 2, H = 3 };
    // Mode indicators.
    enum Mode : std::uint8_t { ModeNumeric = 1, ModeAlphanumeric = 2, ModeByte = 4 };

    struct Segment {
        Mode mode;
        int length;  // characters = bytes
        bool operator==(const Segment&) const = default;
    };

    static constexpr int kMaxModules = 177;
    static constexpr int kMaxDataBytes = 2956;
    static constexpr int kMaxDataBits = kMaxDataBytes * 8;
    static constexpr int kMaxCodewords = 3706;

    // level 0-3 (L, M, Q, H); version 1-40, or 0 for the smallest that holds the text; allowLarger lets a
    // requested version grow when the text does not fit it; mask 0-7. length <= 0: the text runs to its
    // terminating zero. False for an empty text, one that no version up to 40 holds at the level, a
    // requested version that is too small without allowLarger, or a level, version or mask out of range.
    bool Encode(int level, int version, bool allowLarger, int mask, const char* text, int length);

    // Builds the BMP picture in memory: moduleSize pixels per module (lowered for large symbols to
    // 65474 / (n + 23)^2 * 8 for n modules a side), a quiet zone of 4 modules on every side. False for a module size of 0
    // or below, or when no symbol has been encoded.
    bool Draw(int moduleSize);
    // Draw, then write the picture to `file` (created or replaced).
    bool Save(const std::filesystem::path& file, int moduleSize);

    int GetLevel() const { return m_level; }
    int GetVersion() const { return m_version; }
    int GetMask() const { return m_mask; }
    int ModuleCount() const { return m_moduleCount; }
    // row and column from the top-left corner, 0..ModuleCount()-1.
    bool IsDark(int row, int column) const {
        return (m_matrix[row][column] & (kDarkFunction | kDarkData)) != 0;
    }
    // The segments written for the version chosen.
    std::span<const Segment> Segments() const { return m_segments; }
    int DataBitCount() const { return m_dataBitCount; }  // before terminator and padding
    // Data and error-correction codewords in their final, interleaved order.
    std::span<const std::uint8_t> Codewords() const { return {m_codewords, static_cast<std::size_t>(m_codewordCount)}; }
    // The BMP file image of the last Draw or Save.
    std::span<const std::uint8_t> Picture() const { return m_picture; }

private:
    struct Node {
        Mode mode;
        int length;
        int prev, next;
    };
    // Matrix cell flags.
    static constexpr std::uint8_t kDarkData = 0x01;      // dark after masking
    static constexpr std::uint8_t kDataBit = 0x02;       // dark before masking
    static constexpr std::uint8_t kDarkFunction = 0x10;
    static constexpr std::uint8_t kFunction = 0x20;

    void SplitSegments(const std::uint8_t* text, int length, int group);
    bool WriteBits(const std::uint8_t* text, int group);
    void MakeCodewords();
    void PlaceModules();
    void SetFunction(int row, int column, bool dark);
    void FinderPattern(int row, int column);
    void AlignmentPattern(int row, int column);
    void FormatInformation();
    void VersionInformation();

    int m_level = 0;
    int m_version = 0;
    int m_mask = 0;
    int m_moduleCount = 0;
    std::uint8_t m_matrix[kMaxModules][kMaxModules];
    std::uint8_t m_dataBits[kMaxDataBytes];
    int m_dataBitCount = 0;
    // Growable: a long text of alternating classes starts with one segment per byte.
    std::vector<Segment> m_segments;
    std::vector<Node> m_nodes;
    std::uint8_t m_codewords[kMaxCodewords];
    int m_codewordCount = 0;
    std::vector<std::uint8_t> m_picture;
};

} // namespace orvik
