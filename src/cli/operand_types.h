#pragma once

// What the files named on one command line are, read from their folders'
// listings.  Each file is looked at before it is opened, so that a device is
// never opened; that look walks the file's path in a system call of its own,
// five times what its entry in a listing of its folder costs, and the files
// of `talver detect mail/*.eml` are mostly all of a folder's names.

#include <string>
#include <vector>

namespace talver::cli {

class OperandTypes {
public:
    explicit OperandTypes(const std::vector<std::string>& operands);

    // The operand's type as its folder lists it (DT_REG, DT_CHR, ...), or
    // DT_UNKNOWN where the listing did not tell: a link, a name it does not
    // hold, a folder with few of the operands or that could not be read.
    unsigned char Type(std::size_t operand) const { return types_[operand]; }

private:
    std::vector<unsigned char> types_;  // by the operand's place
};

}  // namespace talver::cli
