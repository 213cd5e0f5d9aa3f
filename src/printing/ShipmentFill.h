#pragma once
// Filling a label sheet or a waybill: a copy of the template's workbook in
// DATA_TEMP, every value the template places written into its cell, the
// barcode and QR pictures inserted, the sheet printed through the run's
// target, and the working files removed on every way out. No Qt; a fill
// takes copies of the shipment and of the templates it needs, so it may run
// on a worker thread while the window goes on.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printing/CellPlan.h"
#include "printing/LabelSheetLayout.h"
#include "printing/PrintTemplate.h"
#include "printing/PrintValues.h"
#include "shipment/ShipmentRecords.h"

namespace orvik {

class CBaseData;
class CExcelAutomation;
class CGoodsDictionary;
class OfficeService;
class Prompt;

inline constexpr std::u16string_view kNoLabelTemplateText = u"没有选择可用的标签模版。";
inline constexpr std::u16string_view kNoWaybillTemplateText = u"没有选择可用的面单模版。";

// A shipment with its goods lines (and, for an invoice, its piece lines),
// copied out of the files (or fetched).
struct ShipmentToPrint {
    ShipmentRecord record{};
    std::vector<GoodsRecord> goods;
    std::vector<PieceRecord> pieces;
};

// What one fill came to. A failure says why in the operator's words; a
// failure of the print target itself (the printer, the spooler, the office)
// is marked, as every later fill of the run would fail the same way.
struct FillResult {
    enum class Status { Done, Failed, TargetFailed, Stopped };
    Status status = Status::Done;
    std::u16string error;

    static FillResult Fail(std::u16string text, Status status = Status::Failed) { return {status, std::move(text)}; }
    explicit operator bool() const { return status == Status::Done; }
};

struct FillServices {
    OfficeService* office = nullptr;
    Prompt* prompt = nullptr;                 // the office's error texts
    std::filesystem::path programFolder;      // DATA_TEMP below it
    const CBaseData* baseData = nullptr;
    const CGoodsDictionary* goods = nullptr;
    std::u16string account;                   // the logged-in operator
    // Prints pages 1 to `lastPage` (0: all) of the open workbook `copies`
    // times: to the printer or into the run's PDF. False when it did not.
    std::function<bool(CExcelAutomation&, int copies, int lastPage)> print;
    // Asked between the pages of a fill that prints several (a page per
    // piece): true ends the fill there. Unset: never.
    std::function<bool()> stopRequested;
    // Keeps alive what the pointers above point to when it is a copy made
    // for the run (the base data may be reloaded meanwhile).
    std::shared_ptr<const void> owned;
};

// What a waybill prints differently for a shipment record held on the
// server; the defaults are the waybill of a local or uploaded shipment.
struct WaybillFillOptions {
    bool goods = true;                 // the goods table and the goods names (alias, codes, duty, rate)
    std::vector<int> emptyFields;      // print fields that print nothing
    std::optional<std::u16string> date; // field 17 as given instead of the record's date
    bool transferCode39 = false;       // "转单号39码" prints "*cno*"
};

// The waybill of one shipment with `waybill` (the kind's own or the current
// one). Anything but Done: no page of it counts as printed.
FillResult FillWaybill(const ShipmentToPrint& shipment, const std::shared_ptr<const CPrintTemplate>& waybill,
                       const FillServices& services, int copiesCode, const WaybillFillOptions& options = {});

// One sheet of labels: slot i of `labels` in label slot i of the layout's
// template.
struct LabelToPrint {
    const ShipmentToPrint* shipment = nullptr;
    LabelSlot slot;
};

// What the waybill of `shipment` puts where on `waybill`, and one label
// sheet on `layout`: no office is asked.
CellPlan PlanWaybill(const ShipmentToPrint& shipment, const CPrintTemplate& waybill, const FillServices& services,
                     const WaybillFillOptions& options = {});
CellPlan PlanLabelSheet(const std::vector<LabelToPrint>& labels, const CLabelSheetLayout& layout,
                        const FillServices& services);

FillResult FillLabelSheet(const std::vector<LabelToPrint>& labels,
                          const std::shared_ptr<const CLabelSheetLayout>& layout, const FillServices& services,
                          int copiesCode);

} // namespace orvik
