// The text tab's "Подобрать": the three ways of running "Перевести" (once,
// or twice for text encoded twice) whose results read best as Russian, one
// of which the user may choose.  Nothing changes until a choice is made.

#include "window/form1.h"

#include "encoding/repair.h"
#include "window/repair_choices.h"
#include "window/text_box.h"
#include "window/text_tab_limit.h"
#include "window/toolkit.h"

#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace talver {

void Form1::Command7_Click() { showRepairs(Command7, Command7->mapToGlobal(QPoint(0, Command7->height()))); }

// The same suggestions from Text1's context menu, at its place: the way in
// that is there at every window size (the button is hidden where the row
// has no room for it), and by the keyboard (Shift+F10 or the menu key, then
// "д").
void Form1::Text1_ContextMenu(QMenu* menu, QPoint at) {
    menu->addSeparator();
    QAction* repair = menu->addAction(QStringLiteral("По&добрать кодировку ..."));
    repair->setToolTip(Command7->toolTip());
    connect(repair, &QAction::triggered, this, [this, at] { showRepairs(Text1, at); });
}

void Form1::showRepairs(QWidget* parent, QPoint at) {
    std::vector<RepairCandidate> candidates;
    {
        const BusyCursor busy(Text1->document()->characterCount() > kBusyCursorCharacters);
        candidates = RankRepairs(TextOf(Text1));
    }
    if (candidates.empty()) {
        setTextTabStatus(QStringLiteral("Подбирать нечего: исходный текст пуст"));
        return;
    }
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Подходящие кодировки"));
    for (const RepairCandidate& candidate : candidates) {
        QAction* choice = menu->addAction(ChoiceText(candidate, encodingTable_));
        connect(choice, &QAction::triggered, this, [this, steps = candidate.steps] { applyRepair(steps); });
    }
    menu->popup(at);
}

// A pair is what Combo1 and Combo2 say, run as "Перевести".  A chain of two
// cannot be said by one pair: its first step is run on the source text
// itself, which then holds what "Перевести" would have shown, and the lists
// take the second step.  So the lists and the two boxes agree, as after any
// "Перевести", and "Сохранить как ..." writes the repaired text.
//
// Where "Перевести" cannot give the repair (the text holds characters that
// stand for the byte Windows-1251 lacks), the repair goes into the source
// box itself and the lists say Windows-1251 → Windows-1251, which shows it
// as it is.  Either way the change of the source box is one step Ctrl+Z
// takes back, to the text that was pasted.
void Form1::applyRepair(const std::vector<RepairStep>& steps) {
    if (steps.empty())
        return;
    const QString text = TextOf(Text1);
    if (const QString repaired = ApplyRepair(text, steps); repaired != RepairThroughBoxes(text, steps)) {
        QStringList done;
        for (const RepairStep& step : steps)
            done << StepText(step, encodingTable_);
        ReplaceText(Text1, repaired);
        Combo1->setCurrentIndex(0);
        Combo2->setCurrentIndex(0);
        Command1_Click();
        setTextTabStatus(QStringLiteral("Исходный текст исправлен напрямую (") + done.join(QStringLiteral(", ")) +
                         QStringLiteral("): «Перевести» через Windows-1251 так не может"));
        return;
    }
    if (steps.size() > 1) {
        ReplaceText(Text1, ApplyRepair(text, {steps.begin(), steps.end() - 1}));
        QStringList done;
        for (auto step = steps.begin(); step != steps.end() - 1; ++step)
            done << StepText(*step, encodingTable_);
        setTextTabStatus(QStringLiteral("К исходному тексту применено ") + done.join(QStringLiteral(", ")) +
                      QStringLiteral("; затем ") + StepText(steps.back(), encodingTable_));
    }
    Combo1->setCurrentIndex(steps.back().source);
    Combo2->setCurrentIndex(steps.back().target);
    Command1_Click();
}

}  // namespace talver
