// Keys on the real editor page: a composition of the input method runs while the
// highlight layers would refresh, and the undo step of its commit holds none of the input
// method's letters; Enter and Down in the chapter title go on to the body.

#include "editor_page_fixture.h"

#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/local/mapper/tb_book_character.h"
#include "pages/book/highlights/character_highlight_controller.h"

#include "utils/string_util.h"

#include <QRegularExpression>
#include <QTest>

using namespace editorpage;

namespace {

class EditorKeysTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // The character names are highlighted as in the running program.
        paneServices = [] {
            EditorPaneServices services;
            services.characterHighlighterFactory = [](EditorCharacterHighlighter::Params params)
                -> std::shared_ptr<EditorCharacterHighlighter> {
                return CharacterHighlightController::create(std::move(params));
            };
            return services;
        };
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("开头。"), -1, 1));
        BookCharacterEntity hero;
        hero.id = QStringLiteral("h1");
        hero.bookId = QStringLiteral("b1");
        hero.name = QStringLiteral("李四");
        hero.highlightColor = QStringLiteral("#5B8FF9");
        run(TBBookCharacter(session()).createCharacter(hero));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(1000);
        paneView()->focusBody();
        pump();
        TextEditingValue end;
        end.text = body().text();
        end.selectionBase = end.selectionExtent = int(end.text.size());
        body().setValue(end);
        pump();
    }

    RichTextEditingController &body() { return tab()->bodyController(); }
    void preedit(const QString &letters)
    {
        QList<QInputMethodEvent::Attribute> attributes;
        attributes.append({QInputMethodEvent::Cursor, int(letters.size()), 1, {}});
        QInputMethodEvent event(letters, attributes);
        QCoreApplication::sendEvent(paneView()->bodyField(), &event);
        pump();
    }
    void commit(const QString &text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(paneView()->bodyField(), &event);
        pump();
    }
    int characterMarks() { return int(body().layerAnnotations(RichTextEditingController::Character).size()); }
};

TEST_F(EditorKeysTest, ALayerRefreshDuringACompositionWaitsAndUndoNeverStoresTheLetters)
{
    const QRegularExpression letters(QStringLiteral("[a-z]"));
    commit(QStringLiteral("李四"));
    advance(50);
    preedit(QStringLiteral("t"));
    // The character layer's refresh falls due while the author composes.
    advance(EditorLayerHighlightController::kDebounceMs + 100);
    EXPECT_TRUE(body().isFieldComposing());
    EXPECT_EQ(characterMarks(), 0) << "the layer waits for the composition to end";
    preedit(QStringLiteral("ta"));
    advance(EditorLayerHighlightController::kDebounceMs + 100);
    commit(QStringLiteral("他"));
    EXPECT_FALSE(body().isFieldComposing());
    EXPECT_EQ(body().text(), QStringLiteral("开头。李四他"));
    // Once the composition ended the layer catches up.
    advance(EditorLayerHighlightController::kDebounceMs + 100);
    EXPECT_EQ(characterMarks(), 1);

    QTest::keyClick(paneView()->bodyField(), Qt::Key_Z, Qt::ControlModifier);
    pump();
    EXPECT_FALSE(body().text().contains(letters)) << body().text().toStdString();
    EXPECT_EQ(body().text(), QStringLiteral("开头。李四"));
    run(tab()->flushPendingSave());
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("开头。李四"));
    QTest::keyClick(paneView()->bodyField(), Qt::Key_Z, Qt::ControlModifier);
    pump();
    EXPECT_EQ(body().text(), QStringLiteral("开头。"));
}

// Select all and delete start the chapter over: what is typed next opens with the indent,
// as the first paragraph of a new chapter does, whether a key or an input method writes it.
TEST_F(EditorKeysTest, TheFirstParagraphTypedIntoAnEmptiedChapterIsIndented)
{
    const QString indent = QStringLiteral("\u3000\u3000");
    for (const bool byInputMethod : {true, false}) {
        SCOPED_TRACE(byInputMethod ? "committed" : "typed");
        QTest::keyClick(paneView()->bodyField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(paneView()->bodyField(), Qt::Key_Delete);
        pump();
        ASSERT_EQ(body().text(), QString());
        if (byInputMethod) commit(QStringLiteral("雨夜"));
        else QTest::keyClicks(paneView()->bodyField(), QStringLiteral("ab"));
        pump();
        EXPECT_EQ(body().text(), indent + (byInputMethod ? QStringLiteral("雨夜") : QStringLiteral("ab")));
        EXPECT_EQ(body().value().selectionExtent, body().text().size()) << "the caret follows the text";
    }
}

TEST_F(EditorKeysTest, EnterAndDownInTheTitleMoveToTheBodysStartAndTypeNothing)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier},
        {"Down", Qt::Key_Down, Qt::NoModifier},
    };
    const QString text = body().text();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The body's caret sits at its end, the title has the focus.
        TextEditingValue end;
        end.text = text;
        end.selectionBase = end.selectionExtent = int(text.size());
        body().setValue(end);
        paneView()->focusTitle();
        pump();
        ASSERT_TRUE(paneView()->hasTitleFocus());
        QTest::keyClick(paneView()->titleField(), c.key, c.modifiers);
        pump();
        EXPECT_TRUE(paneView()->hasBodyFocus());
        EXPECT_EQ(body().text(), text) << "no blank paragraph at the top";
        EXPECT_EQ(body().value().selectionBase, 0);
        EXPECT_EQ(body().value().selectionExtent, 0);
        EXPECT_EQ(tab()->titleController().text(), QStringLiteral("第一章"));
    }
    advance(1000);
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, text);
}

