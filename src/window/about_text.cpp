/*
 * Builds the fixed heading that Form_Load puts before BuildAboutAdditions' text.
 */
#include "about_text.h"

namespace talver {

QString BuildAboutText() { return QStringLiteral("О ПРОГРАММЕ (Тальвер):\r\n"); }

}  // namespace talver
