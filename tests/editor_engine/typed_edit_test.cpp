// A key in a long chapter changes the body's string in place: the edit, the undo step and
// the published change are worked out from the replaced range, never from a second whole
// text. These tests hold that path to the value path it stands in for.

#include "editor_field_fixture.h"

#include "pages/book/editor/editor_text_diff.h"
#include "pages/book/editor/editor_text_edit.h"
#include "pages/book/editor/editor_undo_history.h"
#include "utils/string_util.h"

#include <random>

using namespace editortest;

namespace {

// Units that make diffs interesting: repeats, line feeds, indents and surrogate pairs.
QString randomText(std::mt19937 &rng, int units)
{
    static const QStringList pieces = {u"a"_qs, u"b"_qs, u"\n"_qs, u"中"_qs, u"\u3000"_qs, u"😀"_qs, u"aa"_qs};
    // The length asked for is a minimum: the emoji and "aa" are two units each, so a request for 3
    // can return 4. A request for 0 returns an empty string.
    QString out;
    while (out.size() < units) out += pieces[rng() % pieces.size()];
    // Pieces are appended whole, so the text itself holds no half of a surrogate pair, but an
    // offset drawn into it can still fall between the two halves.
    return out;
}

} // namespace

TEST(TypedEditSplice, AgreesWithTheBuiltTextOnEndsEditAndUndoStep)
{
    // A fixed seed gives the same rounds on each run, so the round number in a failure trace is
    // enough to meet the case again.
    std::mt19937 rng(147);
    for (int round = 0; round < 4000; ++round) {
        const QString old = randomText(rng, int(rng() % 40));
        // Both bounds add 1 so that the range can reach the end of the text and the modulus is
        // never zero. With 5 units and from at 5, the second modulus is 1 and to is 5, an empty
        // range at the end; an empty text gives [0, 0).
        const int from = int(rng() % (old.size() + 1));
        const int to = from + int(rng() % (old.size() - from + 1));
        // An empty insertion makes the round a pure deletion or, together with an empty range, an
        // edit that changes nothing.
        const QString inserted = randomText(rng, int(rng() % 4));
        const QString built = EditorTextDiff::spliced(old, from, to, inserted);
        const EditorTextDiff::Splice splice{old, from, to, inserted};
        // Each arg call scans the text already filled in, so this chain relies on none of the
        // random pieces containing a percent sign.
        SCOPED_TRACE(QStringLiteral("round %1: \"%2\" [%3, %4) <- \"%5\"")
                         .arg(round).arg(old).arg(from).arg(to).arg(inserted).toStdString());
        // Size and content are fatal checks because the comparisons below mean nothing if the
        // splice does not describe the built text.
        ASSERT_EQ(splice.size(), built.size());
        ASSERT_EQ(splice.mid(0, splice.size()), built);

        // The common ends are a property of the two texts, not of the range. Inserting "a" at
        // offset 0 of "aa" gives "aaa", whose common prefix is 2 although the edit began at 0, so
        // ends() cannot simply answer with from and to.
        const qsizetype prefix = EditorTextDiff::commonPrefix(old, built);
        const EditorTextDiff::Splice::Ends ends = splice.ends();
        EXPECT_EQ(ends.prefix, prefix);
        EXPECT_EQ(ends.suffix, EditorTextDiff::commonSuffix(old, built, prefix));

        TextEditingValue before;
        before.text = old;
        // The selection the author had: the replaced range, a caret, or none.
        switch (rng() % 3) {
        case 0: before.selectionBase = from, before.selectionExtent = to; break;
        // The caret is drawn from the whole text, so it often lies outside the replaced range, and
        // the edit must come out right without the selection matching the splice.
        case 1: before.selectionBase = before.selectionExtent = int(rng() % (old.size() + 1)); break;
        default: break;
        }
        TextEditingValue after;
        after.text = built;
        // The caret ends up behind the inserted units: from 3 with two units inserted gives 5.
        after.selectionBase = after.selectionExtent = from + int(inserted.size());
        // ofSplice is not given the after value, so what between reads from it has to be worked
        // out from the splice.
        EXPECT_EQ(EditorTextEdit::ofSplice(before, splice), EditorTextEdit::between(before, after));

        // The selections are arbitrary and may lie beyond a short text. They are only handed
        // through to both steps and are not compared below.
        const EditorTextSelection a{1, 2}, b{3, 4};
        const auto whole = EditorUndoHistory::Step::between(old, built, a, b);
        const auto ranged = EditorUndoHistory::Step::ofSplice(splice, a, b);
        EXPECT_EQ(ranged.offset, whole.offset);
        EXPECT_EQ(ranged.removed, whole.removed);
        EXPECT_EQ(ranged.inserted, whole.inserted);
    }
}

