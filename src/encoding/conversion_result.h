#pragma once

// What every conversion takes and gives back: the error policy and the
// result with where it stopped.  Apart from the codecs' front (codec.h) so
// that the inner codecs need not include the front that includes them.

#include <cstddef>

namespace talver {

// How a conversion treats input it cannot carry over.  There is no default:
// every caller says which one it wants.
enum class ErrorPolicy {
    Replace,  // malformed bytes decode to U+FFFD, one per maximal ill-formed
              // subpart (Unicode Standard, ch. 3; as the WHATWG decoder does);
              // a character the target cannot represent encodes to '?'
    Strict,   // the first malformed or unrepresentable unit fails the call
};

enum class ConversionStatus {
    Ok,
    Malformed,    // the input is not valid in its encoding (only UTF-8 can be)
    Unmappable,   // a character the target encoding cannot represent, or a lone surrogate
};

struct ConversionResult {
    ConversionStatus status = ConversionStatus::Ok;
    // Where the first bad unit starts: a byte offset into byte input, a UTF-16
    // code unit offset into text input.
    std::size_t errorOffset = 0;
    // The character that could not be represented (Unmappable only).
    char32_t character = 0;

    bool ok() const { return status == ConversionStatus::Ok; }
};

}  // namespace talver
