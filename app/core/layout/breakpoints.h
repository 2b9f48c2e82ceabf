#pragma once

class QWidget;

namespace zelmo {

// From this many logical pixels of window width the client shows two panes.
inline constexpr int kWideLayoutBreakpoint = 800;

inline bool isWideWidth(int width)
{
    return width >= kWideLayoutBreakpoint;
}

// Whether the window the widget lives in is wide (false without a widget).
bool isWideWindow(const QWidget* widget);

}  // namespace zelmo
