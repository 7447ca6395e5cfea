// An input method's composition on the real editor page, against undo and redo and the
// keys around a commit: a composition still open when undo or redo comes is ended as the
// platform ends it (the input method reset, its letters dropped), and undo and redo act on
// committed text only; its letters never reach the text, the history, the counts or the
// stored chapter. Each case runs with an input method that commits its letters on reset
// (Fcitx 5) and one that drops them (IBus), through each way to undo (the hot key, the
// top bar's tile, the field's own key), and once more with the character highlight and
// the sensitive words refreshing during the composition. The placeholder of an empty
// body hides under the first composition.

#include "editor_page_fixture.h"
#include "fake_input_method.h"

#include "data/local/mapper/tb_book_character.h"
#include "data/sensitive/sensitive_util.h"
#include "pages/book/bars/editor_top_bar_widget.h"
#include "pages/book/highlights/character_highlight_controller.h"
#include "platform/hot_key_util.h"
#include "utils/string_util.h"

#include <QRegularExpression>
#include <QTest>

using namespace editorpage;
using testenv::FakeInputMethod;

namespace {

const QRegularExpression kImeTestLatinLetters(QStringLiteral("[A-Za-z]"));

// How the author asks for undo or redo.
enum class ImeUndoRoute {
    hotKey, // Ctrl+Z / Ctrl+Shift+Z as the editor's hot keys take them
    tile,   // a click on the top bar's 撤销 / 重做
    field,  // the field's own keys, with the editor's hot keys set elsewhere
};

const char *imeUndoRouteName(ImeUndoRoute route)
{
    switch (route) {
    case ImeUndoRoute::hotKey: return "the hot key";
    case ImeUndoRoute::tile: return "the top bar's tile";
    case ImeUndoRoute::field: return "the field's key";
    }
    return "";
}

struct ImeTestCase {
    FakeInputMethod::Kind im;
    bool refreshes; // the character and sensitive-word layers refresh during the composition
};

std::string imeTestCaseName(const ImeTestCase &c, ImeUndoRoute route)
{
    return std::string(FakeInputMethod::name(c.im)) + ", " + imeUndoRouteName(route)
           + (c.refreshes ? ", layers refreshing" : ", layers quiet");
}

class EditorInputMethodTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        SensitiveUtil::instance().reset();
        // The character names and the sensitive words are highlighted as in the running
        // program.
        paneServices = [] {
            EditorPaneServices services;
            services.characterHighlighterFactory = [](EditorCharacterHighlighter::Params params)
                -> std::shared_ptr<EditorCharacterHighlighter> {
                return CharacterHighlightController::create(std::move(params));
            };
            return services;
        };
        config->setIsSensitiveHighlight(true);
        config->setIsUseLocalSensitive(true);
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("开头。"), -1, 1));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"), QString(), -1, 2));
        BookCharacterEntity hero;
        hero.id = QStringLiteral("h1");
        hero.bookId = QStringLiteral("b1");
        hero.name = QStringLiteral("李四");
        hero.highlightColor = QStringLiteral("#5B8FF9");
        run(TBBookCharacter(session()).createCharacter(hero));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(1000);
    }
    void TearDown() override
    {
        EditorPageTest::TearDown();
        SensitiveUtil::instance().reset();
    }

    RichTextEditingController &body() { return tab()->bodyController(); }
    EditorTextField *field() { return paneView()->bodyField(); }
    int marks(RichTextEditingController::Layer layer) { return int(body().layerAnnotations(layer).size()); }

    // The chapter holds `text`, the caret at its end, no history; the body has the focus
    // and the layers have caught up.
    void startWith(const QString &text)
    {
        paneView()->focusBody();
        pump();
        TextEditingValue value;
        value.text = text;
        value.selectionBase = value.selectionExtent = int(text.size());
        body().setValue(value);
        tab()->undoHistory().clear();
        advance(1000);
        ASSERT_TRUE(paneView()->hasBodyFocus());
    }

    // Lets the composition run while the layers' refreshes fall due (or only delivers
    // what is pending).
    void whileComposing(const ImeTestCase &c)
    {
        if (c.refreshes) advance(EditorLayerHighlightController::kDebounceMs + 300);
        else pump();
    }

    void undoBy(ImeUndoRoute route, bool redo = false)
    {
        switch (route) {
        case ImeUndoRoute::hotKey:
        case ImeUndoRoute::field:
            QTest::keyClick(field(), Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
            break;
        case ImeUndoRoute::tile: {
            EditorTopBarTile *tile = topBar()->tile(redo ? EditorTopBarWidget::redo : EditorTopBarWidget::undo);
            ASSERT_TRUE(tile && tile->isVisible());
            QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
            break;
        }
        }
        pump();
    }
    // The field's own keys take undo and redo when the editor's hot keys are elsewhere.
    void useRoute(ImeUndoRoute route)
    {
        if (route == ImeUndoRoute::field) {
            run(HotKeyUtil::instance().unregisterEditor());
            pump();
        }
    }

    EditorTopBarWidget *topBar() const
    {
        for (QWidget *w : page->findChildren<QWidget *>())
            if (auto *bar = dynamic_cast<EditorTopBarWidget *>(w)) return bar;
        return nullptr;
    }

    // No letter of the input method anywhere: the text, the undo and redo steps, the
    // stored chapter; and the counts follow the text.
    void expectNoLettersAnywhere()
    {
        EXPECT_FALSE(body().text().contains(kImeTestLatinLetters)) << body().text().toStdString();
        for (const auto *steps : {&tab()->undoHistory().undoSteps(), &tab()->undoHistory().redoSteps()}) {
            for (const EditorUndoHistory::Step &step : *steps) {
                EXPECT_FALSE(step.removed.contains(kImeTestLatinLetters)) << step.removed.toStdString();
                EXPECT_FALSE(step.inserted.contains(kImeTestLatinLetters)) << step.inserted.toStdString();
            }
        }
        EXPECT_EQ(tab()->bodyWordCount(), StringUtil::getTextContentCount(body().text()));
        run(tab()->flushPendingSave());
        const auto stored = storedChapter(QStringLiteral("c1"));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->content, body().text());
        EXPECT_EQ(stored->wordCount, StringUtil::getTextContentCount(stored->content));
    }
};

