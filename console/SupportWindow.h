#pragma once

namespace ov {

// What the console model needs of one remote-support window, so that the
// model owns the windows without knowing any widget.
//
// Closing a window runs the close handler it was built with, which removes
// the window from the model's table and drops this handle. Implementations
// therefore must not destroy their widget from this object's destructor
// while it is closing (delete it later, or let the widget own itself), and
// destroying a handle that was never closed must leave the window open.
class SupportWindow {
public:
    virtual ~SupportWindow() = default;
    // Shows the window in front of the others, as the key window.
    virtual void bringToFront() = 0;
    // Closes the window; its close handler runs as it closes.
    virtual void close() = 0;
};

} // namespace ov
