#pragma once

// Shared set-up of the plan, character, relation and foreshadow push tests: the
// conflict fixture (user 7 on a real account database, the fake sync service with its
// conflict rules) with the production steps of a run, except the memo and mind-map
// steps, which succeed without work while their sync is not part of the build.

#include "conflicts_support.h"

#include "data/sync/code_word_plan_conflict_resolver.h"
#include "entity/statistic/code_word_plan_entity.h"

#include <QStringList>

#include <optional>

namespace conflicttest {

class WritingSteps final : public SyncRunSteps {
public:
    QCoro::Task<bool> pullKind(std::shared_ptr<SyncUtil> engine, SyncPullKind kind, qint64 afterUsn, bool isFull,
                               WriterSession session) override;
    QCoro::Task<bool> runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session) override;
    // The push steps stood in for, in order.
    QStringList stoodIn;
};

// A relation as a test writes it.
struct RelationRow {
    QString id;
    QString a = QStringLiteral("x");
    QString b = QStringLiteral("y");
    QString aToB = QStringLiteral("师父");
    QString bToA = QStringLiteral("徒弟");
    QString description = QStringLiteral("师徒");
    qint64 usn = 0;
    int dirty = 1;
    int expunged = 0;
    QString bookId = QStringLiteral("b1");
};

class WritingPushTest : public ConflictTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // One push step of the production set, to its end, its events delivered.
    bool push(SyncPushStep step);
    // One whole run, its events delivered.
    void sync();

    void addGroup(const QString &id, qint64 usn, int dirty, int expunged = 0, qint64 deletedAt = 0,
                  const QString &name = QStringLiteral("主角团"));
    void addCharacter(const QString &id, const QString &groupId, qint64 usn, int dirty, int expunged = 0,
                      qint64 deletedAt = 0, const QString &name = QStringLiteral("林舟"));
    void addRelation(const RelationRow &row);
    void addForeshadow(const QString &id, const QString &bookId, const QString &note, qint64 usn, int dirty,
                       qint64 updatedAt = 1000);
    void addMention(const QString &characterId, const QString &chapterId);
    void addPlan(const CodeWordPlanEntity &plan);
    CodeWordPlanEntity plan(const QString &id) const;
    std::optional<CodeWordPlanEntity> findPlan(const QString &id) const;
    // A plan revision, in force, dirty and never uploaded unless changed.
    static CodeWordPlanEntity planRow(const QString &id, const QString &seriesId, qint64 revision,
                                      const QString &effectiveDate = QStringLiteral("2024-03-05"));
    // The plan as the service holds it (its usn given by the service).
    qint64 putCloudPlan(CodeWordPlanEntity plan);

    // Error texts of the delivered events, in order.
    QStringList errors() const;
    // Push requests the service received for the kind.
    int pushes(const QString &kind) const;

    // The chooser a test installs: answers `keepLocal`, records what it was asked and
    // runs `whileOpen` before answering.
    void installChooser(bool keepLocal);
    QList<QPair<CodeWordPlanEntity, CodeWordPlanEntity>> asked;
    std::function<QCoro::Task<void>()> whileOpen;

    std::shared_ptr<WritingSteps> steps = std::make_shared<WritingSteps>();
    QStringList foreshadowBooks;
    int planUpdates = 0;

private:
    EventSubscription m_foreshadows;
    EventSubscription m_plans;
};

} // namespace conflicttest
