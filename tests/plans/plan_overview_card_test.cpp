// The writing-plan card of the statistics page's today overview: its texts, colours and
// bars for a snapshot, its three arrangements by width, the way into the setting dialog,
// and its screens in both appearances (build/shots/plan_card_*.png).

#include "plan_screens_support.h"

#include "pages/statistic/plan/code_word_plan_overview_card.h"
#include "pages/statistic/plan/code_word_plan_parts.h"
#include "pages/statistic/plan/code_word_plan_setting_dialog.h"

#include <QVBoxLayout>

using namespace plans;
using Card = CodeWordPlanOverviewCard;

namespace {

// Sets no cycle target, because the card is given the resolved one through the snapshot.
CodeWordPlanEntity cardPlan(qint64 cycleType, qint64 dailyTarget)
{
    CodeWordPlanEntity plan;
    plan.id = QStringLiteral("p");
    plan.cycleType = cycleType;
    plan.dailyTarget = dailyTarget;
    return plan;
}

// The cards are children of `page`, which owns them. Tests that build several in a row delete the
// earlier ones themselves, so that they do not share the page.
class PlanCard : public PlanScreensTest {
protected:
    // A card `width` wide on the page, laid out at the height it asks for.
    Card *cardAt(int width, const CodeWordPlanSnapshot &snapshot)
    {
        auto *card = new Card(page);
        card->setSnapshot(snapshot);
        // The height of 10 is a placeholder. The width is set first, and the second resize gives
        // the card the height it reports for that width.
        card->resize(width, 10);
        card->resize(width, card->heightForWidth(width));
        card->show();
        advance(0);
        // Delivers the layout requests still in the queue, so that the geometry the tests read is
        // final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return card;
    }
    // Maps into the card's coordinates, so that pieces with different parents inside it can be
    // compared. The card has to be an ancestor of `w`.
    static QRect in(Card *card, QWidget *w) { return QRect(w->mapTo(card, QPoint()), w->size()); }
};

} // namespace

TEST(PlanCardRules, PercentagesAreWholeNumbersCountedInIntegers)
{
    struct Case {
        qint64 words, target;
        const char *today;
        const char *cycle;
        // The share of the bar that is filled. It stays between 0 and 1 even when the percentage
        // goes beyond 100.
        double fill;
    };
    // Percentages are cut, not rounded: 1999 of 2000 is 99.95 and shows 99%, so a goal never looks
    // reached a word early. In doubles 0.29 times 100 falls just below 29 and would be cut to 28.
    // Negative words and a target of 0 give 0%. In the last case the words times 100 exceed the
    // range of qint64, though the result fits, so the product must not wrap.
    const Case cases[] = {
        {1999, 2000, "99%", "99%", 0.9995},
        {2000, 2000, "已完成", "100%", 1},
        {3000, 2000, "已完成", "150%", 1},
        {75000, 60000, "已完成", "125%", 1},
        {29, 100, "29%", "29%", 0.29},
        {57, 100, "57%", "57%", 0.57},
        {0, 2000, "0%", "0%", 0},
        {-40, 2000, "0%", "0%", 0},
        {500, 0, "0%", "0%", 0},
        {1, 3, "33%", "33%", 1.0 / 3},
        {200000000000000000LL, 3, "已完成", "6666666666666666666%", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QString::number(c.words) + QLatin1Char('/') + QString::number(c.target)).toStdString());
        EXPECT_EQ(Card::todayStatus(c.words, c.target), QString::fromUtf8(c.today));
        // The two texts part once the target is reached: today's turns into a word, while the
        // cycle's keeps counting, as 3000 of 2000 gives 150%.
        EXPECT_EQ(Card::cycleStatus(c.words, c.target), QString::fromUtf8(c.cycle));
        EXPECT_NEAR(Card::barFill(c.words, c.target), c.fill, 1e-9);
    }
    // Both limits belong to the wider arrangement: 650 is still one row and 360 still two. Without
    // a plan the width is not considered, as 900 shows.
    EXPECT_EQ(Card::arrangementFor(700, true), Card::Arrangement::oneRow);
    EXPECT_EQ(Card::arrangementFor(650, true), Card::Arrangement::oneRow);
    EXPECT_EQ(Card::arrangementFor(649, true), Card::Arrangement::twoRows);
    EXPECT_EQ(Card::arrangementFor(360, true), Card::Arrangement::twoRows);
    EXPECT_EQ(Card::arrangementFor(359, true), Card::Arrangement::threeRows);
    EXPECT_EQ(Card::arrangementFor(900, false), Card::Arrangement::noPlan);
}

