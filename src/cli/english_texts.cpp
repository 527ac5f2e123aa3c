#include "cli/english_texts.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace talver::cli {

namespace {

struct Pair {
    const char* russian;
    const char* english;
};

// Each text as the sources write it, with its %1 %2 in the same order.
constexpr Pair kTexts[] = {
#include "cli/english_texts.inc"
};

}  // namespace

const char* EnglishText(const char* russian) {
    static const std::unordered_map<std::string_view, const char*> table = [] {
        std::unordered_map<std::string_view, const char*> made;
        for (const Pair& pair : kTexts)
            made.emplace(pair.russian, pair.english);
        return made;
    }();
    const auto it = table.find(russian);
    return it == table.end() ? nullptr : it->second;
}

}  // namespace talver::cli
