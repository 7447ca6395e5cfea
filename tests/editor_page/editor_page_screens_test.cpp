// The editor page for a person to look at (build/shots/editor_page_*.png), in both
// appearances: one pane, two panes, an empty pane beside a chapter, the body's menu, an
// empty body's placeholder and the first composition that hides it.

#include "editor_page_fixture.h"

#include "pages/book/editor/editor_text_context_menu.h"
#include "utils/theme_util.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

using namespace editorpage;

namespace {

// Drives the real editor page through a set of states and saves a picture of each, checking only
// the few facts the pictures depend on. The fixture seeds one book and hands the panes stub
// services before a page opens, so the body's menu has its own entries to offer. Each test goes
// through light and then dark, opens the page anew for each, changes the panes through the manager
// and calls shot() after each state worth seeing. The appearance belongs to the whole process, so
// each test ends by switching dark back to light.
class MenuQuickCreate final : public EditorCharacterQuickCreate {
public:
    std::optional<QString> normalizeCandidate(const QString &text) const override { return text.trimmed(); }
    QCoro::Task<Result> create(QString, QString name) override { co_return Result{Status::created, name}; }
};

class MenuForeshadows final : public EditorForeshadowActions {
public:
    std::optional<EditorForeshadowAnchor> anchorFromSelection(const QString &text, int start, int end) const override
    {
        return EditorForeshadowAnchor{start, end, text.mid(start, end - start)};
    }
    void show(QString, QString, EditorForeshadowAnchor) override {}
};

const QString kSecondChapter = QStringLiteral(
    "\u3000\u3000夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。\n"
    "\u3000\u3000“掌柜的，还有空房吗？”李四问道。\n"
    "\u3000\u3000老人抬起头，目光落在他腰间那块青色玉佩上，半晌才开口：“有，只剩一间。”\n"
    "\u3000\u3000王五从楼梯上探出身来，压低声音说：“小心，这里不太平。”李四点了点头。\n");

class EditorPageScreens : public EditorPageTest {
protected:
    // The base set-up goes first, because the window, host and config it leaves are used right
    // below. The fixed size keeps the layout the same from run to run.
    void SetUp() override
    {
        EditorPageTest::SetUp();
        window->resize(1280, 800);
        host->setGeometry(0, 0, 1280, 800);
        // A factory, not a value: each call builds fresh stubs. It is set here because the tests
        // open their pages later.
        paneServices = [] {
            EditorPaneServices services;
            services.characterQuickCreate = std::make_shared<MenuQuickCreate>();
            services.foreshadowActions = std::make_shared<MenuForeshadows>();
            return services;
        };
        config->setHorizontalMarginIndex(3);
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷 风起"));
        const QStringList titles = {QStringLiteral("第一章 雨夜客栈"), QStringLiteral("第二章 青色玉佩"),
                                    QStringLiteral("第三章 故人来信")};
        // The ids run from c1 to c3. At i = 1 the chapter is c2 and takes kSecondChapter, the text
        // in which the menu test looks for a name; the other two get filler.
        for (int i = 0; i < titles.size(); ++i) {
            ChapterEntity c = chapterRecord(QStringLiteral("c%1").arg(i + 1), QStringLiteral("b1"), titles[i],
                                            i == 1 ? kSecondChapter : longChapterText(30), -1, i);
            c.volumeId = QStringLiteral("v1");
            seedChapter(c);
        }
    }

    // Builds the file name from the state and the current appearance: "one_pane" in dark becomes
    // editor_page_one_pane_dark.png. A later run overwrites the picture.
    void shot(const QString &name)
    {
        // Time moves on before the grab, so that a change still under way is not pictured half
        // done.
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        // QImage::save creates no directories, so the path has to exist first. mkpath also
        // succeeds when it already does.
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage image = window->grab().toImage();
        EXPECT_TRUE(image.save(dir + QStringLiteral("/editor_page_%1_%2.png").arg(name, suffix))) << name.toStdString();
    }
};

TEST_F(EditorPageScreens, OneAndTwoPanesAnEmptyPaneAndTheMenu)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        switchAppearanceClosingPage(dark);
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        shot(QStringLiteral("one_pane"));

        ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
        shot(QStringLiteral("two_panes"));

