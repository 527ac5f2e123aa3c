/*
 * Plans the renames of one folder in two passes, without touching the disk. Decide first settles
 * each name by itself, from its reading and its bytes in the target encoding; PlanNames then
 * compares the surviving renames with the folder's entries and with each other. A plan starts as
 * Unchanged, and the second pass looks only at those that came out as Renamed.
 */
#include "files/names/name_plan.h"

#include "encoding/codec.h"
#include "files/failure/failure_text.h"

#include <unordered_map>
#include <unordered_set>

namespace talver {
namespace {

QString NameText(const std::string& name) { return QStringLiteral("«") + NameBytesText(name) + QStringLiteral("»"); }

void Decide(NamePlan& plan, int target, std::size_t nameMax) {
    const NameReading& reading = plan.reading;
    if (reading.kind == NameKind::Ascii)
        return;
    if (reading.kind == NameKind::NotInSource) {
        plan.fate = NameFate::Refused;
        plan.reason = QStringLiteral("имя не в UTF-8");
        return;
    }
    // The target must be a real index into kEncodings; unlike the source, it has no -1 for
    // detection.
    const Codec& to = kEncodings[std::size_t(target)];
    QByteArray bytes;
    const ConversionResult result = Encode(to, reading.text, bytes, ErrorPolicy::Strict);
    if (!result.ok()) {
        plan.fate = NameFate::Refused;
        plan.reason = QStringLiteral("символ ") + CharacterText(result.character) +
                      QStringLiteral(" нельзя записать в ") + to.name.toString();
        return;
    }
    plan.newName.assign(bytes.constData(), std::size_t(bytes.size()));
    // The fate stays Unchanged although newName is filled in, so the fate has to be checked before
    // newName is used.
    if (plan.newName == plan.oldName)
        return;
    plan.fate = NameFate::Renamed;
    if (plan.newName.find('/') != std::string::npos || plan.newName.find('\0') != std::string::npos) {
        plan.fate = NameFate::Refused;
        plan.reason = QStringLiteral("в новом имени была бы косая черта или нулевой байт");
    } else if (plan.newName.size() > nameMax) {
        // The limit counts bytes, not characters: 200 Cyrillic letters take 400 bytes in UTF-8 and
        // are refused at a limit of 255.
        plan.fate = NameFate::Refused;
        plan.reason = QStringLiteral("новое имя заняло бы %1 байт, а файловая система допускает не больше %2")
                          .arg(plan.newName.size())
                          .arg(nameMax);
    }
}

}  // namespace

std::vector<NamePlan> PlanNames(const std::vector<std::string>& names, const std::vector<std::string>& existing,
                                int source, int target, std::size_t nameMax) {
    // All names are read in one call, because detection weighs each against the others; reading
    // them one by one could give other results.
    const std::vector<NameReading> readings = ReadNames(names, source);
    std::vector<NamePlan> plans(names.size());
    std::unordered_map<std::string, std::size_t> wanted;  // new name -> first plan that wants it
    for (std::size_t i = 0; i < names.size(); ++i) {
        NamePlan& plan = plans[i];
        plan.oldName = names[i];
        plan.reading = readings[i];
        Decide(plan, target, nameMax);
    }
    // A name another entry has is never taken, even one that would move
    // away in the same run: the renames stay independent of their order, and
    // a kill between two of them loses nothing.
    const std::unordered_set<std::string> taken(existing.begin(), existing.end());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        NamePlan& plan = plans[i];
        if (plan.fate != NameFate::Renamed)
            continue;
        // A name's own entry in the folder cannot trip this, since a Renamed plan's new name
        // differs from its old one.
        if (taken.count(plan.newName) != 0) {
            plan.fate = NameFate::Refused;
            plan.reason = QStringLiteral("имя ") + NameText(plan.newName) + QStringLiteral(" уже занято в этой папке");
            continue;
        }
        // When the name is already wanted, emplace keeps the first plan's index. If plans 0, 1 and
        // 2 want one name, 1 is refused and takes 0 down with it; 2 is then refused too, naming 0,
        // whose reason still names 1.
        const auto [first, fresh] = wanted.emplace(plan.newName, i);
        if (fresh)
            continue;
        NamePlan& other = plans[first->second];
        plan.fate = NameFate::Refused;
        plan.reason = QStringLiteral("то же имя получило бы и ") + NameText(other.oldName);
        if (other.fate == NameFate::Renamed) {
            other.fate = NameFate::Refused;
            other.reason = QStringLiteral("то же имя получило бы и ") + NameText(plan.oldName);
        }
    }
    return plans;
}

}  // namespace talver
