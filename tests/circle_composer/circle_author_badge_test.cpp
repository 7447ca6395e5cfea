// The author views and the badge list: the framed avatar and its click, the badge row's
// member icon, gap and badge, the badge list paging on the fake service (pages merged by
// id, the next page asked for once near the end, the medal for a broken picture), and
// their screens in both appearances: build/shots/circle_author_views_{light,dark}.png,
// circle_badge_list_{light,dark}.png.

#include "composer_view_fixture.h"

#include "entity/circle/circle_author_entity.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/profile/circle_badge_list_dialog.h"
#include "widget/avatar_with_frame.h"
#include "widget/cached_image.h"
#include "widget/user/vip_level_icon.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace composertest {
namespace {

// Turns served author JSON into the entity the views take, so the tests below run the real parsing
// as well as the widgets. Avatars and badge rows are built directly on the fixture's page, and
// their state is read back. The badge list goes the whole way instead: badges are put into the
// fake service, the dialog is shown for a user id, and its content is looked up again by that id.
// Loading is asynchronous, so the tests wait for a condition before they read rows or messages.
CircleAuthorEntity authorOf(const fake::CircleWorld::Json &json)
{
    return CircleAuthorEntity::fromJson(json);
}

// Adds to the view fixture a way to reach an open badge list and a way to fill a user's badges on
// the fake service. Both work by user id, so tests with different ids don't meet each other's
// dialogs.
class AuthorBadgeTest : public ComposerViewFixture {
protected:
    // Looks the dialog up by its tag on each call, so no pointer to a closed list is kept between
    // calls. The result is null when the content is not a badge list, which is why the waits below
    // test it before use.
    CircleBadgeListContent *badgeList(qint64 userId)
    {
        return dynamic_cast<CircleBadgeListContent *>(DialogLayer::find(CircleBadgeListDialog::tagFor(userId)).content());
    }
    // Appends badges with ids 1 to count and varied fields: each third one has no description, odd
    // ones expire and the first is worn. Badge 2, for instance, has a padded description and no
    // expiry, while badge 3 has no description and expires on 2027-01-04. The i % 9 + 1 keeps the
    // day to one digit, which the 0 in the pattern needs.
    void addBadges(qint64 userId, int count)
    {
        comments->addBadgeUser(userId);
        for (int i = 1; i <= count; ++i)
            comments->badges[userId] << fake::CircleCommentWorld::badge(
                i, QStringLiteral("徽章%1").arg(i), i % 3 ? QStringLiteral("  连续写作%1天  ").arg(i * 10) : QString(),
                i % 2 ? QStringLiteral("2027-01-0%1 00:00:00").arg(i % 9 + 1) : QString(), i == 1,
                pictureUrl(QStringLiteral("/pic/badge.png")));
    }
};

TEST_F(AuthorBadgeTest, TheAvatarShowsWhatTheAuthorAllowsAndTakesClicksEverywhere)
{
    // No author: the placeholder, and no badge row.
    auto *none = new CircleAuthorAvatar(std::nullopt, 36, {}, page);
    EXPECT_TRUE(none->avatar()->params().avatarUrl.isEmpty());
    EXPECT_TRUE(none->avatar()->params().avatarAvailable);
    EXPECT_EQ(none->avatar()->frame(), nullptr);
    auto *noBadges = new CircleAuthorBadgeIcon(std::nullopt, 14, page);
    EXPECT_EQ(noBadges->sizeHint(), QSize(0, 0));

    struct Case {
        const char *name;
        std::function<void(fake::CircleWorld::Json &)> change;
        bool available;
        bool frame;
    };
    // A row edits the JSON before it is parsed. A missing availability flag must read as
    // available, only an explicit false withholds the picture, and a frame whose addresses are all
    // blank counts as no frame.
    const QList<Case> cases{
        {"decorated", [](auto &) {}, true, true},
        {"availability missing", [](auto &a) { a.erase("avatarAvailable"); }, true, true},
        {"withheld", [](auto &a) { a["avatarAvailable"] = false; }, false, true},
        {"frame without picture",
         [](auto &a) {
             for (const char *k : {"iconUrl", "previewUrl", "resourceUrl"}) a["decorationMap"]["avatar_frame"][k] = "  ";
         },
         true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto json = servedAuthor(5, QStringLiteral("落笔"), true, true, 0);
        c.change(json);
        auto *avatar = new CircleAuthorAvatar(authorOf(json), 36, {}, page);
        EXPECT_EQ(avatar->avatar()->params().avatarAvailable, c.available);
        EXPECT_EQ(avatar->avatar()->frame() != nullptr, c.frame);
        // The box is 1.18 times the avatar to leave room for a frame: 36 x 1.18 = 42.48, so 42. It
        // is the same without a frame, so authors with and without one line up.
        EXPECT_EQ(avatar->size(), QSize(qRound(36 * 1.18), qRound(36 * 1.18)));
        // The unavailable state is reached some time after construction, hence the wait.
        if (!c.available) {
            ASSERT_TRUE(until([&] { return avatar->avatar()->avatar()->state() == CachedImage::State::unavailable; }));
        }
        delete avatar;
    }

    // With a tap: the transparent corner of the frame box takes the click too.
    int taps = 0;
    // The box here is 45 wide for an avatar of 38, so the point (1, 1) hits the margin that
    // belongs to the frame.
    auto *tappable = new CircleAuthorAvatar(authorOf(servedAuthor(5, QStringLiteral("落笔"), true, true, 0)), 38,
                                            [&] { ++taps; }, page);
    tappable->move(20, 20);
    tappable->show();
    QTest::mouseClick(tappable, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(tappable->cursor().shape(), Qt::PointingHandCursor);
    // Without a callback the avatar must not look clickable.
    auto *plain = new CircleAuthorAvatar(authorOf(servedAuthor(5, QStringLiteral("落笔"), true, true, 0)), 38, {}, page);
    EXPECT_NE(plain->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(AuthorBadgeTest, TheBadgeRowShowsTheMemberIconTheGapAndTheBadge)
{
    struct Case {
        const char *name;
        bool badge;
        int vipLevel;
        bool member;
        int width; // at size 14
    };
    // The expected width comes from the icon's own box calculation, so a change there does not
    // break this table.
    const int icon = VipLevelIcon::boxSize(0.94 * 1.7 * 14).width();
    // At size 14 the badge is 1.7 x 14 = 23.8, so 24 wide, and the gap is 3.5, rounded to 4. The
    // parts are rounded one by one: both together give the icon's width plus 28, where rounding
    // the sum of gap and badge would give 27. The gap appears only when both are there.
    const QList<Case> cases{
        {"nothing", false, 0, false, 0},
        {"badge only: no gap", true, 0, false, qRound(1.7 * 14)},
        {"member only", false, 1, true, icon},
        {"both with the gap", true, 2, true, icon + qRound(0.25 * 14) + qRound(1.7 * 14)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *row = new CircleAuthorBadgeIcon(authorOf(servedAuthor(9, QStringLiteral("甲"), false, c.badge, c.vipLevel)), 14, page);
        EXPECT_EQ(row->showsMemberIcon(), c.member);
        EXPECT_EQ(row->badgeAddress().isEmpty(), !c.badge);
        EXPECT_EQ(row->rowWidth(), c.width);
        EXPECT_EQ(row->sizeHint().width(), c.width);
        // An empty row must take no height either, or it would push the layout around it;
        // otherwise the height is 24, even with the member icon alone.
        EXPECT_EQ(row->sizeHint().height(), c.width ? qRound(1.7 * 14) : 0);
        delete row;
    }
}

TEST_F(AuthorBadgeTest, BadgeDescriptions)
{
    struct Case {
        const char *description;
        const char *expireAt;
        QString line;
    };
    // The description is trimmed first, so blanks count as none and no separator is left at the
    // front. The expiry is shown exactly as served, time zone included.
    const QList<Case> cases{
        {"", nullptr, QStringLiteral("永久有效")},
        {"   ", "", QStringLiteral("永久有效")},
        {"  连续写作30天 ", "2027-03-01T08:00:00+08:00", QStringLiteral("连续写作30天 · 有效期至 2027-03-01T08:00:00+08:00")},
        {"", "2027-03-01", QStringLiteral("有效期至 2027-03-01")},
    };
    for (const Case &c : cases) {
        DecorationItemEntity badge;
        badge.description = QString::fromUtf8(c.description);
        // A null pointer leaves the expiry unset while an empty string sets it to empty; both must
        // read as permanent.
        if (c.expireAt) badge.expireAt = QString::fromUtf8(c.expireAt);
        EXPECT_EQ(CircleBadgeListDialog::_badgeDesc(badge), c.line);
    }
}

TEST_F(AuthorBadgeTest, TheBadgeListPagesMergesByIdAndAsksForTheNextPageOnceNearTheEnd)
{
    // With 20 badges to a page, 25 make a full first page and a short second one.
    addBadges(42, 25);
    // The second page repeats badge 3 with later data: it keeps its first place.
    comments->badges[42][21] = fake::CircleCommentWorld::badge(3, QStringLiteral("更新的徽章"));
    // Holding the first answer keeps the list in its loading state long enough to see the spinner
    // without rows.
    comments->holdBadges = true;
    CircleBadgeListDialog(42).show();
    advance(300);
    CircleBadgeListContent *list = badgeList(42);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->spinnerShown());
    EXPECT_TRUE(list->rows().isEmpty());
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    // The hold ends before the answer is released, so the request for page 2 needs no release of
    // its own.
    comments->holdBadges = false;
    service->heldReplies().last()->release(comments->answerNow(service->heldReplies().last()->request()));
    ASSERT_TRUE(until([&] { return !list->loading(); }));
    settle();
    EXPECT_EQ(list->badges().size(), 20);
    EXPECT_TRUE(list->loadMoreShown());
    QScrollBar *bar = list->scrollArea()->verticalScrollBar();
    // The list must be long enough that the positions below are measured from its end and not cut
    // off at its top.
    ASSERT_GT(bar->maximum(), 400);
    bar->setValue(bar->maximum() - 170);
    settle();
    EXPECT_EQ(comments->badgePages, QList<int>{1}) << "not yet within 160 px";
    // The first move crosses the 160 px mark and starts the request; the second arrives while page
    // 2 is still loading and must not start another.
    bar->setValue(bar->maximum() - 150);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(until([&] { return list->badges().size() > 20; }));
    settle();
    EXPECT_EQ(comments->badgePages, (QList<int>{1, 2})) << "one request for the next page";
    // 25 entries were served, but id 3 came twice, so 24 remain. The later copy replaces the data
    // at index 2 instead of being appended.
    ASSERT_EQ(list->badges().size(), 24);
    EXPECT_EQ(list->badges()[2].itemName, QStringLiteral("更新的徽章"));
    EXPECT_EQ(list->messageText(), QStringLiteral("没有更多了"));
    const QList<CircleBadgeRow *> rows = list->rows();
    ASSERT_EQ(rows.size(), 24);
    EXPECT_TRUE(rows[0]->wornTagShown());
    EXPECT_FALSE(rows[1]->wornTagShown());
    // Badge 2 has an even number and so no expiry; its description has lost the blanks around it.
    EXPECT_EQ(rows[1]->descriptionText(), QStringLiteral("连续写作20天 · 永久有效"));

    // Refresh starts from page 1 again.
    list->_loadList(true);
    ASSERT_TRUE(until([&] { return !list->loading(); }));
    EXPECT_EQ(comments->badgePages.last(), 1);
    // A refresh replaces the merged list instead of adding to it, so the second page is gone until
    // the user scrolls again.
    EXPECT_EQ(list->badges().size(), 20);
}

TEST_F(AuthorBadgeTest, EmptyFailingAndBrokenPictures)
{
    comments->addBadgeUser(50);
    CircleBadgeListDialog(50).show();
    advance(300);
    ASSERT_TRUE(until([&] { return badgeList(50) && !badgeList(50)->loading(); }));
    EXPECT_EQ(badgeList(50)->messageText(), QStringLiteral("暂无徽章"));

    comments->addBadgeUser(51);
    // A badge without name, description or expiry still needs readable text, so the row falls back
    // to a general name and the permanent wording.
    comments->badges[51] << fake::CircleCommentWorld::badge(1, QString(), QString(), QString(), false,
                                                            pictureUrl(QStringLiteral("/pic/missing.png")));
    CircleBadgeListDialog(51).show();
    advance(300);
    ASSERT_TRUE(until([&] { return badgeList(51) && badgeList(51)->rows().size() == 1; }));
    CircleBadgeRow *row = badgeList(51)->rows().first();
    EXPECT_EQ(row->nameText(), QStringLiteral("徽章"));
    EXPECT_EQ(row->descriptionText(), QStringLiteral("永久有效"));
    EXPECT_TRUE(until([&] { return row->medalShown(); })) << "the medal stands in for a broken picture";

    // The failure is set after a successful load, so the refresh has a list to lose: the one badge
    // stays and a toast reports the error.
    comments->badgeFailStatus = 500;
    badgeList(51)->_loadList(true);
    ASSERT_TRUE(until([&] { return !badgeList(51)->loading(); }));
    EXPECT_EQ(badgeList(51)->badges().size(), 1) << "a failure keeps the list";
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("徽章加载失败")));
}

TEST_F(AuthorBadgeTest, Screens)
{
    addBadges(42, 6);
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The board is built anew for each appearance because its palette takes the container
        // colour at this moment.
        auto *board = new QWidget(page);
        board->setAutoFillBackground(true);
        QPalette palette = board->palette();
        palette.setColor(QPalette::Window, ThemeUtil::containerColor());
        board->setPalette(palette);
        auto *rows = new QVBoxLayout(board);
        // One line per avatar size: a framed author, a plain one and a withheld one, then badge
        // rows at half the size with and without the member icon.
        for (const int size : {24, 30, 36, 38, 62}) {
            auto *line = new QHBoxLayout;
            line->setSpacing(12);
            const auto author = authorOf(servedAuthor(5, QStringLiteral("落笔"), true, true, 3));
            line->addWidget(new CircleAuthorAvatar(author, size, [] {}));
            line->addWidget(new CircleAuthorAvatar(authorOf(servedAuthor(6, QStringLiteral("乙"), false, false, 0)), size));
            auto withheld = servedAuthor(7, QStringLiteral("丙"), true, false, 0);
            withheld["avatarAvailable"] = false;
            line->addWidget(new CircleAuthorAvatar(authorOf(withheld), size));
            line->addWidget(new CircleAuthorBadgeIcon(author, size / 2.0));
            line->addWidget(new CircleAuthorBadgeIcon(authorOf(servedAuthor(8, QStringLiteral("丁"), false, true, 0)), size / 2.0));
            line->addStretch(1);
            rows->addLayout(line);
        }
        board->setGeometry(0, 0, 700, 420);
        board->show();
        settle();
        settle();
        shoot(QStringLiteral("circle_author_views_") + suffix, board);
        // The board is a child of the page and would otherwise still be there when the dialog is
        // shot.
        delete board;

        CircleBadgeListDialog(42).show();
        advance(300);
        ASSERT_TRUE(until([&] { return badgeList(42) && badgeList(42)->rows().size() == 6; }));
        shoot(QStringLiteral("circle_badge_list_") + suffix);
        // The dialog has to be gone before the next round: badgeList finds it by user id, so one
        // left over in the light appearance would satisfy the wait for the dark one.
        testenv::await(DialogLayer::dismissAll(false));
        advance(400);
    }
    // Puts the light appearance back, so nothing that runs later starts in the dark one.
    setDark(false);
}

} // namespace
} // namespace composertest
