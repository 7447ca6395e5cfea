// Editing through the controller and the real editor and viewer widgets offscreen: toggles,
// line keys, exclusive kinds, clear format, undo steps, notices, restyle, pastes, links,
// check boxes, Enter, block embeds, and the memo search's reveal seam.

#include "richtext_test_support.h"

#include "pages/memo/search/memo_search_reveal.h"
#include "richtext/rich_text_document.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QPainter>

using richtexttest::RichTextFixture;

namespace {

// Gives the controller's content as std::string, which gtest prints as readable text when a
// comparison fails.
std::string json(RichTextController &c)
{
    return c.toJson().toStdString();
}

} // namespace

// Follows inline attributes through overlapping ranges, their removal, and a caret without a
// range. Note the differing arguments: format takes a start and a length, setSelection a start and
// an end.
TEST_F(RichTextFixture, InlineTogglesOnARangeAndAtTheCaret)
{
    auto *editor = makeEditor(R"([{"insert":"hello world\n"}])");
    auto &c = *editor->controller();
    c.format(0, 5, QStringLiteral("bold"), true);
    EXPECT_EQ(json(c), std::string(R"([{"insert":"hello","attributes":{"bold":true}},{"insert":" world\n"}])"));
    // Start 2 and length 6 cover offsets 2 to 8, "llo wo". The range overlaps the bold one at 2 to
    // 5, so the text splits into four runs: bold, both, italic and plain.
    c.format(2, 6, QStringLiteral("italic"), true);
    EXPECT_EQ(json(c), std::string(R"([{"insert":"he","attributes":{"bold":true}},{"insert":"llo","attributes":{"bold":true,"italic":true}},{"insert":" wo","attributes":{"italic":true}},{"insert":"rld\n"}])"));
    c.setSelection(3, 4);
    EXPECT_EQ(c.selectionAttributes().toJson(), QByteArray(R"({"bold":true,"italic":true})"));
    // The selection's attributes are those shared by its whole range. Bold ends at 5 and italic
    // starts at 2, so 0 to 8 has none in common, while 3 to 4 above has both.
    c.setSelection(0, 8);
    EXPECT_EQ(c.selectionAttributes().toJson(), QByteArray("{}"));
    // Off again, and the runs merge back.
    c.format(0, 11, QStringLiteral("bold"), std::nullopt);
    c.format(0, 11, QStringLiteral("italic"), std::nullopt);
    EXPECT_EQ(json(c), std::string(R"([{"insert":"hello world\n"}])"));

    // At a caret: the next typed text carries it, and nothing changed until then.
    int changes = 0;
    QObject::connect(&c, &RichTextController::contentChanged, [&] { ++changes; });
    c.setSelection(5, 5);
    // With length 0 an inline key changes no text and is held for the caret. selectionAttributes
    // already reports it, so a toolbar can show bold as on before anything is typed.
    c.format(5, 0, QStringLiteral("bold"), true);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(c.selectionAttributes().contains(u"bold"));
    typeText(editor, QStringLiteral("XY"));
    // One notice for each of the two typed characters, and none for the format that was waiting at
    // the caret.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(json(c), std::string(R"([{"insert":"hello"},{"insert":"XY","attributes":{"bold":true}},{"insert":" world\n"}])"));
    // Keyboard shortcuts toggle too.
    c.setSelection(0, 5);
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(json(c), std::string(R"([{"insert":"hello","attributes":{"italic":true}},{"insert":"XY","attributes":{"bold":true}},{"insert":" world\n"}])"));
}

