/*
 * Turns the result of a care action into the pet's reply. petCareMessage() lets careLineKind()
 * choose the voice and petLine() the sentence, then adds a second line with the gains.
 */
#include "pages/pet/courtyard/pet_feedback.h"

#include "entity/pet/pet_action_feedback_entity.h"
#include "pages/pet/courtyard/pet_line.h"

#include <QStringList>

#include <cmath>

namespace {

// A used item is judged by what it raised: health comes before satiety, and an item that raised
// neither speaks as "toy", as does an unlisted action.
QString careLineKind(const PetActionFeedbackEntity &feedback)
{
    if (feedback.action == QLatin1String("hatch")) return QStringLiteral("hatch");
    if (feedback.action == QLatin1String("revive_paid")) return QStringLiteral("revive");
    if (feedback.action == QLatin1String("stroke")) return QStringLiteral("stroke");
    if (feedback.action == QLatin1String("use_item")) {
        if (feedback.health > 0) return QStringLiteral("medicine");
        if (feedback.satiety > 0) return QStringLiteral("food");
    }
    return QStringLiteral("toy");
}

// One decimal place; whole values without one ("3", "2.5").
QString careGain(double value)
{
    // Rounding comes before the whole-number test, so 2.96 becomes 3 and prints as "3", not "3.0".
    const double rounded = std::round(value * 10) / 10;
    if (rounded == std::floor(rounded)) return QString::number(qint64(rounded));
    return QString::number(rounded, 'f', 1);
}

} // namespace

QString petCareMessage(const PetActionFeedbackEntity &feedback)
{
    const QString line = petLine(careLineKind(feedback), feedback.requestId);
    QStringList gains;
    const std::pair<const char *, double> values[] = {
        {"健康", feedback.health}, {"饱食", feedback.satiety}, {"心情", feedback.mood}};
    for (const auto &[label, value] : values) {
        const double rounded = std::round(value * 10) / 10;
        // Tested after rounding: 0.04 becomes 0 and is left out instead of reading "+0". The
        // negated form also drops NaN.
        if (!(rounded > 0)) continue;
        gains << QString::fromUtf8(label) + QStringLiteral(" +") + careGain(value);
    }
    if (gains.isEmpty()) return line;
    return line + QLatin1Char('\n') + gains.join(QStringLiteral(" · "));
}
