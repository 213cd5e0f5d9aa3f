#pragma once
// What the three query condition dialogs share.

namespace orvik::queryui {}
