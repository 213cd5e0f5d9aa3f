#pragma once
// A Code 128 barcode (ISO/IEC 15417) drawn one pixel per module into a monochrome BMP image that the
// object holds, ready for the print fill to save and place into a spreadsheet cell.
//
// Picture: 10 white modules on each side; the bars fill the top rows; with the text row, 10 more rows
// at the bottom carry the human-readable characters in the 9 lowest rows (the 10th stays white).
// Everything is drawn into fixed buffers inside the object: encoding allocates nothing.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

class CCode128Picture {
public:
    static constexpr int kMaxImageBytes = 16384;
    static constexpr int kMaxTextBytes = 60;
    static constexpr int kMaxSymbols = 64;  // start, data, code-set switches and check
    static constexpr int kMinBarHeight = 20;
    static constexpr int kMaxBarHeight = 150;
    static constexpr int kTextRows = 10;

    CCode128Picture();

    // Builds the picture in memory.
    //   text       1-60 bytes, each 32-126 (a code set may allow fewer)
    //   barHeight  clamped to 20..150 pixels
    //   width, reserved  not used; kept so callers pass what the print fill has
    //   noTextRow  true: bars only, no human-readable row
    //   plan       code sets by segment, e.g. "B3C10" (letter A, B or C, optional count of one or two
    //              digits, no count = the rest); null chooses: a text of at most 13 characters all in
    //              32-95 goes wholly in set A, anything else in set B with the longest run of at least six
    //              digits in set C
    //   turn       -1 or 0 none, 1 = 90 degrees clockwise, 2 = 180, 3 = 270 clockwise (-1 is what
    //              templates without a direction hand on)
    // False, with no picture left, for an empty or too long text, a byte below 32 or above 127, a plan
    // that is malformed or puts a character outside its set, more than 64 symbols, an image above 16,384
    // bytes, or a turn outside -1..3.
    bool Encode(std::string_view text, int barHeight, int width, bool noTextRow, int reserved,
                const char* plan, int turn);

    // Turns the current picture (values as for Encode). Leaves it as it is, and returns true, when the
    // turned image would not fit the buffer; false for a turn outside -1..3 or when there is no picture.
    bool Turn(int turn);

    // Writes the image to `path` (created or replaced). When the encoded text holds one of
    // < > ? : | * / \ " (characters a file name cannot carry), those characters are replaced by letters
    // (" d, * a, / s, : c, < g, > l, ? q, \ b, | p) from where the text first occurs in the file-name
    // part of the path to the end. The file-name part is what follows the last '/' before that
    // occurrence, so a '/' inside the text never moves the file into another folder. `writtenPath`
    // receives the path actually written. False when there is no picture or the file cannot be written.
    bool Save(std::u16string_view path, std::u16string* writtenPath = nullptr) const;

    // The path Save would write for `path` with this object's text.
    std::u16string SafePath(std::u16string_view path) const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int RowStride() const { return m_rowStride; }
    // The whole BMP file image (header, palette, pixels); empty before a successful Encode.
    const std::uint8_t* Image() const { return m_image; }
    int FileSize() const { return m_fileSize; }
    const char* Text() const { return m_text; }

private:
    struct Symbol {
        std::uint8_t value;
        std::uint8_t glyph;  // GlyphNone, GlyphChar or GlyphDigits
    };
    enum : std::uint8_t { GlyphNone, GlyphChar, GlyphDigits };

    void Clear();
    static int PlanSymbols(std::string_view text, const char* plan, Symbol* symbols, std::size_t& used);
    bool Draw(const Symbol* symbols, int count, int barHeight, bool textRow);

    int m_width = 0;     // pixels (= modules) without the padding of a row
    int m_rowBits = 0;   // width rounded up to 32
    int m_height = 0;
    char m_text[kMaxTextBytes + 4] = {};
    int m_fileSize = 0;
    std::uint8_t m_image[kMaxImageBytes];
    int m_rowStride = 0;  // m_rowBits / 8
    std::uint8_t m_turnBuffer[kMaxImageBytes];
};

} // namespace orvik
