// What the rooms tab, the ranking and the record views show for a room: the grid's
// columns, the card footer, the organizer level, the ranking order and its labels.

#include "entity/room/room_entity.h"
#include "pages/spelling/list/room_card_presentation.h"
#include "pages/spelling/rank/room_result_presentation.h"
#include "pages/spelling/organizer/spelling_organizer_info.h"

#include "core/json/json.h"

#include <gtest/gtest.h>

namespace {

// Checks the functions that turn room entities and service replies into the texts, orders and
// widths the lists show, with no service or page involved. Small builders make entities holding
// just the fields a case needs, and tests with many cases run them as a table through one
// function. Texts are compared whole, so a changed wording fails here. Room, member, progress and
// record codes are separate sets: "3" is an ended room, but a member who is writing.
RoomUserEntity member(qint64 userId, const char *status, qint64 wordCount = 0, qint64 joinIndex = 0)
{
    RoomUserEntity m;
    m.userId = userId;
    m.status = QString::fromLatin1(status);
    m.wordCount = wordCount;
    m.joinIndex = joinIndex;
    return m;
}

// Takes the codes as text, the way the entity stores them, so unknown ones such as "9" can be
// passed too. The seat limit, target, mid-join flag and ranking stay unset until a test fills
// them, which lets the cases cover missing values.
RoomEntity room(const char *status, const char *mode, QList<RoomUserEntity> members = {})
{
    RoomEntity r;
    r.id = 17;
    r.status = QString::fromLatin1(status);
    r.mode = QString::fromLatin1(mode);
    r.roomUserList = std::move(members);
    return r;
}

// Belongs to a member through userId, not through its position in the list. Its status has its own
// codes: "1" is under way, "2" cleared and "4" given up.
RoomChallengeProgressEntity progress(qint64 userId, const char *status, qint64 total)
{
    RoomChallengeProgressEntity p;
    p.userId = userId;
    p.status = QString::fromLatin1(status);
    p.totalWordCount = total;
    return p;
}

// A member without an id becomes -1 and so keeps its place in the list, instead of making the list
// shorter.
QList<qint64> userIds(const QList<RoomUserEntity> &members)
{
    QList<qint64> ids;
    for (const RoomUserEntity &m : members) ids.append(m.userId.value_or(-1));
    return ids;
}

} // namespace

// The count comes from the width first and is then corrected: another column when the cards would
// be too wide, and limits of one and five columns at the ends. At five columns the upper limit on
// card width no longer applies.
TEST(RoomGrid, ColumnsFollowTheWidthWithinTheirBounds)
{
    struct Case {
        double width;
        int columns;
        double cardWidth;
    };
    // The expected widths follow from a gap of 18 between cards: (width - 18 * (columns - 1)) /
    // columns. So 1100 gives 1082 / 2 = 541, 1200 gives 1164 / 3 = 388, and 3000 gives 2928 / 5 =
    // 585.6.
    const Case cases[] = {
        {1100, 2, 541},     // round(1118 / 518) = 2
        {1200, 3, 388},     // 2 columns of 591 are too wide
        {1700, 3, 554.667}, // stays at 3
        {700, 1, 700},      // 2 columns of 341 are too narrow
        {3000, 5, 585.6},   // 6 clamped to 5, wide cards allowed at 5
        {200, 1, 200},      // never fewer than one column
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const RoomGridColumns grid = RoomGridColumns::forWidth(c.width);
        EXPECT_EQ(grid.count, c.columns);
        // 1664 / 3 does not end, and the table holds it rounded to 554.667, hence the tolerance.
        EXPECT_NEAR(grid.cardWidth, c.cardWidth, 0.001);
    }
    // The two widths lie on either side of the step from two columns to three.
    EXPECT_TRUE(RoomGridColumns::forWidth(1100).useCompactShadow());
    EXPECT_FALSE(RoomGridColumns::forWidth(1200).useCompactShadow());
}

