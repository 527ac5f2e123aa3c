#pragma once

#include <QRect>

namespace talver {

class Form1;

// Lays the tab strip, the panels and the growing controls out for the
// window's current client size.
void ApplyWindowLayout(Form1& form, const QRect& tabClient);

}  // namespace talver
