/*
 * Words repair candidates for the menu: ChoiceText joins the steps, each put into words by
 * StepText, and adds the preview, any loss and the confidence.
 */
#include "window/repair_choices.h"

#include "encoding/encoding_table.h"

#include <QStringList>

#include <cmath>

namespace talver {

QString StepText(const RepairStep& step, const EncodingTable& table) {
    return table.Name(step.source) + QStringLiteral(" → ") + table.Name(step.target);
}

QString ChoiceText(const RepairCandidate& candidate, const EncodingTable& table) {
    QString steps;
    if (candidate.identity) {
        steps = candidate.reads ? QStringLiteral("Текст уже читается") : QStringLiteral("Оставить как есть");
    } else {
        QStringList parts;
        for (const RepairStep& step : candidate.steps)
            parts << StepText(step, table);
        steps = parts.join(QStringLiteral(", затем "));
    }
    QString text = steps + QStringLiteral(": ") + candidate.preview;
    // arg() is applied to the suffix alone, here and below, so a "%1" inside the preview stays as
    // it is.
    if (candidate.lossy())
        text += QStringLiteral(" (теряется символов: %1)").arg(candidate.lost);
    // A confidence of 0.004 rounds to 0 and is worded as less than 1 %; 0.006 rounds to 1 and is
    // shown as 1 %.
    const int percent = int(std::lround(candidate.confidence * 100));
    text += percent < 1 ? QStringLiteral(" (уверенность меньше 1 %)") : QStringLiteral(" (уверенность %1 %)").arg(percent);
    // A '&' in the preview would otherwise mark a shortcut key.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace talver
