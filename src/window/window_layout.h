#pragma once

#include <QMargins>
#include <QRect>

namespace talver {

class Form1;

// The margin between the tab strip, the panels and the growing controls, in
// pixels.  A seventh of it, one pixel, is the tab strip's side margin.
constexpr int kLayoutMargin = 7;

// The geometries the layout sets, each in its parent's coordinates: the tab
// strip and the panels in the window's client area, the text boxes and
// Frame3 in their panels, List1 in Frame3.
struct WindowGeometry {
    QRect TabStrip1;
    QRect Frame1;
    QRect Text1;
    QRect Text2;
    QRect Frame2;
    QRect Frame3;
    QRect List1;
    QRect Frame4;
    QRect Text5;
    // "Подобрать" in the text panel's row of buttons; empty while it is
    // hidden for want of room.
    QRect Command7;

    bool operator==(const WindowGeometry&) const = default;
};

// What the layout reads of the window: the client size, the height of the
// status bar docked along its bottom, and how far the tab strip's client
// rectangle (below its tabs) lies inside the strip's own rectangle.  Those
// insets belong to the style, not to the strip's size, so the client
// rectangle of the strip's new size follows from them.
struct LayoutInput {
    int clientWidth = 0;
    int clientHeight = 0;
    int statusBarHeight = 0;
    QMargins tabClientInsets;
};

// The new geometries for the window's client size.  A size whose guard
// fails keeps its value in previous, as do the tops the layout never sets.
// Half pixels (1.5 m, and half of an even panel width less 1.5 m) round
// down, so the odd pixel lands on the right-hand margin.
WindowGeometry LayOutWindow(const LayoutInput& input, const WindowGeometry& previous);

WindowGeometry CurrentGeometry(const Form1& form);

// Lays the window out for its current client size.  tabClient is the tab
// strip's client rectangle at the strip's current geometry.
void ApplyWindowLayout(Form1& form, const QRect& tabClient);

}  // namespace talver
