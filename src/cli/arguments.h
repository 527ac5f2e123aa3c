#pragma once

// The command line in the usual GNU form: long options with "=" or a
// separate value, a long option by any prefix that names it alone, short
// options alone, bundled or with their value attached, "--" ending the
// options.  Operands (files, folders) keep their bytes.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talver::cli {

struct OptionSpec {
    char shortName;          // 0: none
    const char* longName;    // without the dashes
    bool takesValue;
};

struct ParsedArguments {
    // By long name, every value in the order given; "" for a flag given.
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> operands;

    bool has(const std::string& longName) const { return values.count(longName) != 0; }
    // The last value given: a later option overrides an earlier one.
    std::optional<std::string> value(const std::string& longName) const;
    std::vector<std::string> all(const std::string& longName) const;
};

// Parses `args` (the words after the subcommand) against the options of one
// subcommand.  On a usage error, false with a message in `error`.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                    ParsedArguments& parsed, std::string& error);

// The long option `word` (without its dashes and value) names among
// `names`: itself, or the only one it begins; nullptr for none, and
// `ambiguous` lists the candidates when several begin with it.
const char* MatchLongName(const std::string& word, const std::vector<const char*>& names,
                          std::vector<const char*>& ambiguous);

}  // namespace talver::cli
