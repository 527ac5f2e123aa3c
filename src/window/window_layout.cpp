#include "window_layout.h"

#include "form1.h"

namespace talver {

void ApplyWindowLayout(Form1&, const QRect&) {}

}  // namespace talver
