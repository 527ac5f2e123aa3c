#include "cli/arguments.h"

namespace talver::cli {

std::optional<std::string> ParsedArguments::value(const std::string& longName) const {
    const auto it = values.find(longName);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

namespace {

const OptionSpec* ByLong(const std::vector<OptionSpec>& options, const std::string& name) {
    for (const OptionSpec& option : options)
        if (name == option.longName)
            return &option;
    return nullptr;
}

const OptionSpec* ByShort(const std::vector<OptionSpec>& options, char name) {
    for (const OptionSpec& option : options)
        if (option.shortName != 0 && option.shortName == name)
            return &option;
    return nullptr;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                    ParsedArguments& parsed, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            parsed.operands.insert(parsed.operands.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            return true;
        }
        if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
            const std::size_t equals = word.find('=');
            const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionSpec* option = ByLong(options, name);
            if (!option) {
                error = "неизвестный параметр «--" + name + "»";
                return false;
            }
            if (!option->takesValue) {
                if (equals != std::string::npos) {
                    error = "параметр «--" + name + "» не принимает значения";
                    return false;
                }
                parsed.values[name] = "";
            } else if (equals != std::string::npos) {
                parsed.values[name] = word.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                parsed.values[name] = args[++i];
            } else {
                error = "параметру «--" + name + "» нужно значение";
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
                    error = std::string("неизвестный параметр «-") + word[k] + "»";
                    return false;
                }
                if (!option->takesValue) {
                    parsed.values[option->longName] = "";
                    continue;
                }
                if (k + 1 < word.size())
                    parsed.values[option->longName] = word.substr(k + 1);
                else if (i + 1 < args.size())
                    parsed.values[option->longName] = args[++i];
                else {
                    error = std::string("параметру «-") + word[k] + "» нужно значение";
                    return false;
                }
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
