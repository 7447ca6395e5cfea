// The relation dialog on a real database: it loads the book's records, focuses a tapped
// character, goes back to the whole graph, reloads when characters change and drops a
// focus deleted elsewhere; screenshots in both themes.

#include "relation_graph_support.h"

#include "database/db_test_support.h"
#include "data/local/mapper/tb_book_character.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/characters/book_character_relation_dialog.h"
#include "pages/book/characters/book_character_relation_graph.h"
#include "uikit/ui_fixture.h"
#include "utils/pc_screen_util.h"

#include <QAbstractButton>
#include <QDir>
#include <QMouseEvent>
#include <QTest>

using namespace relationgraph;

class RelationDialogTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
        const QStringList names{"林远", "苏晴", "陈风", "李云", "王山"};
        for (int i = 0; i < names.size(); ++i) {
            BookCharacterEntity c = graphCharacter(QStringLiteral("c%1").arg(i), names[i], i + 1);
            c.bookId = QStringLiteral("b1");
            c.highlightColor = i % 2 ? QStringLiteral("#F6BD16") : QStringLiteral("#5B8FF9");
            dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
        }
        addRelation("r1", "c0", "c1", "师妹", "师兄");
        addRelation("r2", "c0", "c2", "挚友", "挚友");
        addRelation("r3", "c2", "c3", "宿敌", "");
    }
    void TearDown() override
    {
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }
    static void addRelation(const char *id, const char *a, const char *b, const char *aToB, const char *bToA)
    {
        BookCharacterRelationEntity r = graphRelation(id, a, b, aToB, bToA);
        r.bookId = QStringLiteral("b1");
        dbtest::run(TBBookCharacterRelation(dbtest::unscoped()).createRelation(r));
    }
    bool waitFor(const std::function<bool()> &done)
    {
        for (int i = 0; i < 400 && !done(); ++i) {
            advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }
    BookCharacterRelationGraphPanel *panel() const { return BookCharacterRelationDialog::openPanel(); }
    QString counter() const { return panel() ? panel()->counterText() : QString(); }
    void tapCharacter(const QString &id)
    {
        BookCharacterRelationGraph *graph = panel()->graph();
        const QPointF at = graph->viewState().transform().map(graph->viewState().layout()->node(id)->rect.center());
        QMouseEvent press(QEvent::MouseButtonPress, at, graph->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(graph, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, graph->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(graph, &release);
        advance(0);
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
};

TEST_F(RelationDialogTest, BrowsesTheBooksRelations)
{
    BookCharacterRelationDialog::show(QStringLiteral("b1"));
    ASSERT_TRUE(waitFor([&] { return counter() == QStringLiteral("角色 4/4 · 关系 3/3"); })) << counter().toStdString();
    EXPECT_TRUE(DialogLayer::isShowing(BookCharacterRelationDialog::tag()));
    EXPECT_EQ(panel()->graph()->viewState().layout()->nodes.size(), 4);

    // A tapped character becomes the focus, centred.
    tapCharacter(QStringLiteral("c2"));
    ASSERT_TRUE(waitFor([&] { return panel()->params().projection.focusCharacterId == QStringLiteral("c2"); }));
    EXPECT_EQ(counter(), QStringLiteral("角色 3/3 · 关系 2/2"));
    EXPECT_TRUE(panel()->findChild<QLabel *>() != nullptr);
    const auto labels = panel()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == QStringLiteral("陈风的直接关系"); }));

    // Back to the whole graph.
    QTest::mouseClick(panel()->action(QStringLiteral("返回全图")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return panel()->params().projection.focusCharacterId.isEmpty(); }));
    EXPECT_EQ(counter(), QStringLiteral("角色 4/4 · 关系 3/3"));

    // A change elsewhere reloads: a new relation shows up.
    addRelation("r4", "c3", "c4", "邻居", "邻居");
    eventBus.fire(CharacterDataChangedEvent(QStringLiteral("b1")));
    ASSERT_TRUE(waitFor([&] { return counter() == QStringLiteral("角色 5/5 · 关系 4/4"); })) << counter().toStdString();

    // A focused character deleted elsewhere drops the dialog to the whole graph.
    tapCharacter(QStringLiteral("c4"));
    ASSERT_TRUE(waitFor([&] { return panel()->params().projection.focusCharacterId == QStringLiteral("c4"); }));
    dbtest::run(TBBookCharacter(dbtest::unscoped()).softDeleteCharacter(QStringLiteral("c4")));
    eventBus.fire(CharacterDataChangedEvent(QStringLiteral("b1")));
    ASSERT_TRUE(waitFor([&] { return panel()->params().projection.focusCharacterId.isEmpty()
                                     && counter() == QStringLiteral("角色 4/4 · 关系 3/3"); }))
        << counter().toStdString();
}

TEST_F(RelationDialogTest, OpensFocusedAndShoots)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (bool dark : {false, true}) {
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        BookCharacterRelationDialog::show(QStringLiteral("b1"), dark ? QStringLiteral("c0") : QString());
        ASSERT_TRUE(waitFor([&] { return panel() && panel()->params().projection.characters.size() >= 3; }));
        EXPECT_EQ(panel()->params().projection.focusCharacterId, dark ? QStringLiteral("c0") : QString());
        advance(400);
        EXPECT_TRUE(window->grab().toImage().save(
            dir + QStringLiteral("/relation_dialog_%1.png").arg(dark ? QStringLiteral("focused_dark") : QStringLiteral("light"))));
        settle(DialogLayer::dismiss(BookCharacterRelationDialog::tag()));
        advance(400);
    }
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
}
