/*
 * Holds the arithmetic behind a shipment's weights and the fields derived from its pieces. A
 * piece's volume is divided according to the rule letter, then compared or mixed with its weighed
 * grams, in 128-bit numbers that are clamped to 64 bits at the end. DeriveShipmentFields writes
 * the results of the piece list into the record, and expects fweight and iitem to be set before it
 * is called.
 */
#include "shipment/ShipmentRules.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <cstring>

namespace orvik {

namespace {

bool IsVolumeLetter(char letter) { return letter == 'D' || letter == 'T' || letter == 'E'; }

std::int64_t ClampToInt64(__int128 v) {
    constexpr __int128 hi = std::numeric_limits<std::int64_t>::max();
    constexpr __int128 lo = std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v > hi ? hi : (v < lo ? lo : v));
}

} // namespace

std::optional<std::int32_t> ToScaledInt(double x, int scale) {
    // Extended precision keeps x * scale as close to the decimal the operator typed as it gets.
    long double v = static_cast<long double>(x) * scale;
    // The nudge of 0.1 away from zero mends products that fall just short: 0.29 * 100 may come to
    // 28.999..., which becomes 29.099... and truncates to 29. It does not round, so 12.346 at
    // scale 100 gives 1234.
    v += (v < 0.01L) ? -0.1L : 0.1L;
    long double t = std::trunc(v);
    // The range is tested before the cast, because converting a value that does not fit, or NaN,
    // is undefined.
    if (!std::isfinite(t) || t > std::numeric_limits<std::int32_t>::max() ||
        t < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<std::int32_t>(t);
}

int VolumeDivisor(char letter) {
    switch (letter) {
    case 'D': return 5;
    case 'T': return 3;
    case 'E': return 8;
    default: return 6;
    }
}

std::int64_t VolumeGrams(std::int32_t length, std::int32_t width, std::int32_t height, char letter) {
    // Widened before the first multiplication; three 32-bit sizes can exceed 64 bits. For 60*40*30
    // cm and divisor 6 the result is 72000 / 6 = 12000 grams.
    __int128 volume = static_cast<__int128>(length) * width * height;
    return ClampToInt64(volume / VolumeDivisor(letter));
}

std::int64_t ChargeableWeight(std::int32_t length, std::int32_t width, std::int32_t height, std::int32_t grams,
                              std::uint8_t percent, char letter) {
    if (percent == 0)
        return grams;
    std::int64_t volume = VolumeGrams(length, width, height, letter);
    if (volume <= grams)
        return grams;
    if (percent >= 100)
        return volume;
    // With 12000 g by volume, 8000 g weighed and 50 percent this gives (600000 + 400000) / 100 =
    // 10000 g. Percentages from 100 up have returned already, so neither share is negative.
    __int128 mixed = static_cast<__int128>(percent) * volume + static_cast<__int128>(100 - percent) * grams;
    return ClampToInt64(mixed / 100);
}

void DeriveShipmentFields(ShipmentRecord& shipment, std::span<const PieceRecord> pieces, int goodsLines,
                          char letter, bool marked) {
    // The default, kept when the pieces give no usable weight.
    shipment.fweighed = shipment.fweight;
    char lwh[sizeof shipment.clwh] = {};
    std::size_t used = 0;
    if (pieces.size() == 1) {
        const PieceRecord& piece = pieces[0];
        if (piece.ilong >= 1 && piece.iwidth >= 1 && piece.iheight >= 1) {
            char text[48];
            int n = std::snprintf(text, sizeof text, "%d*%d*%d", static_cast<int>(piece.ilong),
                                  static_cast<int>(piece.iwidth), static_cast<int>(piece.iheight));
            // Room for the text, the rule letter and the terminator; larger sizes
            // than the field can show are left out rather than cut short.
            std::size_t room = sizeof lwh - 1 - (IsVolumeLetter(letter) ? 1 : 0);
            if (n > 0 && static_cast<std::size_t>(n) <= room) {
                std::memcpy(lwh, text, static_cast<std::size_t>(n));
                used = static_cast<std::size_t>(n);
            }
            if (piece.iweight / 1000.0 > 0.0001)
                shipment.fweighed = piece.iweight / 1000.0;
        }
    } else if (pieces.size() >= 2) {
        double sum = 0;
        // Pieces beyond iitem are not weighed; an iitem of 0 or less counts none, and fweight
        // stays.
        std::size_t counted = shipment.iitem > 0 ? static_cast<std::size_t>(shipment.iitem) : 0;
        for (std::size_t i = 0; i < pieces.size() && i < counted; ++i)
            sum += pieces[i].iweight / 1000.0;
        if (sum > 0.0001)
            shipment.fweighed = sum;
    }
    // The buffer starts zeroed and the room check kept a byte free, so the text stays terminated.
    // Without a size the letter stands alone.
    if (IsVolumeLetter(letter))
        lwh[used] = letter;
    std::memcpy(shipment.clwh, lwh, sizeof lwh);
    shipment.ngoodslines = goodsLines;
    shipment.npiecelines = static_cast<std::int32_t>(pieces.size());
    shipment.bmark = marked ? 1 : 0;
}

} // namespace orvik
