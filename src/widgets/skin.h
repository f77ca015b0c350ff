#pragma once

namespace lirvane {

// The program's look: Fusion with its own style sheet when on, the platform's plain
// style when off.
void applySkin(bool active);
bool skinActive();

} // namespace lirvane