namespace {

// The same keys go to two panes over the same long chapter: one takes the in-place path,
// the other (its field without the pane's edit applier) the value path. Everything
// either one shows or records must agree.
struct Pane {
    std::shared_ptr<RecordingInput> recorder = std::make_shared<RecordingInput>();
    std::shared_ptr<EditorBodyTabLogic> tab;
    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt's parent link, so resetting the window deletes it; the
    // pointer must not be used after that.
    EditorTextField *field = nullptr;
    // The text as a listener rebuilds it from the published changes alone.
    QString mirror;
    EditorChangeNotifier::Subscription mirrorSubscription;

    explicit Pane(const QString &id, bool inPlace)
    {
        EditorPaneServices services;
        // The recorder goes into the services before the tab is built from them, and the pane
        // keeps its own reference to read the recorded inputs later.
        services.inputRecorder = recorder;
        tab = std::make_shared<EditorBodyTabLogic>(id, services);
        ChapterEntity chapter;
        chapter.id = QStringLiteral("c1");
        chapter.bookId = QStringLiteral("b1");
        tab->setSearchChapter(chapter);
        EditorTextSettings settings = tab->settings();
        settings.isCompletePunctuation = true;
        settings.isFormatIntent = true;
        tab->setSettings(settings);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        field = new EditorTextField(window.get());
        field->setGeometry(0, 0, 800, 600);
        field->bindTab(tab);
        // Tab and field get the same settings, with punctuation completion and formatting switched
        // on, so the comparison covers keys that the formatter reacts to as well as plain ones.
        field->setSettings(settings);
        if (!inPlace) {
            // Both appliers are cleared, the one for edits and the one for compositions, so that
            // keys and input-method commits alike go through the value path in this pane.
            field->setEditApplier({});
            field->setCompositionApplier({});
        }
        window->show();
        RichTextEditingController &body = tab->bodyController();
        // The callback captures this and a reference into the tab. A Pane can be neither copied
        // nor moved, because of its unique_ptr member and declared destructor, so the captured
        // pointer stays valid until the subscription is cancelled.
        mirrorSubscription = body.textChanges().listen([this, &body] {
            const TextChange &change = *body.lastTextChange();
            // A first change takes the whole text as the base that later ranges are applied to.
            if (change.first) {
                mirror = body.text();
                return;
            }
            // The removed units are checked before the mirror is changed, so a wrong offset is
            // reported at the change that carries it. Both start and oldEnd count in the text
            // before the change: 3 and 5 replace two units however many are inserted.
            EXPECT_EQ(mirror.mid(change.start, change.oldEnd - change.start), change.removed);
            mirror.replace(change.start, change.oldEnd - change.start, change.inserted);
        });
    }
    ~Pane()
    {
        // The order matters: the subscription ends first so that teardown cannot call into a dying
        // pane, then the window takes the field with it, and the tab the field is bound to is
        // closed last.
        mirrorSubscription.cancel();
        window.reset();
        tab->onClose();
    }
    RichTextEditingController &body() { return tab->bodyController(); }
    void key(int k, const QString &text = {})
    {
        // sendEvent delivers synchronously and does not take ownership, so the events can live on
        // the stack and the edit has been handled when key() returns. Characters travel in the
        // text argument; keys such as Backspace pass none.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(field, &release);
    }
    // One helper covers three cases: a preedit alone composes, a commit alone ends the composition
    // with text, and both empty cancels it.
    void inputMethod(const QString &preedit, const QString &commit, int cursor = -1, int replaceFrom = 0,
                     int replaceLength = 0)
    {
        QList<QInputMethodEvent::Attribute> attributes;
        // A negative cursor means the end of the preedit, so "yi" puts the caret at 2, while a
        // cursor of 1 puts it between the letters. The length of 1 makes the caret visible.
        if (!preedit.isEmpty())
            attributes.append({QInputMethodEvent::Cursor, cursor < 0 ? int(preedit.size()) : cursor, 1, {}});
        QInputMethodEvent event(preedit, attributes);
        // The replaced range is relative to the caret: -1 with length 1 replaces the unit just
        // before it. The length test also lets an empty commit delete text.
        if (!commit.isEmpty() || replaceLength > 0) event.setCommitString(commit, replaceFrom, replaceLength);
        QApplication::sendEvent(field, &event);
    }
};

void expectSame(Pane &fast, Pane &slow, const std::string &step)
{
    // A fatal assertion below leaves this helper but not the calling test, so the trace names the
    // step for each failure.
    SCOPED_TRACE(step);
    ASSERT_EQ(marked(fast.body().value()), marked(slow.body().value()));
    EXPECT_EQ(fast.mirror, fast.body().text()) << "the published changes rebuild the text";
    EXPECT_EQ(fast.tab->bodyWordCount(), slow.tab->bodyWordCount());
    // The count is also taken afresh from the text, since comparing the panes alone would miss
    // both drifting in the same way.
    EXPECT_EQ(fast.tab->bodyWordCount(), StringUtil::getTextContentCount(fast.body().text()));
    const auto &a = fast.tab->undoHistory().undoSteps();
    const auto &b = slow.tab->undoHistory().undoSteps();
    // Fatal because the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].offset, b[i].offset) << "undo step " << i;
        EXPECT_EQ(a[i].removed, b[i].removed) << "undo step " << i;
        EXPECT_EQ(a[i].inserted, b[i].inserted) << "undo step " << i;
        EXPECT_EQ(a[i].selectionBefore, b[i].selectionBefore) << "undo step " << i;
        EXPECT_EQ(a[i].selectionAfter, b[i].selectionAfter) << "undo step " << i;
    }
    EXPECT_EQ(fast.tab->undoHistory().redoCount(), slow.tab->undoHistory().redoCount());
    ASSERT_EQ(fast.recorder->inputs.size(), slow.recorder->inputs.size());
    for (qsizetype i = 0; i < fast.recorder->inputs.size(); ++i) {
        EXPECT_EQ(fast.recorder->inputs[i].fragment, slow.recorder->inputs[i].fragment) << "input " << i;
        EXPECT_EQ(fast.recorder->inputs[i].petEligible, slow.recorder->inputs[i].petEligible) << "input " << i;
    }
    EXPECT_EQ(fast.tab->inputFormatter().completion().pairs(), slow.tab->inputFormatter().completion().pairs());
    QString why;
    EXPECT_TRUE(fast.field->checkConsistency(&why)) << why.toStdString();
}

} // namespace

