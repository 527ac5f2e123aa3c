#pragma once

#include "encoding/repair.h"

#include <QString>

namespace talver {

class EncodingTable;

// How a suggestion of "Подобрать" reads in its menu: the steps, then the
// first line of what they give.
//   Windows-1251 → KOI8-R: Привет мир
//   UTF-8 → Windows-1251, затем UTF-8 → Windows-1251: Привет мир
//   Текст уже читается: Привет мир
// A suggestion that loses characters says how many.
QString ChoiceText(const RepairCandidate& candidate, const EncodingTable& table);

// "UTF-8 → Windows-1251"
QString StepText(const RepairStep& step, const EncodingTable& table);

}  // namespace talver