TEST_F(PlanCard, ShowsTodayAndTheCycleAgainstTheirTargets)
{
    struct Case {
        const char *name;
        qint64 cycleType, daily, today, cycleWords, cycleTarget;
        const char *todayStatus;
        bool todayDone;
        const char *todayNumbers;
        const char *cycleLabel;
        const char *cycleStatus;
        double cycleFill;
    };
    // The cycle percentages follow the same cutting: 30000 of 62000 is 48.4 and shows 48%, and 29
    // of 700 is 4.1 and shows 4%. In the case named "beyond" the text says 125% while the bar
    // stays full at 1.
    const Case cases[] = {
        {"one word short", 2, 2000, 1999, 30000, 62000, "99%", false, "1999 / 2000", "本月", "48%", 30000.0 / 62000},
        {"done", 2, 2000, 2000, 2000, 62000, "已完成", true, "2000 / 2000", "本月", "3%", 2000.0 / 62000},
        {"beyond", 1, 2000, 3000, 75000, 60000, "已完成", true, "3000 / 2000", "本周", "125%", 1},
        {"nothing yet", 1, 2000, 0, 0, 14000, "0%", false, "0 / 2000", "本周", "0%", 0},
        {"a small target", 1, 100, 29, 29, 700, "29%", false, "29 / 100", "本周", "4%", 29.0 / 700},
    };
    // One card takes every case in turn, starting without a plan. Each snapshot must replace all
    // that the one before it showed, including colours.
    Card *card = cardAt(700, CodeWordPlanSnapshot());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        card->setSnapshot(CodeWordPlanSnapshot(cardPlan(c.cycleType, c.daily), c.today, c.cycleWords, c.cycleTarget));
        const PlanProgressPiece::Values &today = card->todayPiece()->values();
        EXPECT_EQ(today.label, QStringLiteral("今日"));
        EXPECT_EQ(today.status, QString::fromUtf8(c.todayStatus));
        // The accent colour marks a reached daily target and goes away again when the next
        // snapshot is below it.
        EXPECT_EQ(card->todayPiece()->statusColor(), c.todayDone ? planAccentColor() : ThemeUtil::subtitleColor());
        EXPECT_EQ(card->todayPiece()->numbersText(), QString::fromUtf8(c.todayNumbers));
        // Zero words are muted, so a day not yet begun looks different from one with even a single
        // word.
        EXPECT_EQ(card->todayPiece()->numbersColor(),
                  c.today == 0 ? ThemeUtil::mutedTextColor() : ThemeUtil::titleColor());
        EXPECT_DOUBLE_EQ(today.fill, std::min(1.0, double(c.today) / double(c.daily)));
        const PlanProgressPiece::Values &cycle = card->cyclePiece()->values();
        EXPECT_EQ(cycle.label, QString::fromUtf8(c.cycleLabel));
        EXPECT_EQ(cycle.status, QString::fromUtf8(c.cycleStatus));
        // Holds in the "beyond" case as well, where the cycle target has been passed.
        EXPECT_EQ(card->cyclePiece()->statusColor(), ThemeUtil::subtitleColor()) << "已完成 is for today only";
        EXPECT_DOUBLE_EQ(cycle.fill, c.cycleFill);
        EXPECT_EQ(card->actionButton()->text(), QStringLiteral("调整计划"));
    }

    // The subtitle names the cycle, and a guest's plan stays on this device.
    card->setSnapshot(CodeWordPlanSnapshot(cardPlan(1, 2000), 0, 0, 14000));
    EXPECT_EQ(card->titleText(), QStringLiteral("码字计划"));
    EXPECT_EQ(card->subtitleText(), QStringLiteral("周计划 · 单机模式"));
    // The snapshot is not set again after the login. The card has to hear the event and renew its
    // subtitle by itself, dropping the part that says the plan is only local.
    login();
    eventBus.fire(LoginSuccessEvent());
    advance(0);
    EXPECT_EQ(card->subtitleText(), QStringLiteral("周计划"));
    card->setSnapshot(CodeWordPlanSnapshot(cardPlan(2, 2000), 0, 0, 62000));
    EXPECT_EQ(card->subtitleText(), QStringLiteral("月计划"));
}

