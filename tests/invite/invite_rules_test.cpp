// The invitation records and what the screens make of them: unreadable stages, the
// stage table (progress, chip, button, the count to claim), the code field's filter,
// the time texts and the share text.

#include "entity/invite/invite_entities.h"
#include "pages/invite/invite_rules.h"

#include <gtest/gtest.h>

namespace {

using J = nlohmann::ordered_json;

// Reading a single stage yields a stage directly, with no "unreadable" result, so the tables below
// can pass partial objects and see how missing fields are treated.
InviteRewardStageEntity stage(J json)
{
    return InviteRewardStageEntity::fromJson(json);
}

// One good record is read and written back, then its stage list is spoiled in several ways. A bad
// element inside a list rejects the whole record, whereas a value that is no list counts as having
// no stages.
TEST(InviteRecords, AnUnreadableStageMakesTheHomeUnreadable)
{
    const J good{{"inviteCode", "AB12"}, {"inviteUrl", "https://example.com/i/AB12"}, {"invitedCount", 3},
                 {"canBindInviteCode", true},
                 {"inviter", {{"userId", 9}, {"nick", "师父"}, {"decorationMap", {{"avatar_frame", {{"itemCode", "F1"}}}}}}},
                 {"rewardStages", J::array({J{{"stageCode", "S1"}, {"requiredInviteCount", 1}}})}};
    const std::optional<InviteHomeEntity> home = InviteHomeEntity::fromJson(good);
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(home->inviteCode, QStringLiteral("AB12"));
    EXPECT_EQ(home->invitedCount, 3);
    ASSERT_TRUE(home->inviter.has_value());
    EXPECT_TRUE(home->inviter->hasProfile());
    ASSERT_TRUE(home->inviter->avatarFrame().has_value());
    EXPECT_EQ(home->inviter->avatarFrame()->itemCode, QStringLiteral("F1"));
    EXPECT_EQ(home->rewardStages.size(), 1);
    // The comparison is made on the JSON of both records, so it covers the fields that toJson()
    // writes.
    EXPECT_EQ(InviteHomeEntity::fromJson(home->toJson())->toJson(), home->toJson()) << "written and read back";

    struct Case {
        const char *what;
        J stages;
        std::optional<int> readStages; // none: unreadable
    };
    const Case cases[] = {
        {"a text element", J::array({J{{"stageCode", "S1"}}, J("S2")}), std::nullopt},
        {"a null element", J::array({nullptr}), std::nullopt},
        {"not a list", J("stages"), 0},
        {"absent", J(), 0},
    };
    for (const Case &c : cases) {
        J json = good;
        // A null in the table is the mark for "absent": the key is removed, so the reader never
        // meets an explicit null here.
        if (c.stages.is_null()) json.erase("rewardStages");
        else json["rewardStages"] = c.stages;
        const std::optional<InviteHomeEntity> read = InviteHomeEntity::fromJson(json);
        EXPECT_EQ(read.has_value(), c.readStages.has_value()) << c.what;
        if (read && c.readStages) EXPECT_EQ(read->rewardStages.size(), *c.readStages) << c.what;
    }
    EXPECT_FALSE(InviteHomeEntity::fromJson(J("home")).has_value());
    // A user id of 0 does not count as a profile.
    EXPECT_FALSE(InviteUserEntity::fromJson(J{{"userId", 0}}).hasProfile());
    EXPECT_FALSE(InviteUserEntity::fromJson(J::object()).avatarFrame().has_value());
}

TEST(InviteRules, StageTable)
{
    struct Case {
        const char *what;
        J json;
        std::optional<qint64> invited;
        QString progress;
        QString description;
    };
    // The total shown is kept between 1 and 999999 and the count is capped at that total: 3
    // invited with nothing required reads 1/1, and 12 of 10 reads 10/10. The sentence uses the
    // required number as it came, hence -3 and 1000000. A given description is trimmed and
    // replaces the sentence.
    const Case cases[] = {
        {"required absent", J::object(), 3, "进度 1/1", "邀请满 0 人，可领取 0 积分"},
        {"required 0", J{{"requiredInviteCount", 0}, {"awardGold", 50}}, 0, "进度 0/1", "邀请满 0 人，可领取 50 积分"},
        {"required -3", J{{"requiredInviteCount", -3}}, 2, "进度 1/1", "邀请满 -3 人，可领取 0 积分"},
        {"required 1,000,000", J{{"requiredInviteCount", 1000000}}, 5, "进度 5/999999", "邀请满 1000000 人，可领取 0 积分"},
        {"12 of 10", J{{"requiredInviteCount", 10}, {"description", "  邀请十人  "}}, 12, "进度 10/10", "邀请十人"},
        {"nobody invited yet", J{{"requiredInviteCount", 5}}, std::nullopt, "进度 0/5", "邀请满 5 人，可领取 0 积分"},
    };
    for (const Case &c : cases) {
        const InviteRewardStageEntity s = stage(c.json);
        EXPECT_EQ(InviteRules::progressText(InviteRules::stageProgress(s, c.invited)), c.progress) << c.what;
        EXPECT_EQ(InviteRules::stageDescription(s), c.description) << c.what;
    }
}

TEST(InviteRules, ChipsButtonsAndTheCountToClaim)
{
    struct Case {
        const char *what;
        J json;
        const char *chip;
        const char *button;
        const char *buttonWhileClaiming;
        bool enabled;
    };
    // "claimed" outranks canClaim, so a reward already taken is not offered again. canClaim in
    // turn outranks "pending", and the status "available" is enough without it.
    const Case cases[] = {
        {"pending with canClaim", J{{"stageCode", "S"}, {"claimStatus", "pending"}, {"canClaim", true}}, "可领取", "领取", "领取中", true},
        {"available", J{{"stageCode", "S"}, {"claimStatus", "available"}}, "可领取", "领取", "领取中", true},
        {"claimed with canClaim", J{{"stageCode", "S"}, {"claimStatus", "claimed"}, {"canClaim", true}}, "已领取", "已领取", "已领取", false},
        {"in progress", J{{"stageCode", "S"}, {"claimStatus", "pending"}}, "进行中", "未达成", "未达成", false},
    };
    // Gathers the four stages for the count below, where only the first two are claimable.
    QList<InviteRewardStageEntity> all;
    for (const Case &c : cases) {
        const InviteRewardStageEntity s = stage(c.json);
        all << s;
        const InviteRules::StageState state = InviteRules::stageState(s);
        EXPECT_EQ(InviteRules::chipText(state), QString::fromUtf8(c.chip)) << c.what;
        EXPECT_EQ(InviteRules::claimButtonText(s, false), QString::fromUtf8(c.button)) << c.what;
        // Only a claimable stage changes its label while a claim runs; the other two labels stay
        // as they were.
        EXPECT_EQ(InviteRules::claimButtonText(s, true), QString::fromUtf8(c.buttonWhileClaiming)) << c.what;
        EXPECT_EQ(InviteRules::claimButtonEnabled(s, false), c.enabled) << c.what;
        EXPECT_FALSE(InviteRules::claimButtonEnabled(s, true)) << c.what << ": a claim in flight disables every button";
    }
    EXPECT_EQ(InviteRules::claimableCount(all), 2);
    // Alpha runs to 255, so 41 is about 16% and 26 about 10% opacity.
    EXPECT_EQ(InviteRules::chipFill(InviteRules::StageState::claimable, true).alpha(), 41);
    EXPECT_EQ(InviteRules::chipFill(InviteRules::StageState::claimable, false).alpha(), 26);
}

TEST(InviteRules, CodeFilterTimesAndShareText)
{
    struct Filter {
        QString typed;
        QString kept;
    };
    // Letters are raised to capitals, everything but ASCII letters and digits is dropped, and the
    // result stops at 16 characters: the 20 typed in the second row keep ten letters and the
    // digits 0 to 5.
    const Filter filters[] = {
        {"ab-12 c", "AB12C"},
        {"abcdefghij0123456789", "ABCDEFGHIJ012345"},
        {"邀请码AB", "AB"},
        {"ＡＢ12", "12"}, // full-width letters are not ASCII
        {"", ""},
    };
    for (const Filter &f : filters) EXPECT_EQ(InviteRules::filterInviteCode(f.typed), f.kept) << f.typed.toStdString();

    struct Time {
        std::optional<QString> text;
        QString shown;
    };
    // A time with an offset is moved to UTC: 10:20 at +08:00 is 02:20. A time without a zone is
    // shown as written, seconds are cut, text that is no time passes through unchanged, and an
    // absent one becomes "-".
    const Time times[] = {
        {QStringLiteral("2024-05-01T10:20:30"), "2024-05-01 10:20"},
        {QStringLiteral("2024-05-01 10:20:30"), "2024-05-01 10:20"},
        {QStringLiteral("2024-05-01T10:20:30Z"), "2024-05-01 10:20"},
        {QStringLiteral("2024-05-01T10:20:30+08:00"), "2024-05-01 02:20"},
        {QStringLiteral("yesterday"), "yesterday"},
        {std::nullopt, "-"},
    };
    for (const Time &t : times) EXPECT_EQ(InviteRules::timeText(t.text), t.shown) << t.text.value_or("absent").toStdString();

    // The link stands last with nothing after it, so no punctuation can be taken for part of the
    // address.
    EXPECT_EQ(InviteRules::shareText(QStringLiteral("https://example.com/i/AB12")),
              QStringLiteral("我在用【Sorvantine】码字，送你我的邀请码，下载安装后填写可成为我的邀请用户：https://example.com/i/AB12"));
}

} // namespace
