#pragma once

// The signed-in user's organizer level as the service reports it, read leniently (every
// key may be missing or of another type), with the progress to the next level and the
// colour band a level is drawn in. Shared by the organizer dialog and the owner badge on
// room cards.

#include <QColor>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace core {
using Json = nlohmann::ordered_json;
}

struct SpellingOrganizerInfo {
    qint64 level = 0;
    QString levelName = QStringLiteral("未解锁");
    qint64 totalDrivenCount = 0;
    qint64 currentLevelThreshold = 0;
    std::optional<qint64> nextLevel;
    QString nextLevelName;
    std::optional<qint64> nextLevelThreshold;
    qint64 nextLevelNeedCount = 0;
    bool maxLevel = false;

    // Anything but an object reads as an empty map: level 0, "未解锁".
    static SpellingOrganizerInfo fromJson(const core::Json &data);

    // 0..1: full at the top level, none without a higher threshold.
    double progress() const;
    // "25%": the progress rounded half away from zero.
    QString progressText() const;
    // "Lv.3 资深主理" above level 0, else the level name alone.
    QString title() const;
    // Under the bar, left: "Lv.3 资深主理", or "未解锁" below level 1.
    QString currentLevelLabel() const;
    // Under the bar, right: "最高等级" at the top, else "Lv.4 金牌主理" ("Lv.- " without a next level).
    QString nextLevelLabel() const;

    // The lenient readers.
    static qint64 intValue(const core::Json *value);
    static std::optional<qint64> nullableIntValue(const core::Json *value);
    static QString stringValue(const core::Json *value, const QString &fallback = QString());
};

// The colours of a level: 7 and above, 5–6, 3–4, 2 and below.
struct SpellingOrganizerBand {
    QColor gradientStart;
    QColor gradientEnd;
    QColor badgeBorder;
    QColor badgeShadow; // with its opacity

    static SpellingOrganizerBand forLevel(qint64 level);
};
