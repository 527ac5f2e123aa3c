#include "window/window_layout.h"

#include "window/design_geometry.h"

#include "window/file_list_box.h"
#include "window/form1.h"
#include "window/tab_strip.h"

#include <QGroupBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QStatusBar>

#include <algorithm>
#include <cstdlib>

namespace talver {

namespace {

constexpr int m = kLayoutMargin;

// A guarded size: a value that is not positive leaves the old one.
int Guarded(int value, int previous) { return value > 0 ? value : previous; }

}  // namespace

WindowGeometry LayOutWindow(const LayoutInput& in, const WindowGeometry& previous) {
    WindowGeometry g = previous;

    g.TabStrip1 = QRect(m / 7, m, std::abs(in.clientWidth - 2 * (m / 7)),
                        std::abs(in.clientHeight - in.statusBarHeight - m));

    // The strip's client rectangle at its new size.
    const QMargins& inset = in.tabClientInsets;
    const int clientTop = g.TabStrip1.top() + inset.top();
    const int clientLeft = g.TabStrip1.left() + inset.left();
    const int clientWidth = g.TabStrip1.width() - inset.left() - inset.right();
    const int clientHeight = g.TabStrip1.height() - inset.top() - inset.bottom();

    g.Frame1 = QRect(clientLeft + m, clientTop, Guarded(clientWidth - 2 * m, previous.Frame1.width()),
                     Guarded(clientHeight - m, previous.Frame1.height()));

    const int panelWidth = g.Frame1.width();
    const int panelHeight = g.Frame1.height();
    g.Text1.setHeight(Guarded(panelHeight - g.Text1.top() - m, g.Text1.height()));
    g.Text2.setHeight(Guarded(panelHeight - g.Text2.top() - m, g.Text2.height()));
    // Two equal boxes with m at the left, between them and at the right:
    // width = panel / 2 - 1.5 m, only while panel / 2 - 3 m > 0.  In whole
    // pixels that is (panel - 3 m) / 2, rounded down, once panel > 6 m.
    if (panelWidth > 6 * m) {
        const int boxWidth = (panelWidth - 3 * m) / 2;
        g.Text1.moveLeft(m);
        g.Text1.setWidth(boxWidth);
        g.Text2.moveLeft(boxWidth + m + m);
        g.Text2.setWidth(boxWidth);
    }

    // "Подобрать" keeps its size and stands at the panel's right margin, in
    // line with Text2's right edge, never nearer than m to "Сохранить как
    // ..."; where it does not fit beside that button it is hidden, and the
    // row's designed buttons keep their places.
    const int rightEdge = g.Text2.right() + 1;
    const int repairLeft = std::max(design::kCommand5.right() + 1 + m, rightEdge - design::kCommand7.width());
    g.Command7 = repairLeft + design::kCommand7.width() <= rightEdge
                     ? QRect(repairLeft, design::kCommand7.top(), design::kCommand7.width(), design::kCommand7.height())
                     : QRect();

    g.Frame2 = g.Frame1;
    g.Frame3.moveLeft(m);
    g.Frame3.setWidth(std::abs(g.Frame2.width() - 2 * m));
    g.Frame3.setHeight(std::abs(g.Frame2.height() - g.Frame3.top() - m));
    g.List1.moveLeft(3 * m / 2);
    g.List1.setWidth(Guarded(g.Frame3.width() - 3 * m, g.List1.width()));
    g.List1.setHeight(Guarded(g.Frame3.height() - g.List1.top() - m, g.List1.height()));

    g.Frame4 = g.Frame1;
    g.Text5.moveLeft(m);
    g.Text5.setWidth(std::abs(g.Frame4.width() - 2 * m));
    g.Text5.setHeight(std::abs(g.Frame4.height() - m - g.Text5.top()));
    return g;
}

WindowGeometry CurrentGeometry(const Form1& form) {
    return {form.TabStrip1->geometry(), form.Frame1->geometry(), form.Text1->geometry(),
            form.Text2->geometry(),     form.Frame2->geometry(), form.Frame3->geometry(),
            form.List1->geometry(),     form.Frame4->geometry(), form.Text5->geometry(),
            form.Command7->isHidden() ? QRect() : form.Command7->geometry()};
}

void ApplyWindowLayout(Form1& form, const QRect& tabClient) {
    const QRect strip = form.TabStrip1->geometry();
    LayoutInput input;
    input.clientWidth = form.width();
    input.clientHeight = form.height();
    input.statusBarHeight = form.StatusBar1->height();
    input.tabClientInsets = QMargins(tabClient.left() - strip.left(), tabClient.top() - strip.top(),
                                     strip.right() - tabClient.right(), strip.bottom() - tabClient.bottom());

    const WindowGeometry g = LayOutWindow(input, CurrentGeometry(form));
    form.TabStrip1->setGeometry(g.TabStrip1);
    form.Frame1->setGeometry(g.Frame1);
    form.Text1->setGeometry(g.Text1);
    form.Text2->setGeometry(g.Text2);
    form.Frame2->setGeometry(g.Frame2);
    form.Frame3->setGeometry(g.Frame3);
    form.List1->setGeometry(g.List1);
    form.Frame4->setGeometry(g.Frame4);
    form.Text5->setGeometry(g.Text5);
    if (!g.Command7.isEmpty())
        form.Command7->setGeometry(g.Command7);
    form.Command7->setHidden(g.Command7.isEmpty());
}

}  // namespace talver
