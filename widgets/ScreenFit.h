// Keeps top-level windows inside the screen's available area.
#pragma once

class QScreen;
class QWidget;

namespace vantrel {

// Shrinks `window` (not below what its layout needs) so that it fits in the
// available area of `screen` (the window's own screen when null), with room
// for the window frame, and centres it there.
void FitToScreen(QWidget* window, QScreen* screen = nullptr);

}  // namespace vantrel