const ImeTestCase kImeTestCases[] = {
    {FakeInputMethod::Kind::fcitx5, false},
    {FakeInputMethod::Kind::ibus, false},
    {FakeInputMethod::Kind::fcitx5, true},
    {FakeInputMethod::Kind::ibus, true},
};
const ImeUndoRoute kImeUndoRoutes[] = {ImeUndoRoute::hotKey, ImeUndoRoute::tile, ImeUndoRoute::field};

TEST_F(EditorInputMethodTest, UndoAndRedoDuringACompositionEndItAndActOnCommittedText)
{
    const QString start = QStringLiteral("开头。");
    const QString word = QStringLiteral("李四见敏感示例");
    for (ImeUndoRoute route : kImeUndoRoutes) {
        useRoute(route);
        for (const ImeTestCase &c : kImeTestCases) {
            SCOPED_TRACE(imeTestCaseName(c, route));
            FakeInputMethod im(c.im);
            startWith(start);
            const int sensitiveBefore = marks(RichTextEditingController::Sensitive);
            const int charactersBefore = marks(RichTextEditingController::Character);

            // A word is committed and the next composition opens at once: the layers'
            // refreshes for the commit fall due while it runs.
            im.compose(QStringLiteral("lisi"));
            im.commit(word);
            im.compose(QStringLiteral("r"));
            im.compose(QStringLiteral("ren"));
            whileComposing(c);
            ASSERT_TRUE(field()->isComposing());
            ASSERT_EQ(body().text(), start + word);
            EXPECT_EQ(tab()->bodyWordCount(), StringUtil::getTextContentCount(start + word)) << "the letters never count";
            if (c.refreshes) {
                EXPECT_EQ(marks(RichTextEditingController::Sensitive), sensitiveBefore + 1)
                    << "the sensitive words refreshed during the composition";
                EXPECT_EQ(marks(RichTextEditingController::Character), charactersBefore)
                    << "the character layer waits for the composition to end";
            }

            // Undo ends the composition as the platform does, then undoes the word.
            undoBy(route);
            EXPECT_FALSE(field()->isComposing());
            EXPECT_FALSE(body().isFieldComposing());
            EXPECT_EQ(im.resets(), 1) << "the input method was asked to reset";
            EXPECT_TRUE(im.shown().isEmpty());
            EXPECT_EQ(body().text(), start) << "the committed word is undone, the letters never written";
            EXPECT_TRUE(tab()->isCanCancelUndo());
            EXPECT_TRUE(paneView()->hasBodyFocus());
            expectNoLettersAnywhere();

            // Redo during the next composition brings the word back.
            im.compose(QStringLiteral("t"));
            whileComposing(c);
            undoBy(route, true);
            EXPECT_FALSE(field()->isComposing());
            EXPECT_EQ(im.resets(), 2);
            EXPECT_EQ(body().text(), start + word);
            expectNoLettersAnywhere();

            // The input method starts afresh: its next commit is one step, undone alone.
            im.compose(QStringLiteral("ta"));
            whileComposing(c);
            im.commit(QStringLiteral("他"));
            pump();
            EXPECT_EQ(body().text(), start + word + QStringLiteral("他"));
            undoBy(route);
            EXPECT_EQ(body().text(), start + word);
            undoBy(route);
            EXPECT_EQ(body().text(), start);
            expectNoLettersAnywhere();
            // Once the composition ended the character layer caught up.
            undoBy(route, true);
            advance(EditorLayerHighlightController::kDebounceMs + 300);
            EXPECT_EQ(marks(RichTextEditingController::Character), charactersBefore + 1);
        }
    }
}