TEST(TypedEditPane, KeysInPlaceDoWhatTheValuePathDoes)
{
    // Declared before the panes, so it is destroyed after them.
    auto vt = testenv::VirtualTime::install();
    EditorTextField::setConsistencyChecks(true);
    // The counters are static and shared by the whole process, so the tests compare against a
    // starting value and not against zero.
    const int failuresBefore = EditorTextField::consistencyFailures();
    QString chapter;
    for (int i = 0; chapter.size() < 6000; ++i)
        chapter += u"\u3000\u3000"_qs + QString(58, QChar(0x4E00 + i % 200)) + u"😀。\n"_qs;
    chapter += u"\u3000\u3000末段"_qs;
    Pane fast(QStringLiteral("pane_1"), true);
    Pane slow(QStringLiteral("pane_2"), false);
    for (Pane *pane : {&fast, &slow}) pane->body().setText(chapter);
    const QString original = fast.body().text();
    // Built from the raw units to get a buffer of its own. A plain QString copy would share the
    // buffer with original and change along with it, hiding the very thing checked later.
    const QString originalCopy(original.constData(), original.size());
    const qint64 inPlaceBefore = RichTextEditingController::inPlaceEdits();

    // A paragraph's start and the middle of a line, away from the end.
    const int paragraphStart = int(chapter.indexOf(QLatin1Char('\n'), 3000)) + 1;
    // Each repeated paragraph has 64 units: 2 of indent, 58 characters, 2 for the emoji, the full
    // stop and the line feed. In the chapter as built, 1234 is therefore unit 18 of the paragraph
    // starting at 1216.
    const int middle = 1234;
    struct Step {
        const char *name;
        std::function<void(Pane &)> run;
    };
    // The steps run in order on the same two panes, so each starts from the text and caret the one
    // before left. Offset 62 lies right behind the emoji at 60 and 61 of the first paragraph,
    // which the earlier steps leave untouched.
    const QList<Step> steps = {
        {"type at the end", [](Pane &p) { p.key(Qt::Key_unknown, u"字"_qs); p.key(Qt::Key_unknown, u"句"_qs); }},
        {"backspace", [](Pane &p) { p.key(Qt::Key_Backspace); }},
        {"type in the middle", [&](Pane &p) { p.field->setSelection(middle, middle); p.key(Qt::Key_unknown, u"中"_qs); }},
        {"replace a selection", [&](Pane &p) { p.field->setSelection(100, 110); p.key(Qt::Key_unknown, u"替"_qs); }},
        {"type a repeated unit", [&](Pane &p) { p.field->setSelection(middle, middle); p.key(Qt::Key_unknown, QString(QChar(0x4E00 + 1))); }},
        {"delete forward", [&](Pane &p) { p.field->setSelection(middle, middle); p.key(Qt::Key_Delete); }},
        {"type at a paragraph's start", [&](Pane &p) { p.field->setSelection(paragraphStart, paragraphStart); p.key(Qt::Key_unknown, u"头"_qs); }},
        {"a surrogate pair", [](Pane &p) { p.field->setSelection(2000, 2000); p.key(Qt::Key_unknown, u"🎉"_qs); }},
        {"backspace over it", [](Pane &p) { p.key(Qt::Key_Backspace); }},
        {"backspace over a pair in the text", [](Pane &p) { p.field->setSelection(62, 62); p.key(Qt::Key_Backspace); }},
        {"paired marks", [](Pane &p) { p.field->setSelection(3000, 3000); p.key(Qt::Key_unknown, u"《"_qs); p.key(Qt::Key_unknown, u"书"_qs); p.key(Qt::Key_unknown, u"》"_qs); }},
        {"an input-method commit", [](Pane &p) { p.inputMethod(u"ni"_qs, QString()); p.inputMethod(QString(), u"你们"_qs); }},
        {"a commit without composition", [](Pane &p) { p.inputMethod(QString(), u"好"_qs); }},
        {"a composition over a selection, its caret moved",
         [](Pane &p) {
             p.field->setSelection(500, 505);
             p.inputMethod(u"yi"_qs, QString());
             // The same letters again with only the caret moved, an event that changes nothing in
             // the preedit text.
             p.inputMethod(u"yi"_qs, QString(), 1);
             p.inputMethod(u"yin"_qs, QString());
             p.inputMethod(QString(), u"因"_qs);
         }},
        {"a cancelled composition", [](Pane &p) { p.inputMethod(u"zh"_qs, QString()); p.inputMethod(u"zhong"_qs, QString()); p.inputMethod(QString(), QString()); }},
        {"a composition committing a paired mark", [](Pane &p) { p.inputMethod(u"<"_qs, QString()); p.inputMethod(QString(), u"《"_qs); }},
        {"a commit replacing text before the caret", [](Pane &p) { p.inputMethod(u"shi"_qs, QString()); p.inputMethod(QString(), u"事"_qs, -1, -1, 1); }},
        {"a line break", [](Pane &p) { p.key(Qt::Key_Return); }},
        {"type at the end again", [](Pane &p) { p.field->setSelection(int(p.body().text().size()), int(p.body().text().size())); p.key(Qt::Key_unknown, u"尾"_qs); }},
    };
    QString heldMidway, heldMidwayCopy;
    for (const Step &step : steps) {
        for (Pane *pane : {&fast, &slow}) step.run(*pane);
        expectSame(fast, slow, step.name);
        // Taken once, after the first step, with null standing for not yet taken. Holding it
        // through the remaining steps is the point: an in-place write that ignored the other
        // holder would show up in it.
        if (heldMidway.isNull()) {
            heldMidway = fast.body().text();
            heldMidwayCopy = QString(heldMidway.constData(), heldMidway.size());
        }
    }
    // Only a lower bound, because a string still held elsewhere is copied on write; the test of
    // plain keys below counts exactly.
    EXPECT_GT(RichTextEditingController::inPlaceEdits(), inPlaceBefore) << "keys changed the text in place";
    // Copies taken before further keys never change under their holders.
    EXPECT_EQ(original, originalCopy);
    EXPECT_EQ(heldMidway, heldMidwayCopy);

    // Undo walks back to the loaded chapter exactly, redo forward again, in both panes.
    int undone = 0;
    // The in-place pane decides when to stop for both, and the comparison after each step catches
    // a history of a different length in the other.
    while (fast.tab->isCanUndo()) {
        fast.tab->undo();
        slow.tab->undo();
        expectSame(fast, slow, "undo " + std::to_string(++undone));
    }
    EXPECT_EQ(fast.body().text(), originalCopy);
    while (fast.tab->isCanCancelUndo()) {
        fast.tab->redo();
        slow.tab->redo();
        expectSame(fast, slow, "redo");
    }
    EXPECT_EQ(EditorTextField::consistencyFailures(), failuresBefore);
    vt->runPending();
}

