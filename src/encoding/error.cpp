/*
 * Formats an Error as UTF-8 text.
 */
#include "encoding/error.h"

namespace talver {

const char* Error::what() const noexcept {
    // Held in a member so the returned pointer stays valid after the call.
    what_ = (source_ + QStringLiteral(" ") + QString::number(number_) + QStringLiteral(": ") + description_)
                .toUtf8();
    return what_.constData();
}

}  // namespace talver
