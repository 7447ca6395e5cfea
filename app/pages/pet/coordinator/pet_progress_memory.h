#pragma once

// What the courtyard has already told the author, per user: today's care rewards, new
// keepsake milestones and the end of boarding, so that each piece of news is said once,
// also across a reopened courtyard or a restart. Stored as JSON under
// "pet.progress-view.<userId>" in the settings store. And the pet's one-word feeling,
// which decides when the pet speaks about how it feels. UI thread only.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct PetHomeEntity;

// The pet's feeling for its home: "egg", "dead", "critical", "sick", "hungry",
// "low_mood" or "well"; none without a home.
std::optional<QString> petFeeling(const std::optional<PetHomeEntity> &home);

class PetProgressMemory {
public:
    static constexpr qint64 kRecentMs = 120000;

    bool initialised() const { return m_initialised; }
    const QString &day() const { return m_day; }
    qint64 rewardMask() const { return m_rewardMask; }
    const QStringList &milestones() const { return m_milestones; }
    const QString &boardingId() const { return m_boardingId; }
    bool wasBoarding() const { return m_wasBoarding; }
    // The last record found a new growth stage.
    bool stageReached() const { return m_stageReached; }

    // The news to tell about this home, or none; the memory takes the home in.
    std::optional<QString> record(const PetHomeEntity &home);
    // Fills the memory from its stored form; throws std::invalid_argument when a
    // required entry is missing or of the wrong type.
    void restore(const core::Json &stored);
    // The stored form: "day", "rewardMask", "milestones", "boardingId", "wasBoarding".
    core::Json preferences() const;

private:
    bool m_initialised = false;
    QString m_day;
    qint64 m_rewardMask = 0;
    QStringList m_milestones; // in the order first seen
    QString m_boardingId;
    bool m_wasBoarding = false;
    bool m_stageReached = false;
};

// Loading and saving one user's memory in the settings store.
class PetProgressStore {
public:
    using Writer = std::function<QCoro::Task<>(QString key, QString text)>;

    static QString key(qint64 userId);

    // The stored memory of `userId` (none: nobody logged in). A stored text that is not a
    // memory is dropped silently; with nothing usable stored, `home` (when given) is
    // recorded at once as the baseline and that record's news is dropped.
    void load(std::optional<qint64> userId, const std::optional<PetHomeEntity> &home);
    // Records `home` and answers the news at once; when the memory's stored form changed,
    // it is saved in the background (a failed save is logged).
    std::optional<QString> record(const PetHomeEntity &home);

    PetProgressMemory &memory() { return m_memory; }
    const QString &storedText() const { return m_stored; }
    // Tests put a failing writer here; the default writes the settings store.
    void setWriter(Writer writer) { m_writer = std::move(writer); }

private:
    PetProgressMemory m_memory;
    std::optional<QString> m_key;
    QString m_stored;
    Writer m_writer;
};
