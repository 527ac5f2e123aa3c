/*
 * Turns the words of a command line into options and operands, and finds which long option a
 * shortened name stands for. ParseArguments walks the words once; it resolves long names through
 * MatchLongName and short ones through ByShort, and stores both under the long name, so callers
 * ask for one key whichever form was typed. It stops at the first usage error, so the results are
 * to be read after it has returned true.
 */
#include "cli/arguments.h"

#include "cli/messages.h"

namespace talver::cli {

// back() needs a list that is not empty. A successful parse guarantees that, since a flag stores
// "" too; a failed one may leave an empty list behind.
std::optional<std::string> ParsedArguments::value(const std::string& longName) const {
    const auto it = values.find(longName);
    if (it == values.end())
        return std::nullopt;
    return it->second.back();
}

std::vector<std::string> ParsedArguments::all(const std::string& longName) const {
    const auto it = values.find(longName);
    return it == values.end() ? std::vector<std::string>{} : it->second;
}

const char* MatchLongName(const std::string& word, const std::vector<const char*>& names,
                          std::vector<const char*>& ambiguous) {
    // An exact name wins before prefixes are tried, so an option whose name begins another's can
    // still be given. With "to" and "translit", "to" is found at once, "tr" gives translit, and
    // "t" is ambiguous.
    ambiguous.clear();
    for (const char* name : names)
        if (word == name)
            return name;
    for (const char* name : names)
        if (std::string_view(name).starts_with(word))
            ambiguous.push_back(name);
    // A single candidate is a match, so the list is emptied: callers tell "unknown" from
    // "ambiguous" by whether it holds anything.
    if (ambiguous.size() == 1) {
        const char* only = ambiguous.front();
        ambiguous.clear();
        return only;
    }
    return nullptr;
}

namespace {

const OptionSpec* ByShort(const std::vector<OptionSpec>& options, char name) {
    for (const OptionSpec& option : options)
        if (option.shortName != 0 && option.shortName == name)
            return &option;
    return nullptr;
}

// The result is UTF-8, which the commands read back with QString::fromStdString.
std::string Arg(const QString& text, const std::string& argument) {
    return text.arg(QString::fromLocal8Bit(argument.data(), qsizetype(argument.size()))).toStdString();
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                    ParsedArguments& parsed, std::string& error) {
    std::vector<const char*> names;
    for (const OptionSpec& option : options)
        names.push_back(option.longName);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            parsed.operands.insert(parsed.operands.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            return true;
        }
        if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
            const std::size_t equals = word.find('=');
            // For "--from=auto", equals is 6, so 4 characters are taken from position 2: "from".
            const std::string given = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            std::vector<const char*> candidates;
            const char* match = MatchLongName(given, names, candidates);
            if (!match) {
                if (candidates.empty()) {
                    error = Arg(Tr("неизвестный параметр «--%1»"), given);
                } else {
                    std::string list;
                    for (const char* candidate : candidates)
                        list += std::string(list.empty() ? "" : ", ") + "--" + candidate;
                    error = Arg(Tr("параметр «--%1» неоднозначен"), given) + ": " + list;
                }
                return false;
            }
            // Comparing pointers is enough here: `names` holds the options' own pointers and
            // MatchLongName returns one of them, so the search cannot come up empty.
            const OptionSpec& option = *std::find_if(options.begin(), options.end(), [match](const OptionSpec& o) {
                return o.longName == match;
            });
            const std::string name = option.longName;
            if (!option.takesValue) {
                if (equals != std::string::npos) {
                    error = Arg(Tr("параметр «--%1» не принимает значения"), name);
                    return false;
                }
                parsed.values[name].push_back("");
            } else if (equals != std::string::npos) {
                // The first "=" ends the name, so the value may hold further ones; "--to=" gives
                // an empty value, not an error.
                parsed.values[name].push_back(word.substr(equals + 1));
            } else if (i + 1 < args.size()) {
                // The next word is the value even if it begins with a dash; ++i keeps the outer
                // loop from reading it again.
                parsed.values[name].push_back(args[++i]);
            } else {
                error = Arg(Tr("параметру «--%1» нужно значение"), name);
                return false;
            }
            continue;
        }
        if (word.size() > 1 && word[0] == '-') {
            // A bundle of short options; the first that takes a value takes
            // the rest of the word, or the next word.
            for (std::size_t k = 1; k < word.size(); ++k) {
                const OptionSpec* option = ByShort(options, word[k]);
                if (!option) {
                    error = Arg(Tr("неизвестный параметр «-%1»"), std::string(1, word[k]));
                    return false;
                }
                std::vector<std::string>& values = parsed.values[option->longName];
                if (!option->takesValue) {
                    values.push_back("");
                    continue;
                }
                // In "-cfauto" with the flag c and an f that takes a value, c is stored first and
                // f gets "auto"; "-cf auto" comes to the same.
                if (k + 1 < word.size())
                    values.push_back(word.substr(k + 1));
                else if (i + 1 < args.size())
                    values.push_back(args[++i]);
                else {
                    error = Arg(Tr("параметру «-%1» нужно значение"), std::string(1, word[k]));
                    return false;
                }
                // What is left of the word was the value, so its letters must not be looked up as
                // options.
                break;
            }
            continue;
        }
        // "-" alone is an operand: standard input.
        parsed.operands.push_back(word);
    }
    return true;
}

}  // namespace talver::cli