TEST(TypedEditPane, PlainKeysShareTheTextWithNobody)
{
    // Once the first key has let go of the loaded text, every plain key at the end of a
    // long chapter changes the body in place: no layout, undo, formatter or replay state
    // keeps a second reference to it.
    auto vt = testenv::VirtualTime::install();
    Pane pane(QStringLiteral("pane_1"), true);
    pane.body().setText(QString(8000, QChar(0x4E00)));
    pane.key(Qt::Key_unknown, u"一"_qs);
    // Read after the first key, whose edit may still have to copy the loaded text.
    const qint64 inPlace = RichTextEditingController::inPlaceEdits();
    const qint64 copied = RichTextEditingController::copiedEdits();
    for (QChar c : u"天地玄黄宇宙洪荒"_qs) pane.key(Qt::Key_unknown, QString(c));
    pane.key(Qt::Key_Backspace);
    // Input-method commits too, their letters never building a copy of the chapter.
    for (const QString &word : {u"日"_qs, u"月盈"_qs}) {
        pane.inputMethod(u"r"_qs, QString());
        pane.inputMethod(u"ri"_qs, QString());
        pane.inputMethod(QString(), word);
    }
    EXPECT_EQ(RichTextEditingController::copiedEdits() - copied, 0);
    // Eight characters, one backspace and two commits make 11; the four preedit events count for
    // nothing.
    EXPECT_EQ(RichTextEditingController::inPlaceEdits() - inPlace, 11);
    EXPECT_EQ(pane.body().text(), QString(8000, QChar(0x4E00)) + u"一天地玄黄宇宙洪日月盈"_qs);
    ASSERT_EQ(pane.tab->undoHistory().undoSteps().back().inserted, u"月盈"_qs) << "one step per commit";
    EXPECT_EQ(pane.mirror, pane.body().text());
    vt->runPending();
}

