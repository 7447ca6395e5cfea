// The editor page's toolbar at the widths a page gets: every command is on the bar, whole,
// or in its "更多" menu, and runs from there; the bar at the page width of the default
// window, in both appearances.

#include "mind_map_editor_fixture.h"

#include "pages/book/mind_maps/dialogs/book_mind_map_shortcut_dialog.h"
#include "utils/pc_screen_util.h"

#include <QDir>
#include <QTest>

using namespace mmtest;

namespace {

// The page's width in the default window (PcScreenUtil's normal 1150 px) beside the book
// editor's catalogue at its narrowest (250 px).
constexpr int kDefaultPageWidth = PcScreenUtil::kNormalWidth - 250;

// The order is part of the check: it is the order of the buttons from left to right, and the tests
// compare what stays on the bar with the start of this list.
const QStringList kCommands{
    QStringLiteral("mind-map-export-image"), QStringLiteral("mind-map-layout"),   QStringLiteral("mind-map-style"),
    QStringLiteral("mind-map-filter"),       QStringLiteral("mind-map-undo"),     QStringLiteral("mind-map-redo"),
    QStringLiteral("mind-map-fit"),          QStringLiteral("mind-map-zoom-out"), QStringLiteral("mind-map-zoom-in"),
    QStringLiteral("mind-map-edit"),         QStringLiteral("mind-map-add-child"), QStringLiteral("mind-map-add-sibling"),
    QStringLiteral("mind-map-bind"),         QStringLiteral("mind-map-marker"),   QStringLiteral("mind-map-delete"),
    QStringLiteral("book-mind-map-shortcut-button"),
};

// What the "更多" menu lists a command as.
QString menuTitleOf(MindMapToolbarButton *button)
{
    // The two zoom buttons are listed under words that differ from their own text, so those titles
    // are spelled out here.
    if (button->objectName() == QLatin1String("mind-map-zoom-out")) return QStringLiteral("缩小");
    if (button->objectName() == QLatin1String("mind-map-zoom-in")) return QStringLiteral("放大");
    return button->text();
}

// Sizes the page, opens the overflow menu as a user would, and reads its rows back by title. The
// row pointers belong to the menu on screen, so a test fetches them again after each time the menu
// is opened.
class MindMapEditorToolbar : public EditorFixture {
protected:
    void showPageAt(int width)
    {
        window->resize(width, 800);
        // The host copies the size of the window, so the window has to be resized first.
        host->resize(window->size());
        waitReal([] { return true; });
        advance(50);
    }
    MindMapToolbarButton *more() const
    {
        // Gives null when the bar has no such button, which callers check before using it.
        return editor->toolbar()->findChild<MindMapToolbarButton *>(QStringLiteral("mind-map-more"));
    }
    // The rows of the menu on screen, by title.
    QMap<QString, QWidget *> openMenuRows()
    {
        QMap<QString, QWidget *> rows;
        QWidget *menu = nullptr;
        // Cards that are hidden may still be children of the window, so only a visible one counts;
        // with several visible, the last one found is used.
        for (QWidget *card : window->findChildren<QWidget *>(QStringLiteral("customPopoverMenu")))
            if (card->isVisible()) menu = card;
        if (!menu) return rows;
        // Rows are recognised by their accessible name. Child widgets without one, such as parts
        // inside a row, are passed over, and of two with the same name the later replaces the
        // earlier.
        for (QWidget *row : menu->findChildren<QWidget *>())
            if (!row->accessibleName().isEmpty()) rows.insert(row->accessibleName(), row);
        return rows;
    }
    QMap<QString, QWidget *> openMore()
    {
        MindMapToolbarButton *button = more();
        // A bar wide enough for everything shows no such button, and the empty map then means that
        // nothing is listed.
        if (!button || !button->isVisible()) return {};
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // The menu needs this time after the click before its rows can be read.
        advance(400);
        return openMenuRows();
    }
    // Whole on the bar: shown and not cut by anything around it.
    static bool wholeOnTheBar(QWidget *button)
    {
        // The visible region leaves out what a parent clips. A button 80 wide with 60 showing is
        // visible to Qt, yet its region is 60 wide and does not equal its rectangle, so it does
        // not count as whole.
        return button->isVisible() && button->visibleRegion().boundingRect() == button->rect();
    }
};

} // namespace

