// The rules that decide between this device's writing plan and the service's: when two
// revisions conflict, how either choice changes them, and how strictly a revision's
// first day is read.

#include "entity/statistic/code_word_plan_conflict_util.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// The fields not passed in keep the entity's defaults, so two plans built here differ only in what
// a test names or changes afterwards.
CodeWordPlanEntity conflictRulesPlan(const QString &id, const QString &series, qint64 revision,
                                     const QString &effective = QStringLiteral("2024-03-05"))
{
    CodeWordPlanEntity plan;
    plan.id = id;
    plan.seriesId = series;
    plan.revision = revision;
    plan.effectiveDate = effective;
    return plan;
}

} // namespace

TEST(CodeWordPlanConflictRules, EqualOrNewerLocalCopiesNeverConflictWhateverTheyHold)
{
    CodeWordPlanEntity local = conflictRulesPlan(QStringLiteral("p"), QStringLiteral("s"), 3);
    CodeWordPlanEntity cloud = local;
    local.usn = 12;
    cloud.usn = 12;
    // Series, daily target, status and end date all differ from here on, yet equal usn values must
    // settle the matter before any content is compared.
    cloud.seriesId = QStringLiteral("other");
    cloud.dailyTarget = 9000;
    cloud.status = 2;
    cloud.endDate = QStringLiteral("2024-04-01");
    EXPECT_FALSE(CodeWordPlanConflictUtil::hasConflict(local, cloud)) << "12 and 12";
    local.usn = 13;
    EXPECT_FALSE(CodeWordPlanConflictUtil::hasConflict(local, cloud)) << "the local copy is newer";

    // A newer cloud copy: the time it was written does not count, its end date does.
    local.usn = 12;
    // Copying the local plan again drops the differences set above. With usn 20 against 12 the
    // content now counts, and each step below adds one difference to show whether that field
    // matters.
    cloud = local;
    cloud.usn = 20;
    cloud.updatedAt = local.updatedAt + 5000;
    EXPECT_FALSE(CodeWordPlanConflictUtil::hasConflict(local, cloud)) << "only updatedAt differs";
    cloud.endDate = QStringLiteral("2024-04-01");
    EXPECT_TRUE(CodeWordPlanConflictUtil::hasConflict(local, cloud)) << "only endDate differs";

    // Two rows are two plans, however alike.
    CodeWordPlanEntity twin = local;
    // The twin keeps usn 12, the same as `local`, which for one and the same row would mean no
    // conflict. The ids must therefore be compared before the usn values.
    twin.id = QStringLiteral("q");
    EXPECT_TRUE(CodeWordPlanConflictUtil::hasConflict(local, twin));
}

TEST(CodeWordPlanConflictRules, AStartDayIsReadOnlyInItsStoredForm)
{
    struct Case {
        const char *text;
        // Left invalid where the text has to be refused.
        QDate day;
    };
    // Besides real calendar days, the form itself is tested. "+024-03-05" and the one with
    // full-width digits have the right ten characters, so a check of length or a lenient number
    // parser would let them through. Spaces are not trimmed, and a time part is not cut off.
    const Case cases[] = {
        {"2024-03-05", QDate(2024, 3, 5)},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"2023-02-29", {}},
        {"2024-13-01", {}},
        {"2024-3-5", {}},
        {"2024-03-5", {}},
        {" 2024-03-05", {}},
        {"2024-03-05 ", {}},
        {"+024-03-05", {}},
        {"2024/03/05", {}},
        {"2024-03-05T00:00", {}},
        {"２０２４-03-05", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const CodeWordPlanEntity plan = conflictRulesPlan(QStringLiteral("p"), QStringLiteral("s"), 1, QString::fromUtf8(c.text));
        const std::optional<QDate> day = CodeWordPlanConflictUtil::effectiveDate(plan);
        // Checks both directions: a valid day must be read, and an invalid one must give no value
        // instead of an invalid QDate.
        EXPECT_EQ(day.has_value(), c.day.isValid());
        if (day) {
            EXPECT_EQ(*day, c.day);
        }
    }
}

