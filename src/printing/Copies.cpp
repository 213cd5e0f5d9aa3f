#include "printing/Copies.h"

#include <algorithm>

namespace orvik {

int CopiesCode(int count, bool forced) {
    if (count < kMinCopies)
        return kMinCopies;
    if (count > kMaxCopies)
        return kMaxCopies;
    return forced ? count + kForcedCopiesMark : count;
}

int PrintCopies(int code) {
    // A negative code leaves a negative remainder: raised to 1 like any other.
    return std::clamp(code % 10, kMinCopies, kMaxCopies);
}

} // namespace orvik