TEST_F(EditorInputMethodTest, UndoRightAfterACommitUndoesTheCommittedWord)
{
    const QString start = QStringLiteral("开头。");
    for (ImeUndoRoute route : kImeUndoRoutes) {
        useRoute(route);
        for (const ImeTestCase &c : kImeTestCases) {
            SCOPED_TRACE(imeTestCaseName(c, route));
            FakeInputMethod im(c.im);
            startWith(start);
            im.compose(QStringLiteral("li"));
            im.commit(QStringLiteral("李四"));
            im.compose(QStringLiteral("w"));
            im.compose(QStringLiteral("women"));
            whileComposing(c);
            // The commit and the undo follow each other at once.
            im.commit(QStringLiteral("我们"));
            undoBy(route);
            EXPECT_EQ(body().text(), start + QStringLiteral("李四")) << "the committed word is what is undone";
            EXPECT_EQ(im.resets(), 0) << "no composition was open: nothing to reset";
            expectNoLettersAnywhere();
            undoBy(route, true);
            EXPECT_EQ(body().text(), start + QStringLiteral("李四我们"));
            expectNoLettersAnywhere();
        }
    }
}

TEST_F(EditorInputMethodTest, AnUndoThatOvertakesTheInputMethodsCommitWritesNoLetters)
{
    // Fast typing: the input method still shows "women" when Ctrl+Z arrives, and its
    // commit of "我们" comes after. Handled in that order: the composition ends without its
    // letters, the word before it is undone, and the late commit is an ordinary edit.
    const QString start = QStringLiteral("开头。");
    for (ImeUndoRoute route : kImeUndoRoutes) {
        useRoute(route);
        for (const ImeTestCase &c : kImeTestCases) {
            SCOPED_TRACE(imeTestCaseName(c, route));
            FakeInputMethod im(c.im);
            startWith(start);
            im.commit(QStringLiteral("李四"));
            im.compose(QStringLiteral("w"));
            whileComposing(c);
            im.compose(QStringLiteral("women"));
            undoBy(route);
            EXPECT_EQ(im.resets(), 1);
            EXPECT_EQ(body().text(), start);
            im.commit(QStringLiteral("我们"));
            pump();
            EXPECT_EQ(body().text(), start + QStringLiteral("我们"));
            expectNoLettersAnywhere();
            undoBy(route);
            EXPECT_EQ(body().text(), start) << "the late commit is one step of its own";
        }
    }
}

