#pragma once
// Rules of the goods, piece-weight and collect-on-delivery dialogs that are
// worth a test without a window: the goods lines of a stored shipment
// replaced as a whole, the add-N rule and the current piece, the weight the
// pieces give, the collect checks, and the reading of typed amounts.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shipment/ShipmentRecords.h"

namespace orvik {

inline constexpr std::u16string_view kGoodsSaveFailedText = u"物品信息写入失败，原有物品信息未改变。";
inline constexpr std::u16string_view kNegativeValueText = u"数值不能为负数。";
inline constexpr std::u16string_view kNotANumberText = u"请输入数字。";
inline constexpr std::u16string_view kSettleTooLargeText = u"到付运费错误：下家结算小于向客户返款。";
inline constexpr std::u16string_view kGoodsReturnedTooLargeText = u"返还客户货款错误：大于实收代收货款。";

// Sizes bounded so that "length*width*height" and the rule letter fit clwh.
inline constexpr int kLargestDimension = 9999;
// npercent is one byte.
inline constexpr int kLargestPercent = 255;

// A typed number: blanks trimmed, empty is 0, '.' the decimal point whatever
// the locale says; empty for anything else.
std::optional<double> ParseAmount(std::u16string_view text);

// Replaces the goods lines of a stored shipment, under the store lock: the
// new lines are appended (ids from the file, written back into `lines`) and
// only when every append succeeded are the old lines removed. A failed append
// takes back the lines appended so far and keeps the old ones; false then.
bool ReplaceGoodsLines(CGoodsFile& goods, std::mutex& storeLock, int shipmentId, std::vector<GoodsRecord>& lines);

// Copies of a new piece added by "加" N beyond the piece itself, so that the
// list never exceeds `total`: min(N, free) - 1 when free = total - piecesBefore > 1.
int ExtraPieceCopies(int total, int piecesBefore, int n);

struct CurrentPiece {
    int index;   // into the piece list
    bool adding; // a new piece (index == list size) or an existing one
};
// After a refresh: the next new piece while the list is short of `total`,
// otherwise the existing piece after `index`, wrapping to the first.
CurrentPiece NextCurrentPiece(int listSize, int total, int index);

// Sum of the pieces' chargeable weights, grams.
std::int64_t PiecesChargeableGrams(std::span<const PieceRecord> pieces, char letter);

struct CollectAmounts {
    double settle = 0;        // fsettle
    double goodsTotal = 0;    // fgoodst
    double goodsReturned = 0; // fgoodsc
};
// The OK rules of the collect-on-delivery dialog. Empty message: the amounts
// (completed) are taken; otherwise the message to show and the dialog stays.
std::u16string_view CheckCollect(bool collect, double fee, CollectAmounts& amounts);

} // namespace orvik
