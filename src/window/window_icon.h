#pragma once

#include <QIcon>

namespace talver {

// The window's icon: the installed theme's "talver" where the theme has it
// in a form this Qt can draw, else the same picture drawn here.
QIcon WindowIcon();

// The drawn picture alone, in the common sizes.
QIcon DrawnWindowIcon();

}  // namespace talver