        // The body's menu over a selected name in the second pane.
        auto second = tab(QStringLiteral("pane_2"));
        // Two ideographic spaces, four characters and a comma come before the name, so at is 7 and
        // the selection runs from 7 to 9, its end exclusive.
        const int at = int(kSecondChapter.indexOf(QStringLiteral("李四")));
        second->bodyController().setValue({second->bodyController().text(), at, at + 2});
        QGuiApplication::clipboard()->setText(QStringLiteral("剪贴板里的字"));
        EditorBodyWidget *view = paneView(QStringLiteral("pane_2"));
        // The menu takes a point of the window, and the second pane does not start at the window's
        // corner, hence the mapping.
        view->openBodyMenu(view->mapTo(window.get(), QPoint(200, 160)));
        shot(QStringLiteral("context_menu"));
        // There may be no current menu, hence the test. An open one has to go before the next
        // picture.
        if (auto *menu = DesktopTextContextMenu::current(window.get())) menu->dismiss();

        // The first pane's chapter went elsewhere: an empty pane beside the second.
        tab(QStringLiteral("pane_1"))->clearDeletedChapter(QStringLiteral("c1"));
        EXPECT_TRUE(paneView(QStringLiteral("pane_1"))->showsEmptyState());
        EXPECT_TRUE(paneView(QStringLiteral("pane_1"))->topStrip()->isVisible()) << "an empty pane can be closed";
        shot(QStringLiteral("empty_pane"));
    }
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

TEST_F(EditorPageScreens, AnEmptyBodyShowsItsPlaceholder)
{
    // The null body makes the chapter empty. It is seeded ahead of the loop, so both appearances
    // open the same record.
    seedChapter(chapterRecord(QStringLiteral("c9"), QStringLiteral("b1"), QStringLiteral("第九章 空白"), QString(), -1, 9));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        switchAppearanceClosingPage(dark);
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        ASSERT_TRUE(run(manager()->openChapterInActivePane(QStringLiteral("c9"))));
        QLabel *hint = paneView()->bodyPlaceholder();
        ASSERT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->text(), QStringLiteral("请输入正文"));
        shot(QStringLiteral("empty_body"));
        // Drawn in the theme's placeholder colour, never in the text's: no pixel of the
        // hint comes near the text colour, and some show the hint.
        const QImage drawn = window->grab(QRect(hint->mapTo(window.get(), QPoint()), hint->size())).toImage();
        const QColor text = tab()->settings().fontColor;
        // The label's corner pixel stands for the background, which holds as long as no glyph
        // reaches that corner.
        const QColor background = drawn.pixelColor(0, 0);
        // Adds up the differences of the three channels. Seven in each gives 21 and counts as
        // near; eight in each gives 24 and does not.
        auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        int textLike = 0;
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                if (near(pixel, text)) ++textLike;
                if (!near(pixel, background)) ++inked;
            }
        }
        EXPECT_EQ(textLike, 0);
        // A hint that was not drawn at all would also have no text-like pixel, so this count is
        // what proves that something is there.
        EXPECT_GT(inked, 20);
    }
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

// The first composition in an empty body: the placeholder gives way to it (as in Qt's
// editors), in both appearances.
TEST_F(EditorPageScreens, TheFirstCompositionHidesThePlaceholder)
{
    seedChapter(chapterRecord(QStringLiteral("c9"), QStringLiteral("b1"), QStringLiteral("第九章 空白"), QString(), -1, 9));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        switchAppearanceClosingPage(dark);
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        ASSERT_TRUE(run(manager()->openChapterInActivePane(QStringLiteral("c9"))));
        // The focus alone must leave the placeholder showing; the check before the composition
        // separates the two causes.
        paneView()->focusBody();
        pump();
        ASSERT_TRUE(paneView()->bodyPlaceholder()->isVisible());
        QList<QInputMethodEvent::Attribute> attributes;
        // The cursor sits after the five letters of "nihao". A length other than 0 makes it
        // visible.
        attributes.append({QInputMethodEvent::Cursor, 5, 1, {}});
        // The letters are preedit text and nothing is committed, so the document stays empty: the
        // placeholder cannot go by the document's text alone.
        QInputMethodEvent composing(QStringLiteral("nihao"), attributes);
        QCoreApplication::sendEvent(paneView()->bodyField(), &composing);
        EXPECT_FALSE(paneView()->bodyPlaceholder()->isVisible());
        shot(QStringLiteral("empty_body_composing"));
        // An event with no preedit and no commit text ends the composition. The body is empty
        // again and the hint returns.
        QInputMethodEvent cancel;
        QCoreApplication::sendEvent(paneView()->bodyField(), &cancel);
        pump();
        EXPECT_TRUE(paneView()->bodyPlaceholder()->isVisible());
    }
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

} // namespace
