#pragma once

class QCoreApplication;

namespace lirvane {

// Enter on a focused push button presses that button, in every window, as Space does;
// Enter anywhere else keeps going to the window's default button, the first Enter in a
// combo field whose whole text is selected too.
void pressFocusedButtonOnEnter(QCoreApplication *app);

} // namespace lirvane
