/*
 * Supplies the goods, piece and collect dialogs with checks and sums that need no window.
 * Replacing goods lines is the one job here that touches stored records, and it holds the store
 * lock from reading the old lines to the last flush. The rest work only on their arguments: piece
 * weights are summed through ChargeableWeight, and refused collect amounts come back as a message
 * text.
 */
#include "shipment/LineRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "shipment/ShipmentRules.h"

namespace orvik {

std::optional<double> ParseAmount(std::u16string_view text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return 0.0;
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        narrow += static_cast<char>(c);
    }
    const char* begin = narrow.data();
    if (*begin == '+')
        ++begin;
    double value = 0;
    // Parsing stops at the first unusable character, so "12,5" ends early and fails the end test.
    // "inf" and "nan" do parse, and the finite test turns them away.
    auto [end, error] = std::from_chars(begin, narrow.data() + narrow.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != narrow.data() + narrow.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool ReplaceGoodsLines(CGoodsFile& goods, std::mutex& storeLock, int shipmentId, std::vector<GoodsRecord>& lines) {
    std::lock_guard lock(storeLock);
    std::vector<GoodsRecord> old;
    goods.CopyByOwner(old, shipmentId);
    std::vector<int> appended;
    for (GoodsRecord& line : lines) {
        line.id = 0;
        line.ownerId = shipmentId;
        if (goods.Append(&line) < 0) {
            for (int id : appended)
                goods.RemoveById(id);
            goods.Flush();
            return false;
        }
        // Only ids given out by this call are kept, so undoing a failure cannot remove an old
        // line.
        appended.push_back(line.id);
    }
    // The old lines go only now, so a failure above never loses them; the
    // new run follows them, and with them gone it is the shipment's only run.
    for (const GoodsRecord& line : old)
        goods.RemoveById(line.id);
    goods.Flush();
    return true;
}

int ExtraPieceCopies(int total, int piecesBefore, int n) {
    // With total 5 and 2 pieces before, 3 are free: N = 10 gives min(10, 3) - 1 = 2 copies.
    int free = total - piecesBefore;
    return free > 1 ? std::min(n, free) - 1 : 0;
}

CurrentPiece NextCurrentPiece(int listSize, int total, int index) {
    if (listSize < total)
        return {listSize, true};
    if (listSize == 0)
        return {0, true};
    // An empty list has returned above, so the remainder never divides by zero. With 3 pieces,
    // index 2 wraps to 0.
    return {(index + 1) % listSize < 0 ? 0 : (index + 1) % listSize, false};
}

std::int64_t PiecesChargeableGrams(std::span<const PieceRecord> pieces, char letter) {
    // Each line is at most the 64-bit maximum already; the sum saturates there
    // too rather than wrap (lines from a damaged file or from the server).
    std::int64_t grams = 0;
    for (const PieceRecord& p : pieces) {
        std::int64_t line = ChargeableWeight(p.ilong, p.iwidth, p.iheight, p.iweight, p.npercent, letter);
        // A sum overflows only when both parts have the same sign, so the line's sign tells which
        // end to stop at.
        if (__builtin_add_overflow(grams, line, &grams))
            grams = line < 0 ? INT64_MIN : INT64_MAX;
    }
    return grams;
}

std::u16string_view CheckCollect(bool collect, double fee, CollectAmounts& amounts) {
    if (amounts.settle < 0 || amounts.goodsTotal < 0 || amounts.goodsReturned < 0)
        return kNegativeValueText;
    if (collect) {
        if (amounts.settle > fee)
            return kSettleTooLargeText;
        // A settlement of 0 means the whole fee; the same idea below turns a returned amount of 0
        // into the full goods total.
        if (amounts.settle == 0)
            amounts.settle = fee;
    } else {
        amounts.settle = 0;
    }
    if (amounts.goodsReturned > amounts.goodsTotal)
        return kGoodsReturnedTooLargeText;
    if (amounts.goodsReturned == 0)
        amounts.goodsReturned = amounts.goodsTotal;
    return {};
}

} // namespace orvik