TEST_F(MindMapEditorToolbar, EveryCommandIsOnTheBarOrInItsMoreMenu)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    // The widths run 900, 700, 520 and then 1400 on the same open page, so the last step also
    // checks that commands come back to the bar after it has been narrow.
    for (const int width : {kDefaultPageWidth, 700, 520, 1400}) {
        SCOPED_TRACE(width);
        showPageAt(width);
        const QMap<QString, QWidget *> listed = openMore();
        QStringList onBar;
        for (const QString &name : kCommands) {
            MindMapToolbarButton *b = button(name);
            ASSERT_TRUE(b) << name.toStdString();
            const bool whole = wholeOnTheBar(b);
            if (whole) onBar << name;
            // Together the two expectations ask for exactly one place: a command that is cut off
            // or hidden must be listed, and one that is whole must not be.
            EXPECT_TRUE(whole || listed.contains(menuTitleOf(b))) << name.toStdString() << " cannot be reached";
            EXPECT_FALSE(whole && listed.contains(menuTitleOf(b))) << name.toStdString() << " is listed twice";
        }
        if (width >= 1400) {
            EXPECT_EQ(onBar, kCommands);
            EXPECT_TRUE(!more() || !more()->isVisible());
        } else {
            ASSERT_TRUE(more() && wholeOnTheBar(more()));
            // What leaves the bar leaves it from the right.
            EXPECT_EQ(onBar, kCommands.mid(0, onBar.size()));
        }
        // The menu is closed before the next width, otherwise its old rows could be read as those
        // of the new one.
        settle(DialogLayer::dismissAll(false));
    }
}

TEST_F(MindMapEditorToolbar, CommandsRunFromTheMoreMenu)
{
    storeMap(QStringLiteral("m1"),
             document(node(QStringLiteral("root"), QStringLiteral("主线"), children({node(QStringLiteral("a"), QStringLiteral("甲"))}))));
    open(QStringLiteral("m1"));
    showPageAt(520);
    controller().selectionManager().selectNode(QStringLiteral("a"));
    waitReal([] { return true; });

    QMap<QString, QWidget *> rows = openMore();
    // The assertion also guards the lookup below, since indexing a QMap with a missing key inserts
    // a null pointer, which would then be dereferenced.
    ASSERT_TRUE(rows.contains(QStringLiteral("删除")));
    QTest::mouseClick(rows[QStringLiteral("删除")], Qt::LeftButton, {}, rows[QStringLiteral("删除")]->rect().center());
    advance(400);
    waitReal([] { return true; });
    // Node a was the only child of the root, so an empty list proves that the click reached the
    // delete command.
    EXPECT_TRUE(controller().data().nodeData->children.empty());

    // With nothing selected the command is listed but does nothing.
    rows = openMore();
    ASSERT_TRUE(rows.contains(QStringLiteral("删除")));
    QTest::mouseClick(rows[QStringLiteral("删除")], Qt::LeftButton, {}, rows[QStringLiteral("删除")]->rect().center());
    advance(400);
    // Closes whatever the click left open, so that the next opening starts from a bare page.
    settle(DialogLayer::dismissAll(false));

    rows = openMore();
    ASSERT_TRUE(rows.contains(QStringLiteral("快捷键")));
    QTest::mouseClick(rows[QStringLiteral("快捷键")], Qt::LeftButton, {}, rows[QStringLiteral("快捷键")]->rect().center());
    advance(400);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(BookMindMapShortcutDialog::kTag)));
    settle(DialogLayer::dismissAll(false));
}

TEST_F(MindMapEditorToolbar, TheBarAtTheDefaultWindowSizeInBothAppearances)
{
    const auto useDarkTheme = [this](bool dark) {
        // Toggles only on a mismatch, as the call flips the current mode instead of setting a
        // given one.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    };
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    storeMap(QStringLiteral("m1"),
             document(node(QStringLiteral("root"), QStringLiteral("长安夜行"),
                           children({node(QStringLiteral("a"), QStringLiteral("主角身世")),
                                     node(QStringLiteral("b"), QStringLiteral("师门旧案"))}))),
             QStringLiteral("人物与伏笔总览"));
    for (const bool dark : {false, true}) {
        useDarkTheme(dark);
        open(QStringLiteral("m1"));
        showPageAt(kDefaultPageWidth);
        controller().selectionManager().selectNode(QStringLiteral("a"));
        waitReal([] { return true; });
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Fourteen steps of 50 make 700, and the write is then awaited, so the picture is not
        // taken halfway through a save.
        for (int i = 0; i < 14; ++i) advance(50);
        EXPECT_TRUE(writeEnds());
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/mind_map_editor_toolbar_default_") + theme +
                                                  QStringLiteral(".png")));
        // The second picture is meant to show the open menu, so the test stops here if no row came
        // up.
        ASSERT_FALSE(openMore().isEmpty());
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/mind_map_editor_toolbar_more_") + theme +
                                                  QStringLiteral(".png")));
        settle(DialogLayer::dismissAll(false));
        closeEditor();
    }
    // The loop ends in dark mode, and the theme outlives this test, so light is restored for those
    // that follow.
    useDarkTheme(false);
}
