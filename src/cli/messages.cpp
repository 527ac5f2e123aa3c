#include "cli/messages.h"

#include "cli/english_texts.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace talver::cli {

namespace {

// What one locale variable says: true for English, false for another
// language, nothing when it is unset or empty.
int Language(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value)
        return -1;
    const std::string_view name(value);
    const bool english = name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("en");
    return english ? 1 : 0;
}

bool FindEnglish() {
    // LANGUAGE is a list ("ru:en"): its first entry decides.
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        const std::string_view first = std::string_view(list).substr(0, std::strcspn(list, ":"));
        if (!first.empty())
            return first.starts_with("en");
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const int language = Language(variable); language >= 0)
            return language == 1;
    return true;  // no locale at all is the C locale
}

}  // namespace

bool SpeaksEnglish() {
    static const bool english = FindEnglish();
    return english;
}

QString Tr(const char* russian) {
    if (SpeaksEnglish())
        if (const char* english = EnglishText(russian))
            return QString::fromUtf8(english);
    return QString::fromUtf8(russian);
}

}  // namespace talver::cli
