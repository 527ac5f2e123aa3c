// The repair ranker on any text: it must hold to its own rules (at most
// three suggestions of one or two steps each, previews within their limit,
// the lossy ones after those that lose less).
//
// Input: up to 96 bytes, read as a text: ASCII as it is, NUL as a space,
// other bytes as Cyrillic letters (U+0410 and on), so that the ranker sees
// text of the kind it repairs.

#include "require.h"
#include "encoding/repair.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

using namespace talver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QString text;
    const std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 96));
    for (const char c : head)
        text += QChar(c == 0 ? u' ' : char16_t((unsigned char)c < 0x80 ? c : 0x0410 + ((unsigned char)c & 0x3F)));
    const std::vector<RepairCandidate> ranked = RankRepairs(text);
    Require(ranked.size() <= 3, "more than three suggestions");
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        Require(!ranked[i].steps.empty() && ranked[i].steps.size() <= 2, "a suggestion of no steps or more than two");
        Require(ranked[i].preview.size() <= kRepairPreviewLength, "a preview longer than its limit");
        if (i > 0)
            Require(ranked[i].lost >= ranked[i - 1].lost, "a lossy suggestion above one that loses less");
    }
    return 0;
}