TEST(RoomCard, TheFooterCountsTheMembersOfTheRoomsStage)
{
    struct Case {
        const char *name;
        RoomEntity room;
        QList<qint64> shown;
        QString countLine;
    };
    // Member 3 is listed first but has join index 2, and member 1 has 1, so the footer must show 1
    // before 3. Member 4 has a status that does not belong to a waiting room and is left out.
    RoomEntity waiting = room("1", "1", {member(3, "2", 0, 2), member(1, "1", 0, 1), member(4, "4")});
    waiting.maxUserCount = 8;
    // The number after the slash changes with the stage. Waiting takes the seat limit, here 8.
    // Running counts writers plus those who gave up: "3", "3" and "6" make 2 of 3, and the "4" is
    // ignored. Ended counts finishers plus those who gave up: "4" and "6" make 1 of 2, and the "3"
    // is ignored.
    const std::vector<Case> cases = {
        {"waiting: not ready and ready, by join order", waiting, {1, 3}, QStringLiteral("2位作家正在等待 (2/8)")},
        {"running: writers of writers and those who gave up",
         room("2", "1", {member(1, "3"), member(2, "3"), member(3, "6"), member(4, "4")}), {1, 2},
         QStringLiteral("2位作家正在拼字 (2/3)")},
        {"ended: nobody finished", room("3", "1", {member(1, "6"), member(2, "6")}), {},
         QStringLiteral("没有作家完成拼字")},
        {"ended: finishers of finishers and those who gave up",
         room("3", "1", {member(1, "4"), member(2, "6"), member(3, "3")}), {1}, QStringLiteral("1位作家已完成 (1/2)")},
        {"unknown status", room("9", "1", {member(1, "1")}), {}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RoomParticipantFooter footer = RoomCardPresentation::participantFooter(c.room);
        // The order is compared as well as the members.
        EXPECT_EQ(userIds(footer.members), c.shown);
        EXPECT_EQ(footer.countLine, c.countLine);
    }
}

TEST(RoomCard, StatusModeAndJoinFollowTheCodes)
{
    struct Case {
        const char *status;
        std::optional<bool> midJoin;
        QString pill;
        double opacity;
        bool canJoin;
        QString joinText;
    };
    // allowMidJoin counts just for a running room: "3" and "7" have it set and still offer no
    // join. The button has a text even where canJoin is false, so the text alone does not tell
    // whether a join is offered.
    const Case cases[] = {
        {"1", std::nullopt, QStringLiteral("等待开赛"), 1.0, true, QStringLiteral("加入")},
        {"2", true, QStringLiteral("可中途加入"), 1.0, true, QStringLiteral("中途加入")},
        {"2", false, QStringLiteral("已开赛"), 0.76, false, QStringLiteral("中途加入")},
        {"3", true, QStringLiteral("已关闭"), 0.58, false, QStringLiteral("加入")},
        {"7", true, QStringLiteral("未知状态"), 1.0, false, QStringLiteral("加入")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        RoomEntity r = room(c.status, "1");
        r.allowMidJoin = c.midJoin;
        const RoomStatusPresentation status = RoomCardPresentation::status(r);
        EXPECT_EQ(status.text, c.pill);
        EXPECT_DOUBLE_EQ(status.contentOpacity, c.opacity);
        EXPECT_EQ(RoomCardPresentation::canJoin(r), c.canJoin);
        EXPECT_EQ(RoomCardPresentation::joinButtonText(r), c.joinText);
    }
    // A full waiting room still offers the join: the service decides.
    RoomEntity full = room("1", "1", {member(1, "1"), member(2, "2")});
    full.maxUserCount = 2;
    EXPECT_TRUE(RoomCardPresentation::canJoin(full));

    RoomEntity r = room("1", "3");
    r.target = 3000;
    r.challengeDifficulty = 3;
    EXPECT_EQ(RoomCardPresentation::targetText(r), QStringLiteral("3000字 · 困难"));
    EXPECT_EQ(RoomCardPresentation::mode(r).text, QStringLiteral("闯关模式"));
    // The difficulty is still set on this room, but it is shown for mode "3" and not for mode "2",
    // where the target turns into minutes.
    r.mode = QStringLiteral("2");
    EXPECT_EQ(RoomCardPresentation::targetText(r), QStringLiteral("3000分钟"));
    EXPECT_EQ(RoomCardPresentation::mode(r).text, QStringLiteral("时长模式"));
    // An unknown mode is named like a challenge but gets no difficulty in its target text, and an
    // unset target reads as 0.
    r.mode = QStringLiteral("8");
    r.target.reset();
    EXPECT_EQ(RoomCardPresentation::targetText(r), QStringLiteral("0字"));
    EXPECT_EQ(RoomCardPresentation::mode(r).text, QStringLiteral("闯关模式"));

    // The badge needs two things: an owner with an organizer level, and a room that has not ended.
    RoomEntity owned = room("2", "1");
    EXPECT_FALSE(RoomCardPresentation::showsOwnerOrganizerBadge(owned)); // no level
    owned.ownerOrganizerLevel = 1;
    EXPECT_TRUE(RoomCardPresentation::showsOwnerOrganizerBadge(owned));
    owned.status = QStringLiteral("3");
    EXPECT_FALSE(RoomCardPresentation::showsOwnerOrganizerBadge(owned));
}

TEST(OrganizerInfo, ProgressAndLabelsReadTheReplyLeniently)
{
    using core::Json;
    struct Case {
        const char *name;
        Json data;
        QString percent;
        QString right;
        qint64 level;
    };
    // Progress is (driven - current) / (next - current), so 15 between 10 and 30 gives 5 / 20 =
    // 25%. Below the current threshold it stops at 0%, and equal thresholds give 0% instead of a
    // division by zero. A missing current threshold counts as 0, so 1 of 8 is 12.5%, shown as 13%.
    // A real maxLevel true overrides all of this with 100%.
    const std::vector<Case> cases = {
        {"between thresholds",
         Json{{"level", 2}, {"levelName", "新秀"}, {"totalDrivenCount", 15}, {"currentLevelThreshold", 10},
              {"nextLevel", 3}, {"nextLevelName", "资深"}, {"nextLevelThreshold", 30}},
         QStringLiteral("25%"), QStringLiteral("Lv.3 资深"), 2},
        {"below the current threshold",
         Json{{"totalDrivenCount", 5}, {"currentLevelThreshold", 10}, {"nextLevelThreshold", 30}}, QStringLiteral("0%"),
         QStringLiteral("Lv.- "), 0},
        {"no next level", Json{{"level", 4}, {"totalDrivenCount", 50}}, QStringLiteral("0%"), QStringLiteral("Lv.- "), 4},
        {"thresholds the wrong way round",
         Json{{"totalDrivenCount", 50}, {"currentLevelThreshold", 30}, {"nextLevelThreshold", 30}}, QStringLiteral("0%"),
         QStringLiteral("Lv.- "), 0},
        {"top level whatever the thresholds",
         Json{{"level", 9}, {"maxLevel", true}, {"currentLevelThreshold", 30}, {"nextLevelThreshold", 10}},
         QStringLiteral("100%"), QStringLiteral("最高等级"), 9},
        {"maxLevel only as a real boolean", Json{{"maxLevel", "true"}, {"nextLevelThreshold", "8"}},
         QStringLiteral("0%"), QStringLiteral("Lv.- "), 0},
        {"level as text", Json{{"level", "5"}}, QStringLiteral("0%"), QStringLiteral("Lv.- "), 5},
        {"level as a fraction", Json{{"level", 5.5}}, QStringLiteral("0%"), QStringLiteral("Lv.- "), 0},
        {"not a map", Json::array({1, 2}), QStringLiteral("0%"), QStringLiteral("Lv.- "), 0},
        {"half way rounds up", Json{{"totalDrivenCount", 1}, {"nextLevelThreshold", 8}}, QStringLiteral("13%"),
         QStringLiteral("Lv.- "), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Values of the wrong type must not fail the reading: the text "5" is taken as 5, whereas
        // 5.5 becomes 0 and is not cut to 5. An array in place of the object gives the defaults
        // throughout.
        const SpellingOrganizerInfo info = SpellingOrganizerInfo::fromJson(c.data);
        EXPECT_EQ(info.progressText(), c.percent);
        EXPECT_EQ(info.nextLevelLabel(), c.right);
        EXPECT_EQ(info.level, c.level);
    }

    // Level 0 is shown as not yet unlocked, not as "Lv.0".
    const SpellingOrganizerInfo fresh = SpellingOrganizerInfo::fromJson(Json{{"level", 0}, {"levelName", ""}});
    EXPECT_EQ(fresh.title(), QStringLiteral("未解锁"));
    EXPECT_EQ(fresh.currentLevelLabel(), QStringLiteral("未解锁"));
    const SpellingOrganizerInfo named = SpellingOrganizerInfo::fromJson(Json{{"level", 3}, {"levelName", "资深"}});
    EXPECT_EQ(named.title(), QStringLiteral("Lv.3 资深"));

    // Bands: "5" as text picks 5–6; none picks the bronze band; 7 and 12 the darkest.
    const auto start = [](qint64 level) { return SpellingOrganizerBand::forLevel(level).gradientStart.name(); };
    EXPECT_EQ(start(SpellingOrganizerInfo::fromJson(Json{{"level", "5"}}).level), QStringLiteral("#6b3d9a"));
    // A reply without a level reads as 0, which shares its band with level 1.
    EXPECT_EQ(start(SpellingOrganizerInfo::fromJson(Json::object()).level), QStringLiteral("#b46a1f"));
    EXPECT_EQ(start(1), QStringLiteral("#b46a1f"));
    EXPECT_EQ(start(3), QStringLiteral("#2f6fdb"));
    // Together with the next line this fixes the colour for 7 as well as 12, so the last band has
    // no upper end within these levels.
    EXPECT_EQ(start(7), start(12));
    EXPECT_EQ(start(12), QStringLiteral("#24201c"));
}

TEST(RoomResults, TheRankingFollowsTheServiceOrElseTheWordCounts)
{
    // Member 9 has the most words but is not in the service's ranking, and 42 is in the ranking
    // but not in the room. Both are left out, and the service's order 7, 3 stands although 3 wrote
    // more than 7.
    RoomEntity ranked = room("2", "1", {member(3, "3", 10), member(7, "3", 5), member(9, "3", 50)});
    ranked.rankingUserIds = QList<qint64>{7, 3, 42};
    EXPECT_EQ(userIds(RoomResultPresentation::rankedMembers(ranked)), (QList<qint64>{7, 3}));
    // A ranking that is set but empty means that nobody is ranked; falling back to the word counts
    // is for a ranking that is not set at all.
    ranked.rankingUserIds = QList<qint64>{};
    EXPECT_TRUE(RoomResultPresentation::rankedMembers(ranked).isEmpty()); // no fallback

    // A repeated member id: the later row is the one ranked.
    RoomEntity repeated = room("2", "1", {member(7, "3", 1), member(7, "3", 2)});
    repeated.rankingUserIds = QList<qint64>{7};
    EXPECT_EQ(RoomResultPresentation::rankedMembers(repeated).value(0).wordCount, 2);

    // No ranking is set, so the word counts decide. Member 2 leads with 30, then 1 and 5 with 10
    // each. Member 3 gave up and goes last despite 50 words, and member 4 is dropped despite 99
    // because of the status "2".
    const RoomEntity fallback =
        room("3", "1", {member(1, "4", 10), member(2, "3", 30), member(3, "6", 50), member(4, "2", 99), member(5, "3", 10)});
    const QList<RoomUserEntity> order = RoomResultPresentation::rankedMembers(fallback);
    EXPECT_EQ(userIds(order), (QList<qint64>{2, 1, 5, 3})); // equal counts keep the member order
    QStringList labels;
    // The label gets a position counted from 0 and shows it plus one, except for a member who gave
    // up, who gets "弃" instead of a number.
    for (int i = 0; i < order.size(); ++i) labels << RoomResultPresentation::rankLabel(fallback, order[i], i);
    EXPECT_EQ(labels, (QStringList{"1", "2", "3", "弃"}));
}

TEST(RoomResults, ChallengeRoomsLabelByProgress)
{
    RoomEntity challenge = room("2", "3", {member(1, "3", 5), member(2, "3", 7), member(3, "3", 9), member(4, "3", 4)});
    challenge.target = 3000;
    // Member 3 has no entry here on purpose, and the entry of member 4 stands third while the
    // member stands fourth, so matching by position would give the wrong result.
    challenge.challengeProgressList = {progress(1, "1", 120), progress(2, "2", 3000), progress(4, "4", 40)};
    // These refer into the room's own list, so the list must not change while they are in use.
    const RoomUserEntity &writing = challenge.roomUserList[0];
    const RoomUserEntity &cleared = challenge.roomUserList[1];
    const RoomUserEntity &noProgress = challenge.roomUserList[2];
    const RoomUserEntity &gaveUp = challenge.roomUserList[3];
    EXPECT_EQ(RoomResultPresentation::rankLabel(challenge, writing, 0), QStringLiteral("—"));
    EXPECT_EQ(RoomResultPresentation::scoreLabel(challenge, writing), QStringLiteral("闯关中 · 120字"));
    // The position passed in is used as it is: the cleared member at position 1 is "2", even
    // though the member before it has no number.
    EXPECT_EQ(RoomResultPresentation::rankLabel(challenge, cleared, 1), QStringLiteral("2"));
    EXPECT_EQ(RoomResultPresentation::scoreLabel(challenge, cleared), QStringLiteral("已通关 · 3000字"));
    EXPECT_EQ(RoomResultPresentation::rankLabel(challenge, noProgress, 2), QStringLiteral("—"));
    // Without a progress entry the score falls back to the member's own word count, 9, and carries
    // no stage in front.
    EXPECT_EQ(RoomResultPresentation::scoreLabel(challenge, noProgress), QStringLiteral("9字"));
    // The member's own status is still "3", writing; the progress entry with "4" is what marks the
    // giving up.
    EXPECT_EQ(RoomResultPresentation::rankLabel(challenge, gaveUp, 3), QStringLiteral("弃"));
    EXPECT_EQ(RoomResultPresentation::scoreLabel(challenge, gaveUp), QStringLiteral("弃权 · 40字"));

    struct Target {
        const char *mode;
        std::optional<qint64> target;
        QString label;
    };
    // An unset target is shown as 0, while an unknown mode leaves the target out altogether, even
    // though 3000 is set.
    const Target targets[] = {{"1", 3000, QStringLiteral("目标3000字")},
                              {"2", 60, QStringLiteral("目标60分钟")},
                              {"3", 3000, QStringLiteral("闯关赛 · 总目标3000字")},
                              {"1", std::nullopt, QStringLiteral("目标0字")},
                              {"5", 3000, QStringLiteral("拼字赛")}};
    for (const Target &t : targets) {
        RoomEntity r = room("2", t.mode);
        r.target = t.target;
        EXPECT_EQ(RoomResultPresentation::targetLabel(r), t.label) << t.mode;
    }
}

// The rules are tried in order, and several cases would fit more than one. The ended room is also
// a failed challenge with a single seat, yet gets the text for ended rooms; the waiting room has a
// single seat too, yet gets the one for waiting. A caller must therefore not test the seat limit
// or the personal result before the room's status.
TEST(RoomResults, ExitMessagesAndRecordStatusFollowTheirRules)
{
    struct Case {
        const char *name;
        const char *status;
        const char *mode;
        std::optional<qint64> ruleVersion;
        std::optional<qint64> maxUsers;
        std::optional<QString> personal;
        QString text;
    };
    // What remains when no milder rule applies, so a failed challenge also lands here if its
    // settlement version is 1 or unset; with version 2 it gets its own text.
    const QString abstain = QStringLiteral("当前仍在比赛中，主动弃权将扣除 10 积分。是否确定退出？");
    const std::vector<Case> cases = {
        {"ended", "3", "3", 2, 1, QStringLiteral("3"), QStringLiteral("本场拼字已结束，离开不会扣除积分，是否离开？")},
        {"waiting", "1", "1", 2, 1, std::nullopt,
         QStringLiteral("退出房间后，您可以选择重新加入房间，是否确定退出当前拼字房间？")},
        {"cleared challenge", "2", "3", 2, 8, QStringLiteral("2"),
         QStringLiteral("本场已通关，成绩已固定。离开不会扣除弃权积分，仍保留房间结束后的排名奖励资格。是否离开？")},
        {"failed challenge", "2", "3", 2, 8, QStringLiteral("3"),
         QStringLiteral("本场挑战已失败，成绩和处罚已结算。离开不会再次扣分，是否离开？")},
        {"failed challenge, old settlement", "2", "3", 1, 8, QStringLiteral("3"), abstain},
        {"failed challenge, no settlement version", "2", "3", std::nullopt, 8, QStringLiteral("3"), abstain},
        {"single room", "2", "1", 1, 1, std::nullopt,
         QStringLiteral("退出后本次单人拼字将结束，单人房不会扣除积分，是否退出？")},
        {"running word race", "2", "1", 2, 8, std::nullopt, abstain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoomEntity r = room(c.status, c.mode);
        r.settlementRuleVersion = c.ruleVersion;
        r.maxUserCount = c.maxUsers;
        EXPECT_EQ(RoomResultPresentation::exitMessage(r, c.personal), c.text);
    }

    // A record has its own codes, in which "1" is the success. The mode changes just the wording
    // there: "通关" for mode "3" and "完成" for mode "1".
    const auto status = [](const char *s, const char *mode) {
        return RoomResultPresentation::recordStatus(QString::fromLatin1(s), QString::fromLatin1(mode));
    };
    EXPECT_EQ(status("1", "3"), QStringLiteral("通关"));
    EXPECT_EQ(status("1", "1"), QStringLiteral("完成"));
    EXPECT_EQ(status("2", "1"), QStringLiteral("弃权"));
    EXPECT_EQ(status("3", "3"), QStringLiteral("失败"));
    EXPECT_EQ(status("9", "1"), QStringLiteral("未知状态"));
    // An unset code is treated like an unknown one.
    EXPECT_EQ(RoomResultPresentation::recordStatus(std::nullopt, std::nullopt), QStringLiteral("未知状态"));
}
