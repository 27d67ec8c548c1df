#pragma once

class QWindow;

namespace voltaro {

// Whether a compositing manager runs on the X11 screen; false on any other
// platform, where the widget is drawn opaque.
bool isCompositing();

// Asks the X11 window manager to keep `window` below the others, on every
// workspace, and out of the task bar and the pager. Call after the native
// window exists and before it is shown; nothing happens off X11.
void setDesktopWidgetHints(QWindow& window);

}  // namespace voltaro
