#pragma once
// Waiting for the office on the window's thread without freezing the window:
// the start runs on a worker while the event loop keeps painting and timers
// keep firing (input is held back), with a busy cursor and the operation text.

#include <QString>

#include <functional>

namespace orvik {

class OfficeService;

// The operation text while the office starts.
inline const QString kOfficeStartingText = QStringLiteral("当前操作：-----正在启动电子表格程序，请稍候……");

// The status pane's text: a text to show, or an empty one when the operation ended.
using StatusTextFn = std::function<void(const QString&)>;

// True when the office runs (at once when it is ready); false when it could
// not be started (OfficeService::LastError says why).
bool WaitForOffice(OfficeService& office, const StatusTextFn& status);

} // namespace orvik