TEST(TypedEditPane, RetypingTheReplacedTextChangesNothing)
{
    // A key or commit that puts back the very units it replaces leaves the text as it was:
    // nothing is written, no step recorded, as on the value path.
    auto vt = testenv::VirtualTime::install();
    QString chapter;
    for (int i = 0; chapter.size() < 6000; ++i) chapter += u"\u3000\u3000第"_qs + QString::number(i) + u"段，雨。\n"_qs;
    // The paragraph numbers vary in width, so the position is searched for and not calculated.
    const int at = int(chapter.indexOf(u"雨"_qs, 3000));
    struct Case {
        const char *name;
        std::function<void(Pane &)> run;
    };
    const QList<Case> cases = {
        {"a key over the same unit selected",
         [at](Pane &p) { p.field->setSelection(at, at + 1); p.key(Qt::Key_unknown, u"雨"_qs); }},
        {"a commit replacing the unit before the caret by itself",
         [at](Pane &p) {
             // With the caret behind the unit, the commit's range of -1 and length 1 covers
             // exactly [at, at + 1), the same character it writes.
             p.field->setSelection(at + 1, at + 1);
             p.inputMethod(u"yu"_qs, QString());
             p.inputMethod(QString(), u"雨"_qs, -1, -1, 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh panes for each case keep the undo steps of one out of the comparison of the next.
        Pane fast(QStringLiteral("pane_1"), true);
        Pane slow(QStringLiteral("pane_2"), false);
        for (Pane *pane : {&fast, &slow}) {
            pane->body().setText(chapter);
            pane->field->setSelection(int(chapter.size()), int(chapter.size()));
            // A real edit comes first, so the histories hold a step before the retyping. It goes
            // at the end of the text, which leaves the offset in at valid.
            pane->key(Qt::Key_unknown, u"晴"_qs);
            c.run(*pane);
        }
        ASSERT_EQ(fast.body().text(), chapter + u"晴"_qs);
        expectSame(fast, slow, c.name);
    }
    vt->runPending();
}

TEST(TypedEditPane, ACaretMovedByThePaneDuringACompositionKeepsTheChapter)
{
    // The pane may move the caret while the input method composes (a restored position, a
    // jump): the commit then writes only its own units at the caret and a cancel writes
    // nothing; neither takes the whole chapter as typed, formats it again or leaves an
    // undo step that empties it.
    auto vt = testenv::VirtualTime::install();
    QString chapter;
    for (int i = 0; chapter.size() < 6000; ++i) chapter += u"\u3000\u3000第"_qs + QString::number(i) + u"段，雨。\n\n\n"_qs;
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "cancel");
        for (const bool inPlace : {true, false}) {
            SCOPED_TRACE(inPlace ? "in place" : "value path");
            Pane pane(QStringLiteral("pane_1"), inPlace);
            pane.body().setText(chapter);
            pane.field->setSelection(100, 100);
            pane.inputMethod(u"ni"_qs, QString());
            // The value is read while the composition is open and goes back with only its caret
            // changed, from 100 to 200. A commit that still used the old place would land at 100
            // and fail the text check.
            TextEditingValue moved = pane.body().value();
            moved.selectionBase = moved.selectionExtent = 200;
            pane.body().setValue(moved);
            pane.inputMethod(QString(), commit ? u"你"_qs : QString());
            // The copy is needed because insert changes the string it is called on, and chapter is
            // compared again after the undo.
            const QString expected = commit ? QString(chapter).insert(200, u"你"_qs) : chapter;
            EXPECT_EQ(pane.body().text(), expected);
            EXPECT_EQ(pane.tab->bodyWordCount(), StringUtil::getTextContentCount(expected));
            EXPECT_EQ(pane.mirror, pane.body().text());
            // Loading the text with setText counts for no step, so a commit leaves exactly one and
            // a cancel none.
            EXPECT_EQ(pane.tab->undoHistory().undoSteps().size(), commit ? 1u : 0u);
            for (const auto &step : pane.tab->undoHistory().undoSteps()) EXPECT_EQ(step.inserted, u"你"_qs);
            while (pane.tab->isCanUndo()) pane.tab->undo();
            // After a commit this shows that its single step undoes cleanly; after a cancel there
            // is nothing to undo and the text must already be the chapter.
            EXPECT_EQ(pane.body().text(), chapter);
        }
    }
    vt->runPending();
}
