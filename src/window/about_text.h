#pragma once

#include <QString>

namespace talver {

// The about tab's help text, every line ending in "\r\n".
QString BuildAboutText();

// What this version adds, in the same voice and layout, shown after the help
// text; it corrects what the help text says of checks and of undo.
QString BuildAboutAdditions();

}  // namespace talver
