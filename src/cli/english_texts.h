#pragma once

// The English of the command line's texts, by their Russian.

namespace talver::cli {

// nullptr for a text the table does not hold.
const char* EnglishText(const char* russian);

}  // namespace talver::cli
