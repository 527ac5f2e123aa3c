#pragma once

#include "encoding/codec.h"

namespace talver {

// As Transcode, appending to `out` instead of replacing it; a failure cuts
// `out` back to what it held before the call.
ConversionResult TranscodeAppend(const Codec& from, const Codec& to, std::string_view bytes, QByteArray& out,
                                 ErrorPolicy policy);

}  // namespace talver
