// The organizer level mark: two digits shrink to fit the square, one node for assistive
// technology; and the owner's badge on a card only for a level of at least 1 in a room
// that has not ended.

#include "pages/spelling/organizer/spelling_organizer_level_mark.h"
#include "pages/spelling/list/spelling_room_card.h"

#include "entity/room/room_entity.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

TEST(SpellingLevelMark, TwoDigitsShrinkAndTheMarkReadsAsOneNode)
{
    const int side = SpellingOrganizerLevelMark::kSide;
    EXPECT_LT(SpellingOrganizerLevelMark::numberPixelSize(10, side), SpellingOrganizerLevelMark::numberPixelSize(1, side));
    EXPECT_LE(SpellingOrganizerLevelMark::numberPixelSize(100, side), SpellingOrganizerLevelMark::numberPixelSize(10, side));
    SpellingOrganizerLevelMark mark(10);
    EXPECT_EQ(mark.size(), QSize(side, side)) << "the text size does not grow the square";
    EXPECT_EQ(mark.accessibleName(), QStringLiteral("主理等级 10 级"));
}

TEST(SpellingLevelMark, TheOwnerBadgeShowsForALevelInAnOpenRoom)
{
    struct Case {
        std::optional<qint64> level;
        const char *status;
        bool badge;
    };
    for (const Case c : {Case{std::nullopt, "1", false}, Case{0, "1", false}, Case{1, "1", true}, Case{7, "2", true},
                         Case{12, "3", false}}) {
        RoomEntity room;
        room.id = 1;
        room.status = QString::fromLatin1(c.status);
        room.ownerOrganizerLevel = c.level;
        room.ownerOrganizerLevelName = QStringLiteral("资深主理");
        SpellingRoomCard card(room, {});
        EXPECT_EQ(card.organizerBadge() != nullptr, c.badge) << c.level.value_or(-1) << c.status;
        if (card.organizerBadge()) EXPECT_EQ(card.organizerBadge()->level(), *c.level);
    }
}


// The level name comes from the service: its tooltip shows the characters as typed.
TEST(SpellingLevelMark, TheBadgeTooltipShowsTheServiceNameAsTyped)
{
    for (const QString name : {QStringLiteral("<b>x</b>"), QStringLiteral("<img src=\"file:///etc/passwd\">"),
                               QStringLiteral("资深 & <i>主理</i>")}) {
        SpellingOrganizerBadge badge(3, name);
        // What a tooltip shows: what looks like markup is taken as markup.
        const QString tip = badge.toolTip();
        QTextDocument rendered;
        rendered.setHtml(tip);
        const QString shown = Qt::mightBeRichText(tip) ? rendered.toPlainText() : tip;
        EXPECT_EQ(shown, name) << tip.toStdString();
    }
}

} // namespace