// Works on three lines that start at offsets 0, 4 and 8. For a line key a length of 0 is enough:
// format(1, 0, ...) gives its attribute to the whole line around offset 1.
TEST_F(RichTextFixture, LineKeysExclusiveKindsAndClearFormat)
{
    auto *editor = makeEditor(R"([{"insert":"one\ntwo\nthree\n"}])");
    auto &c = *editor->controller();
    c.format(1, 0, QStringLiteral("header"), 2);
    EXPECT_EQ(json(c), std::string(R"([{"insert":"one"},{"insert":"\n","attributes":{"header":2}},{"insert":"two\nthree\n"}])"));
    // A range touches each of its lines; a selection ending at a line start leaves that line.
    c.format(4, 5, QStringLiteral("list"), "ordered");
    EXPECT_EQ(json(c), std::string(R"([{"insert":"one"},{"insert":"\n","attributes":{"header":2}},{"insert":"two"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"three"},{"insert":"\n","attributes":{"list":"ordered"}}])"));
    // Offsets 0 to 4 end exactly where "two" starts, so that line keeps its ordered list. The
    // first line trades its header for the bullet.
    c.format(0, 4, QStringLiteral("list"), "bullet");
    EXPECT_EQ(json(c), std::string(R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"two"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"three"},{"insert":"\n","attributes":{"list":"ordered"}}])"))
        << "header and list exclude one another";
    // Indent and align stay beside an exclusive kind; a new kind replaces the old.
    c.format(4, 0, QStringLiteral("indent"), 1);
    c.format(4, 0, QStringLiteral("align"), "center");
    c.format(4, 0, QStringLiteral("blockquote"), true);
    c.format(4, 0, QStringLiteral("code-block"), true);
    EXPECT_EQ(richtext_doc::lineAttributes(c.document()->findBlock(4)).toJson(),
              QByteArray(R"({"indent":1,"align":"center","code-block":true})"));
    c.setSelection(5, 5);
    EXPECT_EQ(c.selectionAttributes().toJson(), QByteArray(R"({"indent":1,"align":"center","code-block":true})"));
    // Numbers per indent level, restarting after other lines.
    EXPECT_EQ(editor->markerText(0), QStringLiteral("•"));
    // "three" followed "two" in one ordered list before. Now that "two" is a code block the run is
    // broken, and the numbering starts again at 1.
    EXPECT_EQ(editor->markerText(8), QStringLiteral("1."));

    c.format(0, 3, QStringLiteral("bold"), true);
    c.format(8, 2, QStringLiteral("color"), "#ff0000");
    // The range stops short of the last line break but touches the last line, so that line loses
    // its list as well. Inline and line attributes go in the same call.
    c.clearFormat(0, c.length() - 1);
    EXPECT_EQ(json(c), std::string(R"([{"insert":"one\ntwo\nthree\n"}])"));
}

// Numbers, letters and roman numerals mark indent levels 0, 1 and 2. "d" gets 2. because deeper
// items do not interrupt the count of its level, while the plain line "p" does, so "f" is back at
// 1.
TEST_F(RichTextFixture, ListNumberingPerIndentLevel)
{
    auto *viewer = makeViewer(
        R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"ordered","indent":1}},{"insert":"c"},{"insert":"\n","attributes":{"list":"ordered","indent":1}},{"insert":"d"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"e"},{"insert":"\n","attributes":{"list":"ordered","indent":2}},{"insert":"p\nf"},{"insert":"\n","attributes":{"list":"ordered"}}])");
    const QStringList expected = {QStringLiteral("1."), QStringLiteral("a."), QStringLiteral("b."), QStringLiteral("2."),
                                  QStringLiteral("i."), QString(), QStringLiteral("1.")};
    // Markers are looked up by the position of a block's start. The seven expected values match
    // the seven lines, with an empty string for the plain line "p".
    QTextBlock b = viewer->document()->begin();
    for (const QString &marker : expected) {
        EXPECT_EQ(viewer->markerText(b.position()), marker) << b.text().toStdString();
        b = b.next();
    }
}

