#pragma once

#include <QString>

namespace talver {

// The about tab's help text, every line ending in "\r\n".
QString BuildAboutText();

}  // namespace talver
