#pragma once
// Short signals for the operator (a print run's end). The program installs
// the desktop's own beep at start; tests install a recorder. Without one,
// nothing sounds.

#include <functional>

namespace orvik {

using BeepFunction = std::function<void(int hertz, int milliseconds)>;

void SetBeepFunction(BeepFunction beep);
void Beep(int hertz, int milliseconds);

} // namespace orvik