// Keeps apart three things an edit can cause: a content notice, a selection notice and an undo
// step. The counters are compared after each action, so one notice too many shows at the action
// that sent it.
TEST_F(RichTextFixture, UndoStepsAndNotices)
{
    auto *editor = makeEditor(R"([{"insert":"abc\n"}])");
    auto &c = *editor->controller();
    int changes = 0, selections = 0;
    QObject::connect(&c, &RichTextController::contentChanged, [&] { ++changes; });
    QObject::connect(&c, &RichTextController::selectionChanged, [&] { ++selections; });
    EXPECT_FALSE(c.canUndo()) << "loading is no step";

    c.setSelection(3, 3);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(changes, 0);
    // Typing merges into one step; each keystroke is one notice.
    typeText(editor, QStringLiteral("def"));
    EXPECT_EQ(changes, 3);
    // An input method's preedit is no change; its commit is one.
    QInputMethodEvent preedit(QStringLiteral("zhong"), {});
    QApplication::sendEvent(editor, &preedit);
    EXPECT_EQ(changes, 3);
    // An event with no preedit text but a commit string ends the composition and inserts the text
    // at once. The letters "zhong" were never content and must not turn up in the JSON.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QApplication::sendEvent(editor, &commit);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(json(c), std::string(R"([{"insert":"abcdef中\n"}])"));
    // A command is one step of its own.
    c.format(0, 3, QStringLiteral("bold"), true);
    EXPECT_EQ(changes, 5);
    // Three steps come off in reverse order: the bold command, the committed 中, then "def" as one
    // step although it sent three notices.
    c.undo();
    EXPECT_EQ(json(c), std::string(R"([{"insert":"abcdef中\n"}])"));
    c.undo();
    EXPECT_EQ(json(c), std::string(R"([{"insert":"abcdef\n"}])"));
    c.undo();
    EXPECT_EQ(json(c), std::string(R"([{"insert":"abc\n"}])"));
    EXPECT_FALSE(c.canUndo());
    // Three redos for the three undos, which bring back the typing, the commit and the bold in
    // turn.
    c.redo();
    c.redo();
    c.redo();
    EXPECT_EQ(json(c), std::string(R"([{"insert":"abc","attributes":{"bold":true}},{"insert":"def中\n"}])"));

    // Loading and restyling: no change notice, no undo step; restyle keeps delta and selection.
    const int before = changes;
    c.setSelection(1, 4);
    const std::string kept = json(c);
    RichTextStyleSet bigger = RichTextStyleSet::defaults();
    bigger.paragraph->text.size = 22;
    c.restyle(bigger);
    EXPECT_EQ(json(c), kept);
    EXPECT_EQ(c.selection(), (RichTextSelection{1, 4}));
    // The widget's own text cursor is checked beside the controller's selection, since the two
    // could drift apart when the document's formats are rebuilt.
    EXPECT_EQ(editor->textCursor().selectionStart(), 1);
    EXPECT_EQ(editor->textCursor().selectionEnd(), 4);
    c.load(QStringLiteral(R"([{"insert":"new\n"}])"));
    EXPECT_EQ(changes, before);
    EXPECT_FALSE(c.canUndo());
}

// Walks down one document with a header, a checked item and a code line. Enter adds lines on the
// way, so later offsets depend on the steps before them.
TEST_F(RichTextFixture, EnterEndsHeadersAndContinuesLists)
{
    auto *editor = makeEditor(
        R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"todo"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":true}}])");
    auto &c = *editor->controller();
    c.setSelection(5, 5);
    QTest::keyClick(editor, Qt::Key_Return);
    typeText(editor, QStringLiteral("body"));
    EXPECT_EQ(json(c), std::string(R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"body\ntodo"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":true}}])"));
    // A checked item continues as an unchecked one; Enter on that empty item ends the list.
    c.setSelection(15, 15);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(richtext_doc::lineAttributes(c.document()->findBlock(16)).toJson(), QByteArray(R"({"list":"unchecked"})"));
    // The second Enter takes the list attribute off the empty item and adds no line, which is why
    // the same offset 16 is looked up again.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(richtext_doc::lineAttributes(c.document()->findBlock(16)).toJson(), QByteArray("{}"));
    // Code continues.
    c.setSelection(c.length() - 1, c.length() - 1);
    QTest::keyClick(editor, Qt::Key_Return);
    typeText(editor, QStringLiteral("y"));
    // The line break at the head of this text belongs to the emptied list item. It is plain now
    // and therefore merges with "x = 1" into one insert.
    EXPECT_TRUE(QByteArray::fromStdString(json(c)).endsWith(R"({"insert":"\nx = 1"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"y"},{"insert":"\n","attributes":{"code-block":true}}])"))
        << json(c);
}

