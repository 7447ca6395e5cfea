// The body menu's "伏笔" on a real database: the three choices, the candidates of each
// mode, what setting an anchor does to each status, refusals, the candidate labels; the
// quick view and both pickers on screen in both themes.

#include "foreshadow_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/foreshadows/book_foreshadow_quick_dialog.h"
#include "pages/book/foreshadows/foreshadow_selection_action_service.h"

#include <QAbstractButton>
#include <QTest>

using namespace foreshadowtest;

namespace {

struct Choice {
    QString title;
    QStringList options;
    std::function<void(int)> onChosen;
};

class ForeshadowSelection : public ForeshadowFixture {
protected:
    void SetUp() override
    {
        ForeshadowFixture::SetUp();
        ForeshadowSelectionActionService::Hooks hooks;
        hooks.choose = [this](const QString &title, const QStringList &options, std::function<void(int)> onChosen) {
            choices.append({title, options, std::move(onChosen)});
        };
        hooks.toast = [this](const QString &message) { toasts << message; };
        hooks.openEditor = [this](const QString &bookId, const std::optional<BookForeshadowEntity> &f, const QString &chapterId,
                                  const std::optional<ForeshadowAnchorSnapshot> &snapshot, std::function<void()>) {
            editors << QStringLiteral("%1/%2/%3/%4").arg(bookId, f ? f->id : QStringLiteral("new"), chapterId,
                                                         snapshot ? snapshot->text : QString());
        };
        service = std::make_unique<ForeshadowSelectionActionService>(hooks);
        changes = eventBus.on<ForeshadowDataChangedEvent>([this](const ForeshadowDataChangedEvent &e) { changed << e.bookId; });
        time0 = vt->nowMs();
    }

    // The menu's "伏笔" on "旧怀表" of chapter c9, then the option at `index`.
    void choose(int index)
    {
        const auto anchor = service->anchorFromSelection(QStringLiteral("他从怀里摸出一块旧怀表，表盖上刻着一个字。"), 8, 11);
        ASSERT_TRUE(anchor);
        service->show(QStringLiteral("b1"), QStringLiteral("c9"), *anchor);
        ASSERT_EQ(choices.size(), 1);
        EXPECT_EQ(choices[0].title, QStringLiteral("伏笔"));
        EXPECT_EQ(choices[0].options, (QStringList{"新建伏笔", "埋下位置", "回收位置"}));
        choices.takeFirst().onChosen(index);
    }
    // The second picker's options, once it is shown (or a toast came instead).
    QStringList picker()
    {
        waitFor([&] { return !choices.isEmpty() || !toasts.isEmpty(); });
        return choices.isEmpty() ? QStringList() : choices.first().options;
    }
    void pick(int index)
    {
        choices.takeFirst().onChosen(index);
        waitFor([&] { return !toasts.isEmpty(); });
    }

    std::unique_ptr<ForeshadowSelectionActionService> service;
    QList<Choice> choices;
    QStringList toasts, editors, changed;
    EventSubscription changes;
    qint64 time0 = 0;
};

TEST_F(ForeshadowSelection, NewForeshadowOpensTheDialogWithTheSelection)
{
    choose(0);
    EXPECT_EQ(editors, QStringList{QStringLiteral("b1/new/c9/旧怀表")});
}

TEST_F(ForeshadowSelection, CandidatesPerMode)
{
    store(foreshadow(QStringLiteral("a"), 0, QStringLiteral("甲"), QStringLiteral("一")));
    store(foreshadow(QStringLiteral("b"), 0, QStringLiteral("乙"), QStringLiteral("二")));
    choose(2);
    EXPECT_EQ(picker(), QStringList());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("暂无可回收的伏笔")});
    toasts.clear();
    choose(1);
    EXPECT_EQ(picker().size(), 2);
    choices.clear();

    BookForeshadowEntity planted = foreshadow(QStringLiteral("c"), 1, QStringLiteral("丙"), QStringLiteral("三"));
    plantAt(planted, QStringLiteral("c1"), QStringLiteral("玉佩"), {}, {}, 0);
    store(planted);
    choose(2);
    EXPECT_EQ(picker(), QStringList{QStringLiteral("待回收 · 丙")});
    EXPECT_EQ(choices.first().title, QStringLiteral("选择要回收的伏笔"));
}