TEST(CodeWordPlanConflictRules, ChoosingMovesTheLocalRevisionPastTheCloudOneAndEndsTheOther)
{
    // A fixed moment passed in as the current time, so the expected end days, 9 and 10 June, do
    // not depend on when the test runs.
    const QDateTime now(QDate(2024, 6, 10), QTime(9, 30));
    struct Case {
        const char *name;
        CodeWordPlanEntity local;
        CodeWordPlanEntity cloud;
        qint64 localRevision;
        QString cloudEnd;
    };
    // In the same series the local revision becomes the larger of its own and the cloud's plus
    // one: 3 against 4 gives 5, while 6 stays 6. The cloud plan then ends the day before the local
    // one starts. With another series, or a start that cannot be read, it ends the day before
    // `now`; another series also leaves the local revision at 3.
    const Case keepLocal[] = {
        {"same series, behind", conflictRulesPlan("l", "s", 3), conflictRulesPlan("c", "s", 4), 5, "2024-03-04"},
        {"same series, ahead", conflictRulesPlan("l", "s", 6), conflictRulesPlan("c", "s", 4), 6, "2024-03-04"},
        {"other series", conflictRulesPlan("l", "s", 3), conflictRulesPlan("c", "t", 4), 3, "2024-06-09"},
        {"unreadable start", conflictRulesPlan("l", "s", 3, "2024-3-5"), conflictRulesPlan("c", "s", 4), 5,
         "2024-06-09"},
        {"impossible start", conflictRulesPlan("l", "s", 3, "2024-02-30"), conflictRulesPlan("c", "s", 4), 5,
         "2024-06-09"},
        {"start on the first of a month", conflictRulesPlan("l", "s", 3, "2024-03-01"), conflictRulesPlan("c", "s", 4),
         5, "2024-02-29"},
    };
    // Taken by value, because applyLocalChoice changes both plans and the table is const.
    for (Case c : keepLocal) {
        SCOPED_TRACE(c.name);
        const CodeWordPlanEntity localBefore = c.local;
        CodeWordPlanConflictUtil::applyLocalChoice(c.local, c.cloud, now);
        EXPECT_EQ(c.local.revision, c.localRevision);
        EXPECT_TRUE(c.local.isActive());
        EXPECT_EQ(c.local.endDate, QString());
        // With two different rows the local usn is left alone. Only when both copies are the same
        // row, as below, does it take the cloud's value.
        EXPECT_EQ(c.local.usn, localBefore.usn);
        EXPECT_EQ(c.cloud.status, 2);
        EXPECT_EQ(c.cloud.endDate, c.cloudEnd);
        EXPECT_EQ(c.cloud.revision, 4);
    }

    // The same row kept here: only its usn moves; the cloud copy is left as it came.
    CodeWordPlanEntity local = conflictRulesPlan("p", "s", 3);
    local.usn = 4;
    local.dailyTarget = 3000;
    CodeWordPlanEntity cloud = conflictRulesPlan("p", "s", 4);
    cloud.usn = 11;
    const CodeWordPlanEntity cloudBefore = cloud;
    // Everything but the usn must survive, including revision 3 although the cloud copy has 4.
    // Comparing the JSON covers the fields that are not named here. With the usn raised from 4 to
    // 11, the same pair no longer counts as a conflict.
    CodeWordPlanEntity expected = local;
    expected.usn = 11;
    CodeWordPlanConflictUtil::applyLocalChoice(local, cloud, now);
    EXPECT_EQ(local.toJson(), expected.toJson());
    EXPECT_EQ(cloud.toJson(), cloudBefore.toJson());

    // The cloud plan chosen over another row: the local one moves past it and ends
    // today; the cloud record is not touched.
    local = conflictRulesPlan("l", "s", 2);
    cloud = conflictRulesPlan("c", "s", 4);
    const CodeWordPlanEntity untouched = cloud;
    CodeWordPlanConflictUtil::applyCloudChoice(local, cloud, now);
    // One past the cloud's 4, by the same rule as for a kept local plan.
    EXPECT_EQ(local.revision, 5);
    EXPECT_EQ(local.status, 2);
    // The local plan that loses ends on the day of `now` itself, unlike a cloud plan that loses,
    // which ends a day earlier at the latest.
    EXPECT_EQ(local.endDate, QStringLiteral("2024-06-10"));
    EXPECT_EQ(cloud.toJson(), untouched.toJson());
}