TEST_F(PlanCard, WithoutAPlanItInvitesToCreateOneAndEitherActionOpensTheSettingDialog)
{
    Card *card = cardAt(700, CodeWordPlanSnapshot());
    EXPECT_EQ(card->arrangement(), Card::Arrangement::noPlan);
    EXPECT_EQ(card->emptyText(), QStringLiteral("设置每日码字目标"));
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("创建计划"));
    EXPECT_EQ(card->actionButton()->accessibleName(), QStringLiteral("创建计划"));
    // Asks whether the piece would be visible if the card were, so the result does not depend on
    // whether the page itself is on screen.
    EXPECT_FALSE(card->todayPiece()->isVisibleTo(card));
    EXPECT_FALSE(card->cyclePiece()->isVisibleTo(card));

    const QString tag = QString::fromLatin1(CodeWordPlanSettingDialog::kTag);
    click(card->actionButton());
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(tag));
    // Closes the first dialog before the second half. Otherwise the last check would find this one
    // still showing and pass without the second click having opened anything.
    settle(DialogLayer::dismissAll(false));

    // The same card goes from no plan to a plan, so the invitation has to disappear and the button
    // has to change its text while its click keeps leading to the same dialog.
    card->setSnapshot(CodeWordPlanSnapshot(cardPlan(2, 2000), 10, 10, 62000));
    EXPECT_EQ(card->emptyText(), QString());
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("调整计划"));
    click(card->actionButton());
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(tag));
}

TEST_F(PlanCard, ItsArrangementFollowsItsWidth)
{
    const CodeWordPlanSnapshot snapshot(cardPlan(2, 2000), 1999, 30000, 62000);
    {
        Card *card = cardAt(700, snapshot);
        EXPECT_EQ(card->arrangement(), Card::Arrangement::oneRow);
        const QRect today = in(card, card->todayPiece());
        const QRect cycle = in(card, card->cyclePiece());
        const QRect action = in(card, card->actionButton());
        // In one row the title takes a fixed width, whatever its text needs.
        EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("planCardTitle"))->width(), Card::kTitleWidth);
        EXPECT_LT(today.right(), cycle.left());
        EXPECT_LT(cycle.right(), action.left());
        // The pieces share a row when their vertical ranges overlap. Their tops need not be equal,
        // as they may be centred at different heights.
        EXPECT_TRUE(today.top() < cycle.bottom() && cycle.top() < today.bottom()) << "one row";
        // Removes the card from the page before the next one is built there.
        delete card;
    }
    {
        Card *card = cardAt(500, snapshot);
        EXPECT_EQ(card->arrangement(), Card::Arrangement::twoRows);
        const QRect action = in(card, card->actionButton());
        const QRect today = in(card, card->todayPiece());
        const QRect cycle = in(card, card->cyclePiece());
        EXPECT_LT(action.bottom(), today.top()) << "the title and the action above";
        EXPECT_EQ(today.top(), cycle.top()) << "side by side";
        EXPECT_LT(today.right(), cycle.left());
        delete card;
    }
    {
        Card *card = cardAt(300, snapshot);
        EXPECT_EQ(card->arrangement(), Card::Arrangement::threeRows);
        const QRect action = in(card, card->actionButton());
        const QRect today = in(card, card->todayPiece());
        const QRect cycle = in(card, card->cyclePiece());
        EXPECT_LT(action.bottom(), today.top());
        EXPECT_LT(today.bottom(), cycle.top()) << "stacked";
        // The lowest piece must end inside the card, which shows that the height reported for this
        // width has room for all three rows.
        EXPECT_LE(cycle.bottom(), card->height());
        // Resizing the card rearranges it.
        card->resize(700, card->heightForWidth(700));
        advance(0);
        EXPECT_EQ(card->arrangement(), Card::Arrangement::oneRow);
    }
}