TEST_F(ForeshadowSelection, SettingAnAnchorPerStatus)
{
    BookForeshadowEntity waiting = foreshadow(QStringLiteral("w"), 0, QStringLiteral("待"), QStringLiteral("说明"));
    store(waiting);
    BookForeshadowEntity done = foreshadow(QStringLiteral("d"), 2, QStringLiteral("收"), QStringLiteral("说明"));
    plantAt(done, QStringLiteral("c1"), QStringLiteral("玉佩"), {}, {}, 0);
    payOffAt(done, QStringLiteral("c2"), QStringLiteral("碎玉"), 3);
    done.completedAt = 1234;
    store(done);
    vt->advance(60000);

    struct Case {
        const char *name;
        int option;
        QString id;
        qint64 status;
        QString plantChapter, payoffChapter;
        bool stamped;
        QString toast;
    };
    // Candidates (status, then newest first): the 待埋下 one first.
    const QList<Case> cases{
        {"plant on 待埋下 plants it", 1, "w", 1, "c9", "", false, "已设置埋下位置"},
        {"plant on 已回收 keeps its payoff", 1, "d", 2, "c9", "c2", false, "已设置埋下位置"},
        {"payoff collects and stamps", 2, "w", 2, "c9", "c9", true, "已设置回收位置"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        changed.clear();
        choose(c.option);
        const QStringList options = picker();
        int index = -1;
        const auto live = dbtest::run(TBBookForeshadow(dbtest::unscoped()).findForeshadowList(QStringLiteral("b1")));
        const auto candidates = ForeshadowSelectionActionService::candidates(live, c.option == 2);
        for (int i = 0; i < candidates.size(); ++i)
            if (candidates[i].id == c.id) index = i;
        ASSERT_GE(index, 0);
        ASSERT_EQ(options.size(), candidates.size());
        const qint64 picked = vt->nowMs();
        pick(index);
        EXPECT_EQ(toasts, QStringList{c.toast});
        // The bus delivers on a later turn.
        EXPECT_TRUE(waitFor([&] { return !changed.isEmpty(); }));
        EXPECT_EQ(changed, QStringList{QStringLiteral("b1")});
        const auto f = stored(c.id);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->status, c.status);
        EXPECT_EQ(f->plantChapterId, c.plantChapter);
        EXPECT_EQ(f->payoffChapterId, c.payoffChapter);
        if (c.stamped) {
            EXPECT_GE(f->completedAt, picked);
            EXPECT_LE(f->completedAt, vt->nowMs());
        } else if (c.status == 2) {
            EXPECT_EQ(f->completedAt, 1234);
        }
        if (c.id == QStringLiteral("w") && c.option == 1) {
            EXPECT_EQ(f->plantText, QStringLiteral("旧怀表"));
            EXPECT_EQ(f->plantOffsetHint, 8);
            EXPECT_EQ(f->plantSuffix, QStringLiteral("，表盖上刻着一个字。"));
        }
        choices.clear();
    }
}

TEST_F(ForeshadowSelection, AChoiceTrashedOrGoneMeanwhileIsRefused)
{
    store(foreshadow(QStringLiteral("t"), 0, QStringLiteral("甲"), QStringLiteral("一")));
    store(foreshadow(QStringLiteral("g"), 0, QStringLiteral("乙"), QStringLiteral("二")));
    for (const QString &id : {QStringLiteral("t"), QStringLiteral("g")}) {
        SCOPED_TRACE(id.toStdString());
        toasts.clear();
        choose(1);
        const QStringList options = picker();
        ASSERT_FALSE(options.isEmpty());
        const auto live = dbtest::run(TBBookForeshadow(dbtest::unscoped()).findForeshadowList(QStringLiteral("b1"), std::nullopt, false));
        int index = 0;
        while (live[index].id != id) ++index;
        if (id == QStringLiteral("t")) dbtest::run(TBBookForeshadow(dbtest::unscoped()).softDeleteForeshadow(id));
        else dbtest::run(TBBookForeshadow(dbtest::unscoped()).deleteForeshadowFromDB(id));
        pick(index);
        EXPECT_EQ(toasts, QStringList{QStringLiteral("伏笔不存在或已删除")});
        EXPECT_TRUE(changed.isEmpty());
    }
    EXPECT_EQ(stored(QStringLiteral("t"))->plantText, QString());
}

