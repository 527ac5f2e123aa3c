#pragma once

#include <QString>

#include <cstdint>

namespace talver {

// Reads the host-ANSI bytes of `text` as bytes of `codePage` and returns the
// characters they stand for; "" when the code page cannot convert.
QString DecodeFromCodePage(const QString& text, std::int32_t codePage);

// Encodes `text` in `codePage` and returns one character per encoded byte, as
// the host ANSI code page shows it; "" when the code page cannot convert.
QString EncodeToCodePage(const QString& text, std::int32_t codePage);

}  // namespace talver
