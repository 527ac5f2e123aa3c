/*
 * Looks a character up in the sorted table and appends the first of its renderings that converts
 * to the target without loss.
 */
#include "encoding/transliteration.h"

#include "encoding/codec.h"
#include "encoding/transliteration_data.h"

#include <algorithm>
#include <cstring>

namespace talver {

bool AppendTransliteration(char32_t character, const Codec& target, QByteArray& out) {
    const std::span<const Transliteration> table = TransliterationTable();
    const auto row = std::lower_bound(table.begin(), table.end(), character,
                                      [](const Transliteration& t, char32_t c) { return t.character < c; });
    if (row == table.end() || row->character != character)
        return false;
    // The renderings are UTF-8, so this relies on UTF-8 being the last entry of kEncodings.
    const Codec& utf8 = kEncodings[kEncodingCount - 1];
    QByteArray encoded;
    for (const char* rendering : row->renderings) {
        if (!rendering)
            break;
        // Strict makes one unmappable character reject the whole rendering; out is touched only
        // after a success.
        if (Transcode(utf8, target, std::string_view(rendering, std::strlen(rendering)), encoded,
                      ErrorPolicy::Strict)
                .ok()) {
            out += encoded;
            return true;
        }
    }
    return false;
}

}  // namespace talver