// A block embed splits the line it lands in and takes a line to itself. Both halves keep the
// alignment of the split line, and the embed's own line has none.
TEST_F(RichTextFixture, BlockEmbedsStandOnTheirOwnLine)
{
    auto *editor = makeEditor(R"([{"insert":"abcd"},{"insert":"\n","attributes":{"align":"center"}}])");
    auto &c = *editor->controller();
    const DeltaEmbed image{QStringLiteral("image"), "memo-image://a1"};
    const int after = c.insertBlockEmbed(2, image);
    // The text is now "ab", a line break at 2, the embed at 3 and its line break at 4. The
    // returned offset 5 is the start of "cd", just behind the embed's line.
    EXPECT_EQ(after, 5);
    EXPECT_EQ(json(c), std::string(R"([{"insert":"ab"},{"insert":"\n","attributes":{"align":"center"}},{"insert":{"image":"memo-image://a1"}},{"insert":"\ncd"},{"insert":"\n","attributes":{"align":"center"}}])"));
    EXPECT_EQ(c.plainText(), QStringLiteral("ab\n\uFFFC\ncd\n"));
    // At a line start nothing goes before it.
    EXPECT_EQ(c.insertBlockEmbed(0, image), 2);
    EXPECT_TRUE(c.plainText().startsWith(QStringLiteral("\uFFFC\nab\n")));
    // Typing right after an embed makes text, not another embed.
    c.setSelection(1, 1);
    typeText(editor, QStringLiteral("z"));
    EXPECT_TRUE(QByteArray::fromStdString(json(c)).startsWith(R"([{"insert":{"image":"memo-image://a1"}},{"insert":"z\nab"})")) << json(c);
}

// Goes through the application clipboard in both directions: the controller's own delta format
// keeps everything, HTML gives up its text alone, and a bare picture gives nothing.
TEST_F(RichTextFixture, CopyAndPaste)
{
    auto *editor = makeEditor(R"([{"insert":"plain "},{"insert":"bold","attributes":{"bold":true}},{"insert":{"image":"memo-image://a"}},{"insert":"\n"}])");
    auto &c = *editor->controller();
    // Copy writes plain text and the selection's delta.
    c.setSelection(6, 11);
    editor->copy();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // No embed builder is set here, so the image stands in the plain text as U+FFFC.
    EXPECT_EQ(copied->text(), QStringLiteral("bold\uFFFC"));
    EXPECT_EQ(copied->data(QString::fromLatin1(RichTextView::kDeltaMimeType)),
              QByteArray(R"([{"insert":"bold","attributes":{"bold":true}},{"insert":{"image":"memo-image://a"}}])"));
    // Pasting our own keeps the formats and the embed.
    c.setSelection(0, 0);
    editor->paste();
    EXPECT_TRUE(QByteArray::fromStdString(json(c)).startsWith(R"([{"insert":"bold","attributes":{"bold":true}},{"insert":{"image":"memo-image://a"}},{"insert":"plain "})"));

    // HTML with a file image: its text only, and the file is never read.
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    // The file has to exist and be a real picture. With a missing file the check on the document's
    // resource below would pass even if the paste did try to load it.
    QImage(4, 4, QImage::Format_RGB32).save(secret);
    c.load(QStringLiteral(R"([{"insert":"\n"}])"));
    auto *html = new QMimeData;
    html->setHtml(QStringLiteral("<p>看<img src=\"file://%1\">图</p>").arg(secret));
    html->setText(QStringLiteral("看图"));
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(html);
    editor->paste();
    EXPECT_EQ(json(c), std::string(R"([{"insert":"看图\n"}])"));
    EXPECT_FALSE(c.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(secret)).isValid());
    // Image data alone pastes nothing.
    auto *image = new QMimeData;
    image->setImageData(QImage(8, 8, QImage::Format_RGB32));
    QApplication::clipboard()->setMimeData(image);
    EXPECT_FALSE(editor->canPaste());
    // Pasting is tried although canPaste said no, as a caller may do so without asking, and the
    // content must stay as it was.
    editor->paste();
    EXPECT_EQ(json(c), std::string(R"([{"insert":"看图\n"}])"));
}

// Swaps the real browser for a lambda that records the address and answers with browserWorks. This
// lets the test tell the outcomes opened, refused and failed apart and see which clicks reach the
// opener.
TEST_F(RichTextFixture, LinksOpenOnlyAsWebAddresses)
{
    QList<QUrl> opened;
    bool browserWorks = true;
    AppJumpUtil::setUrlOpener([&](const QUrl &u) {
        opened.append(u);
        return browserWorks;
    });
    struct Case {
        const char *href;
        RichTextView::LinkOutcome outcome;
        const char *toast;
    };
    const Case cases[] = {
        {"https://example.com/a", RichTextView::LinkOutcome::opened, ""},
        {" HTTP://Example.com ", RichTextView::LinkOutcome::opened, ""},
        {"javascript:alert(1)", RichTextView::LinkOutcome::refused, "链接地址不可用"},
        {"file:///etc/passwd", RichTextView::LinkOutcome::refused, "链接地址不可用"},
        {"mailto:a@b.c", RichTextView::LinkOutcome::refused, "链接地址不可用"},
        {"ftp://x.y/z", RichTextView::LinkOutcome::refused, "链接地址不可用"},
        {"/relative", RichTextView::LinkOutcome::refused, "链接地址不可用"},
        {"https://", RichTextView::LinkOutcome::refused, "链接地址不可用"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.href);
        // Clears the toast of the row before, which would otherwise be read as this row's result.
        dismissToast();
        EXPECT_EQ(RichTextView::openLinkDefault(QString::fromUtf8(k.href)), k.outcome);
        advance(400);
        EXPECT_EQ(toastText(), QString::fromUtf8(k.toast));
    }
    // The two accepted rows are the ones that got as far as the opener; the refused ones stopped
    // before it.
    EXPECT_EQ(opened.size(), 2);
    // From here the opener reports failure. The address is valid but the outcome is failed, with a
    // toast of its own that differs from the one for a refused address.
    browserWorks = false;
    dismissToast();
    EXPECT_EQ(RichTextView::openLinkDefault(QStringLiteral("https://x.y")), RichTextView::LinkOutcome::failed);
    advance(400);
    EXPECT_EQ(toastText(), QStringLiteral("无法打开链接"));
    browserWorks = true;
    // The failed attempt was recorded too, since the lambda appends before it answers. Clearing
    // the list lets the click counts below start at 0.
    opened.clear();

    // The viewer opens on a click; the editor only with Ctrl; a screen's handler wins.
    const char *doc = R"([{"insert":"link","attributes":{"link":"https://example.com"}},{"insert":"\n"}])";
    auto *viewer = makeViewer(doc);
    // Offset 2 is the middle of the four letters of "link", so the centre of its caret rectangle
    // is a point well inside the link.
    const QPoint onLink = viewer->controller()->caretRect(2).center();
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, onLink);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.com")));
    auto *editor = makeEditor(doc);
    const QPoint onEditorLink = editor->controller()->caretRect(2).center();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, onEditorLink);
    // Still 1, from the viewer: a plain click in the editor is for placing the caret. The same
    // click with Ctrl then makes it 2.
    EXPECT_EQ(opened.size(), 1);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ControlModifier, onEditorLink);
    EXPECT_EQ(opened.size(), 2);
    QString handled;
    viewer->setLinkHandler([&](const QString &href) { handled = href; });
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(handled, QStringLiteral("https://example.com"));
    // The handler replaces the default opening instead of running beside it, so the count stays at
    // 2.
    EXPECT_EQ(opened.size(), 2);
    // The opener refers to local variables of this test, so it must not stay set once they are
    // gone.
    AppJumpUtil::setUrlOpener(nullptr);
}

// The same click at the same box changes the editor's content and leaves the viewer's alone.
TEST_F(RichTextFixture, CheckBoxesToggleInTheEditorOnly)
{
    const char *doc = R"([{"insert":"task"},{"insert":"\n","attributes":{"list":"unchecked"}}])";
    auto *editor = makeEditor(doc);
    int changes = 0;
    QObject::connect(editor->controller(), &RichTextController::contentChanged, [&] { ++changes; });
    const QPoint box = editor->checkBoxRect(0).center().toPoint();
    // An empty rectangle would still have a centre, and the clicks below would then land on some
    // arbitrary point.
    ASSERT_FALSE(editor->checkBoxRect(0).isEmpty());
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(json(*editor->controller()), std::string(R"([{"insert":"task"},{"insert":"\n","attributes":{"list":"checked"}}])"));
    EXPECT_EQ(changes, 1);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(json(*editor->controller()), std::string(doc));
    // One undo takes back the second click alone and returns to checked, so each toggle is a step
    // of its own.
    editor->controller()->undo();
    EXPECT_EQ(json(*editor->controller()), std::string(R"([{"insert":"task"},{"insert":"\n","attributes":{"list":"checked"}}])"));

    auto *viewer = makeViewer(doc);
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, viewer->checkBoxRect(0).center().toPoint());
    EXPECT_EQ(json(*viewer->controller()), std::string(doc));
    EXPECT_TRUE(viewer->isReadOnly());
}

namespace {

// The memo page's adapter between its rich editor and the search reveal.
class EditorRevealField final : public MemoSearchRevealField {
public:
    // Keeps a plain pointer and does not own the view, which has to outlive this adapter.
    explicit EditorRevealField(RichTextView *view) : m_view(view) {}
    QString plainText() const override { return m_view->controller()->plainText(); }
    void focusAndSelect(qsizetype start, qsizetype end) override { m_view->focusAndSelect(start, end); }

private:
    RichTextView *m_view;
};

// Takes the title's place in the reveal and merely notes whether it was selected, so the test can
// tell that the search did not turn to it.
class TitleField final : public MemoSearchRevealField {
public:
    QString plainText() const override { return QStringLiteral("标题"); }
    void focusAndSelect(qsizetype, qsizetype) override { selected = true; }
    bool selected = false;
};

} // namespace

// Runs the search's reveal against a real editor with the keyword below 200 lines, where it cannot
// be seen without scrolling. The image in front shifts the text by one unit, so offsets that
// ignored embeds would select the wrong place.
TEST_F(RichTextFixture, EditorServesTheMemoSearchReveal)
{
    QString text;
    // The doubled backslash puts the two characters \n into the text, which the JSON parser then
    // reads as a line break. A real line break here would be a raw control character inside a JSON
    // string.
    for (int i = 0; i < 200; ++i) text += QStringLiteral("第%1行\\n").arg(i);
    auto *editor = makeEditor(QStringLiteral(R"([{"insert":{"image":"memo-image://a"}},{"insert":"%1关键词\n"}])").arg(text));
    EditorRevealField body(editor);
    TitleField title;
    MemoSearchTarget target;
    target.keyword = QStringLiteral("关键词");
    EXPECT_EQ(revealMemoSearchTarget(body, target, title), MemoSearchReveal::body);
    const int start = int(editor->controller()->plainText().indexOf(QStringLiteral("关键词")));
    // For this text start is 1091: one unit for the image and 1090 for the numbered lines. The
    // keyword is three units long, so the selection ends at 1094.
    EXPECT_EQ(editor->controller()->selection(), (RichTextSelection{start, start + 3}));
    // Time and events get a turn first, so that scrolling left for later is done before the caret
    // is measured.
    advance(0);
    QCoreApplication::processEvents();
    const QRect caret = editor->controller()->caretRect(start);
    // The caret's rectangle is in viewport coordinates. A top below 0 or a bottom beyond the
    // height would mean that the match is selected but scrolled out of sight.
    EXPECT_GE(caret.top(), 0);
    EXPECT_LE(caret.bottom(), editor->viewport()->height());
    EXPECT_FALSE(title.selected);
}

namespace {

// A builder that sizes before any picture, counts clicks, copies as "[图片]" and lays a
// widget over its embed.
class CountingImages final : public RichTextEmbedBuilder {
public:
    QString key() const override { return QStringLiteral("image"); }
    // Records the width it is offered and answers from the address alone. An address ending in
    // "huge" asks for 5000 by 9000, far more than a line can give, to show that the caller limits
    // the result.
    QSizeF size(const RichTextEmbedContext &context, double lineWidth) const override
    {
        lastLineWidth = lineWidth;
        return context.embed.valueText().endsWith(u"huge") ? QSizeF(5000, 9000) : QSizeF(200, 100);
    }
    void paint(QPainter &p, const QRectF &r, const RichTextEmbedContext &) const override { p.fillRect(r, Qt::gray); }
    // Notes the address and keeps the update callback, so the test can call it later, as a builder
    // would once its picture has arrived.
    bool click(const RichTextEmbedContext &context, QPointF) override
    {
        clicked.append(context.embed.valueText());
        updateLast = context.update;
        return true;
    }
    QString copyText(const RichTextEmbedContext &) const override { return QStringLiteral("[图片]"); }
    // Returns null unless the address ends in "video", so most embeds are just painted. The widget
    // belongs to the given parent, and its object name is how the test finds it again.
    QWidget *createWidget(const RichTextEmbedContext &context, QWidget *parent) override
    {
        if (!context.embed.valueText().endsWith(u"video")) return nullptr;
        auto *w = new QWidget(parent);
        w->setObjectName(QStringLiteral("embedWidget"));
        return w;
    }

    // Mutable because size is const and still has to record the width.
    mutable double lastLineWidth = 0;
    QStringList clicked;
    std::function<void()> updateLast;
};

} // namespace

// Three embeds at offsets 0, 2 and 4 share one builder, and their addresses decide which case each
// one shows: an ordinary size, an oversized one, and one with a widget.
TEST_F(RichTextFixture, EmbedBuildersSizeClickCopyAndHostWidgets)
{
    // The test keeps its own shared pointer, so it can read the counters after the builder has
    // been handed to the controller.
    auto images = std::make_shared<CountingImages>();
    auto *editor = makeEditor(
        R"([{"insert":{"image":"memo-image://a"}},{"insert":"\n"},{"insert":{"image":"memo-image://huge"}},{"insert":"\n"},{"insert":{"image":"memo-image://video"}},{"insert":"\nend\n"}])");
    auto &c = *editor->controller();
    c.setPadding(QMarginsF(20, 10, 20, 10));
    c.setEmbedBuilders({images});
    // Layout and a full paint have to run first, since the recorded width and the rectangles below
    // are results of them.
    QCoreApplication::processEvents();
    editor->viewport()->repaint();
    // Sized for the line, held to the line width and 4,096 px high.
    EXPECT_NEAR(images->lastLineWidth, editor->viewport()->width() - 40, 1.0);
    EXPECT_NEAR(editor->embedRect(0).width(), 200, 1.0);
    // The asked 5000 and 9000 are cut to the line width and to 4096. The extra pixel in both
    // checks allows for rounding.
    EXPECT_LE(editor->embedRect(2).width(), images->lastLineWidth + 1);
    EXPECT_LE(editor->embedRect(2).height(), 4096 + 1);
    // A click goes to the builder; its update lays the line out again without a change notice.
    int changes = 0;
    QObject::connect(&c, &RichTextController::contentChanged, [&] { ++changes; });
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, editor->embedRect(0).center().toPoint());
    EXPECT_EQ(images->clicked, QStringList{QStringLiteral("memo-image://a")});
    // Calling an empty std::function throws, so the test stops here if the click did not deliver
    // the callback.
    ASSERT_TRUE(images->updateLast);
    images->updateLast();
    EXPECT_EQ(changes, 0);
    // Copy text through the builder.
    c.setSelection(0, 2);
    editor->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[图片]\n"));
    // The widget stands over its embed's rectangle.
    editor->viewport()->repaint();
    auto *w = editor->viewport()->findChild<QWidget *>(QStringLiteral("embedWidget"));
    ASSERT_NE(w, nullptr);
    // embedRect has fractions, so it is widened to the smallest whole-pixel rectangle around it
    // before it is compared with the widget's geometry.
    EXPECT_EQ(w->geometry(), editor->embedRect(4).toAlignedRect());
    // Sizing, clicking, updating and hosting a widget are all a matter of display, and the stored
    // content must come out as it went in.
    EXPECT_EQ(json(c), std::string(R"([{"insert":{"image":"memo-image://a"}},{"insert":"\n"},{"insert":{"image":"memo-image://huge"}},{"insert":"\n"},{"insert":{"image":"memo-image://video"}},{"insert":"\nend\n"}])"));
}

// With its own scrolling off, the viewer grows to the height of its text, and it has to follow
// when a longer text is loaded.
TEST_F(RichTextFixture, ViewerTakesItsContentHeight)
{
    auto *viewer = makeViewer(R"([{"insert":"一\n二\n三\n"}])");
    // Both size limits are opened first, so that setFixedWidth below fixes the width alone and the
    // height is free to follow the content.
    viewer->setMinimumSize(0, 0);
    viewer->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    viewer->setFixedWidth(400);
    viewer->setScrollsItself(false);
    QCoreApplication::processEvents();
    const double content = viewer->document()->documentLayout()->documentSize().height();
    EXPECT_NEAR(viewer->height(), content, 2.0);
    EXPECT_EQ(viewer->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    viewer->controller()->load(QStringLiteral(R"([{"insert":"一\n二\n三\n四\n五\n六\n"}])"));
    QCoreApplication::processEvents();
    // content still holds the height of three lines. Six lines must take clearly more than that,
    // and the factor 1.5 leaves room for padding that does not grow with the text.
    EXPECT_GT(viewer->height(), content * 1.5);
    // No caret, but a selection and a copy.
    EXPECT_TRUE(viewer->isReadOnly());
    EXPECT_FALSE(viewer->textInteractionFlags() & Qt::TextSelectableByKeyboard);
}

TEST_F(RichTextFixture, EnterInsideAHeaderKeepsBothHalvesHeaders)
{
    struct Case {
        const char *name;
        int caret;
        const char *expected;
    };
    // "Title" spans 0 to 5, and the carets stand inside it, before it and behind it. In the last
    // row the new plain line has no attributes, so its line break merges with "body".
    const Case cases[] = {
        {"in the middle", 2,
         R"([{"insert":"Ti"},{"insert":"\n","attributes":{"header":2}},{"insert":"tle"},{"insert":"\n","attributes":{"header":2}},{"insert":"body\n"}])"},
        {"at the start", 0,
         R"([{"insert":"\n","attributes":{"header":2}},{"insert":"Title"},{"insert":"\n","attributes":{"header":2}},{"insert":"body\n"}])"},
        // At its end the next line is plain body text.
        {"at the end", 5,
         R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":2}},{"insert":"\nbody\n"}])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *editor = makeEditor(R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":2}},{"insert":"body\n"}])");
        editor->controller()->setSelection(c.caret, c.caret);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(json(*editor->controller()), std::string(c.expected));
        // The editor leaves the fixture's layout before it is deleted, so the next row starts with
        // a fresh one that has no undo history or focus from this row.
        layout->removeWidget(editor);
        delete editor;
    }
}

// Builds a history of mixed steps with one of them undone, then checks that restyling and changing
// the builders leave every state on both sides reachable.
TEST_F(RichTextFixture, ANewLookOrNewEmbedBuildersKeepTheUndoHistory)
{
    auto *editor = makeEditor(R"([{"insert":"one\ntwo\n"}])");
    auto &c = *editor->controller();
    c.setSelection(3, 3);
    typeText(editor, QStringLiteral("X"));
    c.format(0, 0, QStringLiteral("header"), 1);
    // After the X the first line is "oneX", so 5 is the start of "two". Enter and the 中 typed
    // behind it make two more steps.
    c.setSelection(5, 5);
    QTest::keyClick(editor, Qt::Key_Return);
    typeText(editor, QStringLiteral("中"));
    c.insertBlockEmbed(0, DeltaEmbed{QStringLiteral("image"), "memo-image://p"});
    c.undo(); // one step waits to be redone
    const std::string current = json(c);
    // The states the author can undo to, newest first, and the one to redo.
    const auto walk = [&] {
        std::vector<std::string> states{json(c)};
        while (c.canUndo()) {
            c.undo();
            states.push_back(json(c));
        }
        std::vector<std::string> redone;
        while (c.canRedo()) {
            c.redo();
            redone.push_back(json(c));
        }
        // Back to where it was: undo the step that waited to be redone.
        c.undo();
        return std::make_pair(states, redone);
    };
    const auto before = walk();
    // Makes sure that walking the history has no effect of its own; otherwise the comparisons
    // below would prove nothing.
    ASSERT_EQ(json(c), current);
    // The current state and four undos: the X, the header, Enter and 中. The embed is the fifth
    // step and waits on the redo side.
    ASSERT_EQ(before.first.size(), 5u);

    // Set after the walk, since undo and redo move the selection.
    c.setSelection(2, 4);
    RichTextStyleSet larger = RichTextStyleSet::defaults();
    larger.paragraph->text.size = 24;
    c.restyle(larger, QMarginsF(30, 8, 30, 30));
    EXPECT_EQ(json(c), current);
    EXPECT_EQ(c.selection(), (RichTextSelection{2, 4}));
    EXPECT_EQ(walk(), before) << "a new look keeps every undo and redo step";

    c.setEmbedBuilders({});
    EXPECT_EQ(walk(), before) << "so do other embed builders";
    // The view still edits the same document.
    EXPECT_EQ(editor->document(), c.document());
}

// Preedit text is not part of the content, so the document stays blank during a composition. The
// placeholder therefore has to look at the composition as well as the text.
TEST_F(RichTextFixture, ThePlaceholderHidesWhileAnInputMethodComposes)
{
    auto *editor = makeEditor(R"([{"insert":"\n"}])");
    editor->setCursorWidth(0); // a blinking caret would tell two pictures apart
    editor->setPlaceholder(QStringLiteral("开始记录..."));
    EXPECT_TRUE(editor->placeholderShown());
    QInputMethodEvent composing(QStringLiteral("kaishi"), {});
    QApplication::sendEvent(editor, &composing);
    EXPECT_FALSE(editor->placeholderShown()) << "the composition stands where the placeholder would";
    // Drawn without it: the composed letters only, exactly as without any placeholder.
    const QImage composed = editor->viewport()->grab().toImage();
    editor->setPlaceholder(QString());
    EXPECT_EQ(editor->viewport()->grab().toImage(), composed);
    editor->setPlaceholder(QStringLiteral("开始记录..."));
    // No preedit and no commit string: the composition ends without leaving text, and the document
    // is as blank as before.
    QInputMethodEvent cancelled(QString(), {});
    QApplication::sendEvent(editor, &cancelled);
    EXPECT_TRUE(editor->placeholderShown()) << "back when the composition is given up";
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("开始"));
    QApplication::sendEvent(editor, &committed);
    // Now the text itself hides the placeholder, as the committed characters are content and no
    // composition is running.
    EXPECT_FALSE(editor->placeholderShown());
}