TEST_F(EditorInputMethodTest, ACommitFollowedAtOnceByEnterAndAKey)
{
    const QString start = QStringLiteral("开头。");
    for (const ImeTestCase &c : kImeTestCases) {
        SCOPED_TRACE(std::string(FakeInputMethod::name(c.im)) + (c.refreshes ? ", layers refreshing" : ", layers quiet"));
        FakeInputMethod im(c.im);
        startWith(start);
        im.compose(QStringLiteral("xia"));
        im.compose(QStringLiteral("xia yu"));
        whileComposing(c);
        // The commit, Enter and a typed character, with nothing in between.
        im.commit(QStringLiteral("下雨"));
        QTest::keyClick(field(), Qt::Key_Return);
        const QString afterEnter = body().text();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("了"));
        QCoreApplication::sendEvent(field(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("了"));
        QCoreApplication::sendEvent(field(), &release);
        pump();
        ASSERT_TRUE(afterEnter.startsWith(start + QStringLiteral("下雨\n"))) << afterEnter.toStdString();
        EXPECT_EQ(body().text(), afterEnter + QStringLiteral("了"));
        expectNoLettersAnywhere();
        // Three steps, each undone alone and in order.
        undoBy(ImeUndoRoute::hotKey);
        EXPECT_EQ(body().text(), afterEnter);
        undoBy(ImeUndoRoute::hotKey);
        EXPECT_EQ(body().text(), start + QStringLiteral("下雨"));
        undoBy(ImeUndoRoute::hotKey);
        EXPECT_EQ(body().text(), start);
        EXPECT_EQ(im.resets(), 0);
        expectNoLettersAnywhere();
    }
}

TEST_F(EditorInputMethodTest, ThePlaceholderHidesWhileTheFirstCompositionRuns)
{
    ASSERT_TRUE(run(manager()->openChapterInActivePane(QStringLiteral("c2"))));
    for (const ImeTestCase &c : kImeTestCases) {
        SCOPED_TRACE(std::string(FakeInputMethod::name(c.im)) + (c.refreshes ? ", layers refreshing" : ", layers quiet"));
        FakeInputMethod im(c.im);
        paneView()->focusBody();
        pump();
        QLabel *hint = paneView()->bodyPlaceholder();
        ASSERT_TRUE(body().text().trimmed().isEmpty()) << body().text().toStdString();
        const QString blank = body().text();
        EXPECT_TRUE(hint->isVisible());
        im.compose(QStringLiteral("n"));
        EXPECT_FALSE(hint->isVisible()) << "hidden as soon as the composition opens";
        im.compose(QStringLiteral("ni"));
        whileComposing(c);
        EXPECT_FALSE(hint->isVisible());
        // The author gives the composition up (Escape): the placeholder is back.
        im.compose(QString());
        pump();
        EXPECT_FALSE(field()->isComposing());
        EXPECT_TRUE(hint->isVisible());
        // Undo with nothing to undo leaves the composition alone, as a Qt text box does.
        im.compose(QStringLiteral("ni"));
        undoBy(ImeUndoRoute::hotKey);
        EXPECT_TRUE(field()->isComposing());
        EXPECT_EQ(im.resets(), 0);
        EXPECT_EQ(body().text(), blank);
        EXPECT_FALSE(hint->isVisible());
        im.compose(QStringLiteral("nihao"));
        im.commit(QStringLiteral("你好"));
        pump();
        EXPECT_FALSE(hint->isVisible());
        undoBy(ImeUndoRoute::hotKey);
        EXPECT_EQ(body().text(), blank);
        EXPECT_TRUE(hint->isVisible());
        run(tab()->flushPendingSave());
        const QString stored = storedChapter(QStringLiteral("c2"))->content;
        EXPECT_TRUE(stored.trimmed().isEmpty()) << stored.toStdString();
    }
}

} // namespace
