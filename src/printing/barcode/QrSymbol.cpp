#include "printing/barcode/QrSymbol.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "printing/barcode/MonoBitmap.h"

namespace orvik {
namespace {

using barcode::kBmpHeaderSize;

// Error-correction codewords per block and number of blocks, by level (L, M, Q, H) and version
// (ISO/IEC 18004, table 9). Index 0 is unused.
constexpr std::uint8_t kEcPerBlock[4][41] = {
    {0, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {0, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr std::uint8_t kBlocks[4][41] = {
    {0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {0, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {0, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {0, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// Row/column coordinates of the alignment pattern centres (ISO/IEC 18004, annex E), 0-terminated.
constexpr std::uint8_t kAlignment[41][8] = {
    {}, {},
    {6, 18}, {6, 22}, {6, 26}, {6, 30}, {6, 34},
    {6, 22, 38}, {6, 24, 42}, {6, 26, 46}, {6, 28, 50}, {6, 30, 54}, {6, 32, 58}, {6, 34, 62},
    {6, 26, 46, 66}, {6, 26, 48, 70}, {6, 26, 50, 74}, {6, 30, 54, 78}, {6, 30, 56, 82}, {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94}, {6, 26, 50, 74, 98}, {6, 30, 54, 78, 102}, {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110}, {6, 30, 58, 86, 114}, {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122}, {6, 30, 54, 78, 102, 126}, {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134}, {6, 34, 60, 86, 112, 138}, {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150}, {6, 24, 50, 76, 102, 128, 154}, {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162}, {6, 26, 54, 82, 110, 138, 166}, {6, 30, 58, 86, 114, 142, 170},
};

// Character-count indicator lengths by version group (1-9, 10-26, 27-40).
constexpr int kCountBitsNumeric[3] = {10, 12, 14};
constexpr int kCountBitsAlphanumeric[3] = {9, 11, 13};
constexpr int kCountBitsByte[3] = {8, 16, 16};
constexpr int kGroupFirst[3] = {1, 10, 27};
constexpr int kGroupLast[3] = {9, 26, 40};

int GroupOf(int version) { return version <= 9 ? 0 : version <= 26 ? 1 : 2; }

int TotalCodewords(int version) {
    // Modules left for data after all function patterns, in whole bytes (the rest are remainder bits).
    int modules = (16 * version + 128) * version + 64;
    if (version >= 2) {
        int n = version / 7 + 2;
        modules -= (25 * n - 10) * n - 55;
        if (version >= 7)
            modules -= 36;
    }
    return modules / 8;
}

int DataCodewords(int version, int level) {
    return TotalCodewords(version) - kEcPerBlock[level][version] * kBlocks[level][version];
}

int CountBits(CQrSymbol::Mode mode, int group) {
    switch (mode) {
    case CQrSymbol::ModeNumeric: return kCountBitsNumeric[group];
    case CQrSymbol::ModeAlphanumeric: return kCountBitsAlphanumeric[group];
    default: return kCountBitsByte[group];
    }
}

int SegmentBits(CQrSymbol::Mode mode, int n, int group) {
    int bits = 4 + CountBits(mode, group);
    switch (mode) {
    case CQrSymbol::ModeNumeric: return bits + 10 * (n / 3) + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0);
    case CQrSymbol::ModeAlphanumeric: return bits + 11 * (n / 2) + 6 * (n % 2);
    default: return bits + 8 * n;
    }
}

// Alphanumeric values (0-44), -1 outside the set.
constexpr std::array<std::int8_t, 256> MakeAlphanumericTable() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    const char* set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    for (int i = 0; set[i] != '\0'; ++i)
        t[static_cast<unsigned char>(set[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr std::array<std::int8_t, 256> kAlphanumeric = MakeAlphanumericTable();

// GF(256) with the primitive polynomial 0x11D; the exponent table is doubled so a sum of two logarithms
// needs no reduction.
struct Galois {
    std::uint8_t exp[512] = {};
    std::uint8_t log[256] = {};
    // Logarithms of the generator polynomial coefficients for each degree, highest power first, leading
    // 1 left out.
    std::uint8_t generatorLog[31][30] = {};
    bool noZeroCoefficient = true;

    constexpr Galois() {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = exp[i + 255] = static_cast<std::uint8_t>(x);
            log[x] = static_cast<std::uint8_t>(i);
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
        for (int degree = 1; degree <= 30; ++degree) {
            // (x - a^0)(x - a^1)...(x - a^(degree-1)), coefficients highest power first.
            std::uint8_t g[31] = {1};
            for (int i = 0; i < degree; ++i) {
                std::uint8_t next[31] = {};
                for (int j = 0; j <= i; ++j) {
                    next[j] ^= g[j];
                    if (g[j] != 0)
                        next[j + 1] ^= exp[log[g[j]] + i];
                }
                for (int j = 0; j <= i + 1; ++j)
                    g[j] = next[j];
            }
            for (int j = 0; j < degree; ++j) {
                generatorLog[degree][j] = log[g[j + 1]];
                noZeroCoefficient = noZeroCoefficient && g[j + 1] != 0;
            }
        }
    }
};
constexpr Galois kGalois;
// The division below works on logarithms, so no generator coefficient may be zero.
static_assert(kGalois.noZeroCoefficient);

// Remainder of data(x) * x^ecLength divided by the generator of that degree.
void ReedSolomon(const std::uint8_t* data, int length, int ecLength, std::uint8_t* ec) {
    std::memset(ec, 0, static_cast<std::size_t>(ecLength));
    const std::uint8_t* gen = kGalois.generatorLog[ecLength];
    for (int i = 0; i < length; ++i) {
        std::uint8_t factor = data[i] ^ ec[0];
        std::memmove(ec, ec + 1, static_cast<std::size_t>(ecLength - 1));
        ec[ecLength - 1] = 0;
        if (factor == 0)
            continue;
        int lf = kGalois.log[factor];
        for (int j = 0; j < ecLength; ++j)
            ec[j] ^= kGalois.exp[gen[j] + lf];
    }
}

// The BCH remainder of `value` shifted left by the generator's degree.
int BchRemainder(int value, int generator, int degree) {
    int r = value << degree;
    for (int bit = 30; bit >= degree; --bit)
        if (r & (1 << bit))
            r ^= generator << (bit - degree);
    return r;
}

bool MaskBit(int mask, int i, int j) {
    switch (mask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default: return ((i * j) % 3 + (i + j) % 2) % 2 == 0;
    }
}

class BitWriter {
public:
    BitWriter(std::uint8_t* out, int limit) : m_out(out), m_limit(limit) {}
    // Appends the low `count` bits of `value`, highest first; false (and nothing written) past the limit.
    bool Put(std::uint32_t value, int count) {
        if (m_bits + count > m_limit)
            return false;
        for (int i = count - 1; i >= 0; --i, ++m_bits) {
            if ((m_bits & 7) == 0)
                m_out[m_bits >> 3] = 0;
            if ((value >> i) & 1)
                m_out[m_bits >> 3] |= static_cast<std::uint8_t>(0x80 >> (m_bits & 7));
        }
        return true;
    }
    int Bits() const { return m_bits; }

private:
    std::uint8_t* m_out;
    int m_limit;
    int m_bits = 0;
};

// Sets pixels [start, start + count) of a row.
void FillRun(std::uint8_t* row, int start, int count) {
    int end = start + count;
    while (start < end && (start & 7) != 0) {
        row[start >> 3] |= static_cast<std::uint8_t>(0x80 >> (start & 7));
        ++start;
    }
    if (int bytes = (end - start) >> 3; bytes > 0) {
        std::memset(row + (start >> 3), 0xFF, static_cast<std::size_t>(bytes));
        start += bytes * 8;
    }
    for (; start < end; ++start)
        row[start >> 3] |= static_cast<std::uint8_t>(0x80 >> (start & 7));
}

} // namespace

void CQrSymbol::SplitSegments(const std::uint8_t* text, int length, int group) {
    // Runs of one class, kept in a linked list while the merges below rework it.
    m_nodes.clear();
    for (int i = 0; i < length; ++i) {
        std::uint8_t c = text[i];
        Mode mode = c >= '0' && c <= '9' ? ModeNumeric : kAlphanumeric[c] >= 0 ? ModeAlphanumeric : ModeByte;
        if (!m_nodes.empty() && m_nodes.back().mode == mode) {
            ++m_nodes.back().length;
        } else {
            int n = static_cast<int>(m_nodes.size());
            m_nodes.push_back({mode, 1, n - 1, -1});
            if (n > 0)
                m_nodes[n - 1].next = n;
        }
    }
    std::vector<Node>& nodes = m_nodes;
    auto bits = [group](Mode mode, int n) { return SegmentBits(mode, n, group); };
    auto nodeBits = [&](int k) { return bits(nodes[k].mode, nodes[k].length); };
    auto isMode = [&](int k, Mode mode) { return k >= 0 && nodes[k].mode == mode; };
    int head = nodes.empty() ? -1 : 0;
    // Unlinks node k, returning the node that took its place in the sequence.
    auto remove = [&](int k) {
        Node& n = nodes[k];
        if (n.prev >= 0)
            nodes[n.prev].next = n.next;
        else
            head = n.next;
        if (n.next >= 0)
            nodes[n.next].prev = n.prev;
        return n.next;
    };
    // Node `into` takes the characters of its neighbour `from`.
    auto absorb = [&](int into, int from) {
        nodes[into].length += nodes[from].length;
        return remove(from);
    };

    // Numeric next to alphanumeric: one alphanumeric segment when that is shorter, unless the cheaper way
    // is to give one of the two to a neighbouring 8-bit segment.
    for (int s = head; s >= 0 && nodes[s].next >= 0;) {
        int t = nodes[s].next;
        bool mixed = (isMode(s, ModeAlphanumeric) && isMode(t, ModeNumeric)) ||
                     (isMode(s, ModeNumeric) && isMode(t, ModeAlphanumeric));
        int merged = bits(ModeAlphanumeric, nodes[s].length + nodes[t].length);
        if (!mixed || merged >= nodeBits(s) + nodeBits(t)) {
            s = t;
            continue;
        }
        int p = nodes[s].prev, q = nodes[t].next;
        int front = 0, behind = 0;
        bool useFront = false, useBehind = false;
        if (isMode(p, ModeByte)) {
            front = bits(ModeByte, nodes[p].length + nodes[s].length) + nodeBits(t);
            useFront = front <= merged + nodeBits(p);
        }
        if (isMode(q, ModeByte)) {
            behind = nodeBits(s) + bits(ModeByte, nodes[t].length + nodes[q].length);
            useBehind = behind <= merged + nodeBits(q);
        }
        if (useFront && useBehind) {
            useFront = front < behind;
            useBehind = !useFront;
        }
        if (useFront) {
            s = absorb(p, s);  // t now stands where s stood
        } else if (useBehind) {
            nodes[t].mode = ModeByte;
            absorb(t, q);
        } else {
            if (isMode(q, ModeAlphanumeric))
                absorb(t, q);
            nodes[s].mode = ModeAlphanumeric;
            absorb(s, t);
            if (isMode(p, ModeAlphanumeric))
                s = absorb(p, s);
        }
    }

    // Short segments between others: into 8-bit when the joined form costs fewer bits, counting the
    // header saved for each 8-bit neighbour the new segment joins.
    const int byteHeader = 4 + kCountBitsByte[group];
    for (int s = head; s >= 0 && nodes[s].next >= 0;) {
        int t = nodes[s].next;
        int p = nodes[s].prev, q = nodes[t].next;
        int asByte = bits(ModeByte, nodes[s].length + nodes[t].length);
        if (isMode(p, ModeByte))
            asByte -= byteHeader;
        if (isMode(q, ModeByte))
            asByte -= byteHeader;
        if (asByte >= nodeBits(s) + nodeBits(t)) {
            s = t;
            continue;
        }
        if (isMode(p, ModeByte)) {
            absorb(p, s);
            s = p;
        }
        if (isMode(q, ModeByte))
            absorb(t, q);
        nodes[s].mode = ModeByte;
        absorb(s, t);
        s = nodes[s].prev >= 0 ? nodes[s].prev : s;
    }

    m_segments.clear();
    for (int k = head; k >= 0; k = nodes[k].next)
        m_segments.push_back({nodes[k].mode, nodes[k].length});
}

bool CQrSymbol::WriteBits(const std::uint8_t* text, int group) {
    BitWriter out(m_dataBits, kMaxDataBits);
    for (const Segment& seg : m_segments) {
        int countBits = CountBits(seg.mode, group);
        if (!out.Put(seg.mode, 4) ||
            !out.Put(static_cast<std::uint32_t>(seg.length) & ((1u << countBits) - 1), countBits))
            return false;
        const std::uint8_t* p = text;
        text += seg.length;
        switch (seg.mode) {
        case ModeNumeric:
            for (int n = seg.length; n > 0; n -= 3, p += 3) {
                int digits = std::min(n, 3);
                std::uint32_t v = 0;
                for (int k = 0; k < digits; ++k)
                    v = v * 10 + (p[k] - '0');
                if (!out.Put(v, digits == 3 ? 10 : digits == 2 ? 7 : 4))
                    return false;
            }
            break;
        case ModeAlphanumeric:
            for (int n = seg.length; n > 0; n -= 2, p += 2) {
                bool ok = n >= 2 ? out.Put(static_cast<std::uint32_t>(45 * kAlphanumeric[p[0]] + kAlphanumeric[p[1]]), 11)
                                 : out.Put(static_cast<std::uint32_t>(kAlphanumeric[p[0]]), 6);
                if (!ok)
                    return false;
            }
            break;
        default:
            for (int n = 0; n < seg.length; ++n)
                if (!out.Put(p[n], 8))
                    return false;
            break;
        }
    }
    m_dataBitCount = out.Bits();
    return true;
}

bool CQrSymbol::Encode(int level, int version, bool allowLarger, int mask, const char* text, int length) {
    m_version = 0;
    m_moduleCount = 0;
    m_codewordCount = 0;
    m_segments.clear();
    m_picture.clear();
    if (level < 0 || level > 3 || version < 0 || version > 40 || mask < 0 || mask > 7 || text == nullptr)
        return false;
    if (length <= 0)
        length = static_cast<int>(std::strlen(text));
    // Nothing longer than the numeric capacity of version 40 at level L can fit.
    if (length == 0 || length > 7089)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);

    int chosen = 0;
    for (int group = version == 0 ? 0 : GroupOf(version); group < 3 && chosen == 0; ++group) {
        SplitSegments(bytes, length, group);
        if (!WriteBits(bytes, group))
            continue;
        int needed = (m_dataBitCount + 7) / 8;
        for (int v = std::max(version, kGroupFirst[group]); v <= kGroupLast[group]; ++v) {
            if (DataCodewords(v, level) >= needed) {
                chosen = v;
                break;
            }
        }
    }
    if (chosen == 0 || (version != 0 && chosen != version && !allowLarger)) {
        m_segments.clear();
        return false;
    }
    m_level = level;
    m_version = chosen;
    m_mask = mask;
    m_moduleCount = 4 * chosen + 17;
    MakeCodewords();
    PlaceModules();
    return true;
}

void CQrSymbol::MakeCodewords() {
    const int dataBytes = DataCodewords(m_version, m_level);
    // Terminator (up to four zero bits) and zero bits to the byte boundary: the bit writer cleared the
    // rest of the last byte it began, so whole zero bytes follow. Then the pad codewords.
    int used = (m_dataBitCount + std::min(4, dataBytes * 8 - m_dataBitCount) + 7) / 8;
    for (int i = (m_dataBitCount + 7) / 8; i < used; ++i)
        m_dataBits[i] = 0;
    for (int i = used; i < dataBytes; ++i)
        m_dataBits[i] = (i - used) % 2 == 0 ? 0xEC : 0x11;

    // Blocks: the short ones first, each long block one data codeword longer.
    const int blocks = kBlocks[m_level][m_version];
    const int ecLength = kEcPerBlock[m_level][m_version];
    const int total = TotalCodewords(m_version);
    const int longBlocks = total % blocks;
    const int shortData = total / blocks - ecLength;
    std::uint8_t ec[81][30];
    int start[82];
    for (int b = 0, offset = 0; b < blocks; ++b) {
        start[b] = offset;
        int len = shortData + (b >= blocks - longBlocks ? 1 : 0);
        ReedSolomon(m_dataBits + offset, len, ecLength, ec[b]);
        offset += len;
    }
    start[blocks] = dataBytes;

    int n = 0;
    for (int i = 0; i <= shortData; ++i)
        for (int b = 0; b < blocks; ++b)
            if (start[b] + i < start[b + 1])
                m_codewords[n++] = m_dataBits[start[b] + i];
    for (int i = 0; i < ecLength; ++i)
        for (int b = 0; b < blocks; ++b)
            m_codewords[n++] = ec[b][i];
    m_codewordCount = n;
}

void CQrSymbol::SetFunction(int row, int column, bool dark) {
    m_matrix[row][column] = dark ? (kFunction | kDarkFunction) : kFunction;
}

void CQrSymbol::FinderPattern(int row, int column) {
    // The 7x7 pattern and its light separator, clipped at the symbol's edges.
    for (int dr = -1; dr <= 7; ++dr) {
        for (int dc = -1; dc <= 7; ++dc) {
            int r = row + dr, c = column + dc;
            if (r < 0 || c < 0 || r >= m_moduleCount || c >= m_moduleCount)
                continue;
            bool ring = dr == 0 || dr == 6 || dc == 0 || dc == 6;
            bool centre = dr >= 2 && dr <= 4 && dc >= 2 && dc <= 4;
            bool inside = dr >= 0 && dr <= 6 && dc >= 0 && dc <= 6;
            SetFunction(r, c, inside && (ring || centre));
        }
    }
}

void CQrSymbol::AlignmentPattern(int row, int column) {
    for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc)
            SetFunction(row + dr, column + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
}

void CQrSymbol::FormatInformation() {
    static constexpr int kLevelCode[4] = {1, 0, 3, 2};
    int data = kLevelCode[m_level] << 3 | m_mask;
    int bits = ((data << 10) | BchRemainder(data, 0x537, 10)) ^ 0x5412;
    const int n = m_moduleCount;
    auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
    // Beside the top-left finder.
    for (int i = 0; i <= 5; ++i)
        SetFunction(i, 8, bit(i));
    SetFunction(7, 8, bit(6));
    SetFunction(8, 8, bit(7));
    SetFunction(8, 7, bit(8));
    for (int i = 9; i < 15; ++i)
        SetFunction(8, 14 - i, bit(i));
    // Split between the other two finders, with the module that is always dark.
    for (int i = 0; i < 8; ++i)
        SetFunction(8, n - 1 - i, bit(i));
    for (int i = 8; i < 15; ++i)
        SetFunction(n - 15 + i, 8, bit(i));
    SetFunction(n - 8, 8, true);
}

void CQrSymbol::VersionInformation() {
    if (m_version < 7)
        return;
    int bits = (m_version << 12) | BchRemainder(m_version, 0x1F25, 12);
    const int n = m_moduleCount;
    for (int i = 0; i < 18; ++i) {
        bool dark = ((bits >> i) & 1) != 0;
        int a = n - 11 + i % 3, b = i / 3;
        SetFunction(b, a, dark);  // above the bottom-left finder
        SetFunction(a, b, dark);  // left of the top-right finder
    }
}

void CQrSymbol::PlaceModules() {
    const int n = m_moduleCount;
    for (int r = 0; r < n; ++r)
        std::memset(m_matrix[r], 0, static_cast<std::size_t>(n));

    FinderPattern(0, 0);
    FinderPattern(0, n - 7);
    FinderPattern(n - 7, 0);
    FormatInformation();  // reserves the areas; written again below once the mask is known
    VersionInformation();
    const std::uint8_t* align = kAlignment[m_version];
    for (int i = 0; i < 8 && align[i] != 0; ++i)
        for (int j = 0; j < 8 && align[j] != 0; ++j)
            if (!(m_matrix[align[i]][align[j]] & kFunction))
                AlignmentPattern(align[i], align[j]);
    for (int i = 0; i < n; ++i) {
        if (!(m_matrix[6][i] & kFunction))
            SetFunction(6, i, i % 2 == 0);
        if (!(m_matrix[i][6] & kFunction))
            SetFunction(i, 6, i % 2 == 0);
    }

    // Codewords in two-module columns from the bottom right, up and down in turn, skipping column 6.
    const int totalBits = m_codewordCount * 8;
    int bit = 0;
    for (int right = n - 1; right >= 1; right -= 2) {
        if (right == 6)
            right = 5;
        bool upward = ((right + 1) & 2) == 0;
        for (int step = 0; step < n; ++step) {
            int row = upward ? n - 1 - step : step;
            for (int c = right; c >= right - 1; --c) {
                std::uint8_t& cell = m_matrix[row][c];
                if (cell & kFunction)
                    continue;
                if (bit < totalBits && ((m_codewords[bit >> 3] >> (7 - (bit & 7))) & 1))
                    cell |= kDataBit;
                ++bit;
                bool dark = ((cell & kDataBit) != 0) != MaskBit(m_mask, row, c);
                if (dark)
                    cell |= kDarkData;
            }
        }
    }
    FormatInformation();
}

bool CQrSymbol::Draw(int moduleSize) {
    if (m_version == 0 || moduleSize <= 0)
        return false;
    const int n = m_moduleCount;
    // Large symbols get smaller modules (the rows are padded square, so the picture may exceed 64 KiB).
    int size = std::min(moduleSize, 65474 / ((n + 23) * (n + 23)) * 8);
    int side = size * (n + 8);
    int stride = barcode::RowBytes(side);
    // The pixel data is square in row bits: the rows past the picture's height stay white.
    std::size_t pixelBytes = static_cast<std::size_t>(stride) * 8 * static_cast<std::size_t>(stride);
    m_picture.assign(kBmpHeaderSize + pixelBytes, 0);
    barcode::WriteMonoBmpHeader(m_picture.data(), side, side, static_cast<std::uint32_t>(pixelBytes));
    std::uint8_t* pixels = m_picture.data() + kBmpHeaderSize;
    const int quiet = 4 * size;
    for (int y = 0; y < n; ++y) {
        // Rows bottom-up: the module row's lowest pixel row comes first.
        std::uint8_t* first = pixels + static_cast<std::size_t>(side - quiet - (y + 1) * size) * stride;
        bool any = false;
        for (int x = 0; x < n; ++x) {
            if (IsDark(y, x)) {
                FillRun(first, quiet + x * size, size);
                any = true;
            }
        }
        if (!any)
            continue;
        for (int k = 1; k < size; ++k)
            std::memcpy(first + static_cast<std::size_t>(k) * stride, first, static_cast<std::size_t>(stride));
    }
    return true;
}

bool CQrSymbol::Save(const std::filesystem::path& file, int moduleSize) {
    if (!Draw(moduleSize))
        return false;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        return false;
    bool ok = std::fwrite(m_picture.data(), 1, m_picture.size(), out) == m_picture.size();
    return std::fclose(out) == 0 && ok;
}

} // namespace orvik
