#pragma once

// The command line in the usual GNU form: long options with "=" or a
// separate value, short options alone, bundled or with their value attached,
// "--" ending the options.  Operands (files, folders) keep their bytes.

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
    std::map<std::string, std::string> values;  // by long name; "" for a flag given
    std::vector<std::string> operands;

    bool has(const std::string& longName) const { return values.count(longName) != 0; }
    std::optional<std::string> value(const std::string& longName) const;
};

// Parses `args` (the words after the subcommand) against the options of one
// subcommand.  On a usage error, false with a message in Russian in `error`.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                    ParsedArguments& parsed, std::string& error);

}  // namespace talver::cli
