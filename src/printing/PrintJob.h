#pragma once
// A print run on its own thread: the waybills of a list of shipments, or
// their labels sheet by sheet, each fill on copies taken when its turn comes,
// all pages to one print target. The window stays free; the run reports each
// record printed, its progress, and its end (on every way out), and stops
// between records when asked.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/PrintTarget.h"
#include "printing/ShipmentFill.h"

namespace orvik {

class CTemplateStore;

inline constexpr std::u16string_view kNoLabelTemplateText = u"没有选择可用的标签模版。";
inline constexpr std::u16string_view kNoWaybillTemplateText = u"没有选择可用的面单模版。";

struct PrintJobHooks {
    // A copy of a shipment and its goods lines (taken under the store lock by
    // the caller's function); nothing when it is gone.
    std::function<std::optional<ShipmentToPrint>(int id)> fetch;
    // Called on the run's thread: a record whose waybill (or every label)
    // went to the target, the progress (done, total), the end (with whether
    // every record printed). The caller posts them to its own thread.
    std::function<void(int id)> printed;
    std::function<void(int done, int total)> progress;
    std::function<void(bool allPrinted)> ended;
};

class CPrintJob {
public:
    CPrintJob() = default;
    ~CPrintJob(); // asks the run to stop and waits for it
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    bool Running() const { return m_running; }
    // The run stops before its next record (or sheet).
    void RequestStop() { m_stop = true; }
    // Waits for a run that is ending.
    void Join();

    // Waybills of `ids` in order, each with its express kind's own waybill
    // template when it has one, else `current` (taken now). False when a run
    // is going on.
    bool StartWaybills(std::vector<int> ids, int copiesCode, std::shared_ptr<const CPrintTemplate> current,
                       const CTemplateStore* kindTemplates, FillServices services, PrintTargetSettings target,
                       PrintJobHooks hooks, std::chrono::milliseconds pause = std::chrono::milliseconds(200));
    // Labels of `ids` on sheets of `layout`, one per piece when the template
    // places "分单序". The run ends at the first sheet that fails.
    bool StartLabels(std::vector<int> ids, int copiesCode, std::shared_ptr<const CLabelSheetLayout> layout,
                     FillServices services, PrintTargetSettings target, PrintJobHooks hooks,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(200));

private:
    bool Begin();
    void Pause(std::chrono::milliseconds pause) const;

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
};

} // namespace orvik