TEST_F(PlanCard, InAColumnItGetsTheHeightItAsksFor)
{
    for (const bool hasPlan : {false, true}) {
        // One width for each of the three arrangements that a card with a plan can take.
        for (const int width : {700, 500, 300}) {
            SCOPED_TRACE((QString::number(width) + (hasPlan ? QStringLiteral(" plan") : QString())).toStdString());
            auto *column = new QWidget(page);
            auto *layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            // Created without a parent; the layout makes it a child of `column`, which then owns
            // it.
            auto *card = new Card;
            card->setSnapshot(hasPlan ? CodeWordPlanSnapshot(cardPlan(2, 2000), 1, 1, 62000) : CodeWordPlanSnapshot());
            layout->addWidget(card);
            // The stretch takes what is left of the 400 pixels. Without it the card would be the
            // layout's only item and could be given the whole column, which would hide a height
            // that is too small.
            layout->addStretch(1);
            column->resize(width, 400);
            column->show();
            advance(0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            EXPECT_EQ(card->width(), width);
            // A layout that ignored the card's dependence on its width could give it less than it
            // needs, most of all at 300, where the pieces are stacked.
            EXPECT_GE(card->height(), card->heightForWidth(width));
            // Catches a card that reports next to no height, for which the comparison above would
            // hold as well.
            EXPECT_GT(card->height(), 40);
            // Deletes the card along with its parent.
            delete column;
        }
    }
}

TEST_F(PlanCard, Screens)
{
    struct Shot {
        const char *name;
        CodeWordPlanSnapshot snapshot;
    };
    // The monthly plan pairs a day one word short with a cycle beyond its target, 75000 of 62000
    // or 120%, so both states appear in one picture. The idle week shows an untouched day beside a
    // cycle at 21%.
    const Shot shots[] = {
        {"none", CodeWordPlanSnapshot()},
        {"monthly", CodeWordPlanSnapshot(cardPlan(2, 2000), 1999, 75000, 62000)},
        {"weekly_idle", CodeWordPlanSnapshot(cardPlan(1, 2000), 0, 3000, 14000)},
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Comes before the colours are read and the cards are built, so both are made in the new
        // appearance.
        useDarkMode(dark);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        page->setPalette(palette);
        for (const Shot &shot : shots) {
            auto *board = new QWidget(page);
            // A plain QWidget child does not paint its own background. With this set it is filled
            // with the Window colour of the palette, and the picture shows the cards on the colour
            // of the page.
            board->setAutoFillBackground(true);
            board->setPalette(palette);
            int y = 20;
            for (const int width : {700, 500, 300}) {
                auto *card = new Card(board);
                card->setSnapshot(shot.snapshot);
                // Asked after the snapshot is set, because a card without a plan has another
                // arrangement and may need another height.
                const int height = card->heightForWidth(width);
                EXPECT_GT(height, 0);
                card->setGeometry(20, y, width, height);
                // Moves on by the height of the card plus a gap of 20. After the last card `y`
                // already includes the lower margin and serves as the height of the board, whose
                // width is the widest card, 700, plus 20 on either side.
                y += height + 20;
            }
            board->resize(740, y);
            board->show();
            advance(0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            shoot(QStringLiteral("card_%1").arg(QString::fromUtf8(shot.name)), board);
            // Takes its three cards with it, so the next shot starts on an empty page.
            delete board;
        }
    }
}