TEST(ForeshadowCandidateLabel, OneLineCutToFourteen)
{
    struct Case {
        QString title, note;
        qint64 status;
        QString label;
    };
    const QList<Case> cases{
        {"怀表", "说明", 1, "待回收 · 怀表"},
        {"  ", "第一行\n\n  第二行\t第三行", 0, "待埋下 · 第一行 第二行 第三行"},
        {"一二三四五六七八九十甲乙丙丁", "", 2, "已回收 · 一二三四五六七八九十甲乙丙丁"},
        {"一二三四五六七八九十甲乙丙丁戊", "", 2, "已回收 · 一二三四五六七八九十甲乙丙丁…"},
        {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "", 7, "待埋下 · 😀😀😀😀😀😀😀😀😀😀😀😀😀😀…"},
    };
    for (const Case &c : cases) {
        BookForeshadowEntity f = foreshadow(QStringLiteral("x"), c.status, c.title, c.note);
        EXPECT_EQ(ForeshadowSelectionActionService::candidateLabel(f), c.label) << c.title.toStdString();
    }
}

class ForeshadowScreens : public ForeshadowFixture {};

TEST_F(ForeshadowScreens, QuickViewAndPickers)
{
    BookForeshadowEntity f = foreshadow(QStringLiteral("q"), 1, QString(), QStringLiteral("父亲留下的旧物，表盖内侧刻着一个“安”字。"));
    plantAt(f, QStringLiteral("c1"), QStringLiteral("他从怀里摸出一块旧怀表"), {}, {}, 0);
    store(f);
    store(foreshadow(QStringLiteral("r"), 0, QStringLiteral("断剑"), QStringLiteral("剑断于何处")));
    for (bool dark : {false, true}) {
        useDarkTheme(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        int edits = 0;
        BookForeshadowQuickDialog{.foreshadow = f, .onEdit = [&edits] { ++edits; }}.show();
        const QString tag = BookForeshadowQuickDialog::tagFor(QStringLiteral("q"));
        ASSERT_TRUE(waitFor([&] { return DialogLayer::find(tag).isOpen(); }));
        auto *heading = window->findChild<QWidget *>(QStringLiteral("foreshadowQuickHeading"));
        ASSERT_TRUE(heading);
        shoot(QStringLiteral("foreshadow_quick_view_") + theme);
        QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("foreshadowQuickEdit")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return edits == 1; }));
        EXPECT_FALSE(DialogLayer::find(tag).isOpen());

        // The real pickers: the three choices, then the plant candidates.
        ForeshadowSelectionActionService real;
        const auto anchor = real.anchorFromSelection(QStringLiteral("他从怀里摸出一块旧怀表"), 8, 11);
        real.show(QStringLiteral("b1"), QStringLiteral("c1"), *anchor);
        advance(300);
        shoot(QStringLiteral("foreshadow_picker_actions_") + theme);
        settle(DialogLayer::dismissAll(false));
        real.handleChoice(1, QStringLiteral("b1"), QStringLiteral("c1"), *ForeshadowAnchorSnapshot::fromSelection(
                                                                           QStringLiteral("他从怀里摸出一块旧怀表"), 8, 11));
        ASSERT_TRUE(waitFor([&] { return !DialogLayer::dialogs().isEmpty(); }));
        shoot(QStringLiteral("foreshadow_picker_candidates_") + theme);
        settle(DialogLayer::dismissAll(false));
        advance(300);
    }
    useDarkTheme(false);
}

} // namespace
