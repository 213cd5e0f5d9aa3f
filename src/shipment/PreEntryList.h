#pragma once
// The pre-entry list without its window: the row texts of a local shipment,
// the filter, the question-mark check, the waybill print selection, and the
// changes the list's actions make to the shipment file under the store lock.

#include <array>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/BaseData.h"
#include "server/LoginState.h"
#include "server/TransferJob.h"
#include "shipment/ShipmentRecords.h"

namespace orvik {

enum class ListAlign { Left, Centre, Right };
struct ListColumn {
    std::u16string_view title;
    int width;
    ListAlign align;
};
inline constexpr int kPreEntryColumnCount = 34;
const std::array<ListColumn, kPreEntryColumnCount>& PreEntryColumns();

inline constexpr int kStatusColumn = 2;
inline constexpr int kNumberColumn = 4;
inline constexpr int kAmountColumn = 8;
inline constexpr int kKindColumn = 10;
inline constexpr int kMarkColumn = 1;
inline constexpr int kWeightColumn = 7;

// Columns 0-33 of a shipment's row; column 0 is the running number `row`.
std::vector<std::u16string> PreEntryRow(const ShipmentRecord& shipment, const CBaseData& baseData, int row);

// 0 unmarked only, 1 marked only, 2 all.
bool PassesFilter(const ShipmentRecord& shipment, int filter);

// The first field holding a '?' that is not part of a double-byte
// character, named as the list's status column shows it; "ok" when none.
std::u16string_view QuestionMarkField(const ShipmentRecord& shipment);

inline constexpr std::u16string_view kNothingToPrintText = u"没有在列表中选中要打印面单的记录。";
// Waybill printing takes the selected rows from the last one upward and stops
// at a number that is not tidied. Empty optional: the message to show is in `message`.
std::optional<std::vector<int>> WaybillPrintSelection(std::span<const int> selectedIds,
                                                      std::span<const std::u16string> numbers,
                                                      std::u16string& message);

struct ShipmentStore;

// The list's actions on the records, each under the store lock and flushed.
// Ids whose shipment is gone are skipped. Return the ids actually changed.
std::vector<int> SetShipmentMarks(ShipmentStore& store, std::span<const int> ids, bool marked);
// Refused (nothing changed, empty) when the name does not fit the kind field.
std::optional<std::vector<int>> ChangeShipmentKind(ShipmentStore& store, std::span<const int> ids,
                                                   std::string_view kindName);
// The pricing job's builder: each shipment's request built under the store
// lock, its express kind sent by the base data's code.
CTransferJob::Builder MakePriceBuilder(ShipmentStore& store, const LoginState& login, const CBaseData& baseData);
// A price in hundredths above 0 becomes the shipment's fee; false otherwise.
bool ApplyShipmentPrice(ShipmentStore& store, int id, int hundredths);

} // namespace orvik