// The page over a long chapter, with the character highlights of the running program.
class EditorLongChapterKeysTest : public EditorKeysTest {
protected:
    void SetUp() override
    {
        EditorKeysTest::SetUp();
        QString text;
        // Long enough for the edit journal too.
        for (int i = 0; text.size() < 120000; ++i)
            text += QStringLiteral("\u3000\u3000李四走进了第%1间屋子，窗外下着雨。\n").arg(i);
        tab()->applyPersistedChapter(*storedChapterWith(text), int(text.size()));
        pump();
        advance(1000);
        paneView()->focusBody();
        pump();
    }
    std::optional<ChapterEntity> storedChapterWith(const QString &text)
    {
        ChapterEntity chapter = *storedChapter(QStringLiteral("c1"));
        chapter.content = text;
        return chapter;
    }
    void key(const QString &text)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(paneView()->bodyField(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(paneView()->bodyField(), &release);
        pump();
    }
};

TEST_F(EditorLongChapterKeysTest, KeysAtTheEndChangeTheChapterInPlaceAndKeepEveryGuarantee)
{
    // Nothing on the page (bars, highlights, search, replay, undo, the layout) keeps a
    // second reference to the body between keys, so a key changes it in place; a save or
    // a held copy makes one copy and no more, and the copy holder's text never changes.
    const QString held = body().text();
    const QString heldCopy(held.constData(), held.size());
    key(QStringLiteral("雨"));
    const qint64 inPlace = RichTextEditingController::inPlaceEdits();
    const qint64 copied = RichTextEditingController::copiedEdits();
    const QString typed = QStringLiteral("停了他推开门走到院子里看见一棵老树");
    for (QChar c : typed) key(QString(c));
    EXPECT_GE(RichTextEditingController::inPlaceEdits() - inPlace, typed.size() - 3);
    EXPECT_LE(RichTextEditingController::copiedEdits() - copied, 3);
    EXPECT_EQ(held, heldCopy);
    const QString expected = heldCopy + QStringLiteral("雨") + typed;
    EXPECT_EQ(body().text(), expected);
    EXPECT_EQ(tab()->bodyWordCount(), StringUtil::getTextContentCount(expected));
    // Saved as typed, and undone to the chapter as it was loaded.
    advance(1000);
    run(tab()->flushPendingSave());
    EXPECT_TRUE(storedChapter(QStringLiteral("c1"))->content == expected);
    while (tab()->isCanUndo()) tab()->undo();
    EXPECT_EQ(body().text(), heldCopy);
}

TEST_F(EditorLongChapterKeysTest, RetypingTheSelectedTextRecordsNoReplayStep)
{
    // A key that puts back the very unit it replaces leaves the text as it was: the
    // writing replay records no step for it, never the key before it a second time.
    key(QStringLiteral("晴"));
    ASSERT_TRUE(tab()->replayRecorder());
    const ReplayCapture &capture = tab()->replayRecorder()->capture();
    const qint64 steps = capture.stepCount();
    const QString before = body().text();
    const int at = int(before.indexOf(QStringLiteral("雨"), 60000));
    paneView()->bodyField()->setSelection(at, at + 1);
    pump();
    key(QStringLiteral("雨"));
    EXPECT_EQ(body().text(), before);
    EXPECT_EQ(capture.stepCount(), steps);
    ASSERT_TRUE(capture.frame());
    EXPECT_EQ(capture.frame()->content, body().text());
    EXPECT_EQ(capture.frame()->wordCount, StringUtil::getTextContentCount(body().text()));
    // The next real key is recorded from the text as it stands.
    key(QStringLiteral("停"));
    EXPECT_EQ(capture.stepCount(), steps + 1);
    EXPECT_EQ(capture.frame()->content, body().text());
    EXPECT_EQ(capture.frame()->wordCount, StringUtil::getTextContentCount(body().text()));
}

} // namespace
