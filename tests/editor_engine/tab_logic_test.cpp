// The pane controller: its input path, undo, word count, highlight wiring against a real
// guest database, the paste origin and the grid-line strokes.

#include "editor_test_support.h"

#include "await.h"
#include "core/async.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/highlights/grid_line_painter.h"
#include "virtual_time.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// Drives an editor pane whose collaborators are recording fakes, then compares what the fakes kept
// with the text, undo, word count and layers the pane reports. The fixture fills one services
// object with the fakes, builds the pane from it and opens a chapter of book b1. The highlighter
// fakes are made by factories, so the fixture's pointers to them stay null until a factory has
// run. Real rows reach them through the loaders the pane supplies, and the tests await that work.
// The tests after the pane ones need no fixture: they check how pastes are counted and where
// grid-line strokes fall.
class CountingInput : public EditorInputRecorder {
public:
    void recordInput(const QString &fragment, bool petEligible) override { inputs.append({fragment, petEligible}); }
    void recordDocumentActivity() override { ++activity; }
    QList<QPair<QString, bool>> inputs;
    int activity = 0;
};

// Stands in for the character highlighter: loads through the pane's loader and lays
// every character name it finds with the pane's style.
class NameHighlighter : public EditorCharacterHighlighter {
public:
    explicit NameHighlighter(Params params) : m_params(std::move(params)) {}
    QCoro::Task<> refresh(bool reload) override
    {
        // Counted before the scope check, so a refresh that finds no scope still shows in the
        // total.
        ++refreshes;
        lastReload = reload;
        const auto scope = m_params.scope();
        if (!scope) {
            // Losing the scope empties the layer, while `loaded` keeps the rows of the last
            // refresh that had one.
            m_params.controller->changeCharacterAnnotations({}, false);
            co_return;
        }
        auto load = m_params.loader(scope->bookId);
        const QList<BookCharacterEntity> characters = co_await std::move(load);
        loaded = characters;
        QList<RichTextAnnotation> annotations;
        // Read after the await, so the offsets belong to the text as it is once the rows have
        // arrived, not as it was when the refresh began.
        const QString text = m_params.controller->text();
        for (const BookCharacterEntity &c : characters) {
            // Each search resumes behind the previous hit, so the ranges of one name never
            // overlap: 李四 found at 0 is looked for again from 2.
            for (qsizetype at = text.indexOf(c.name); at >= 0; at = text.indexOf(c.name, at + c.name.size())) {
                RichTextAnnotation a;
                a.type = AnnotationType::character;
                // The end is exclusive: a two-character name found at 10 gives {10, 12}.
                a.range = {int(at), int(at + c.name.size())};
                a.style = m_params.style(c, m_params.mode());
                a.dataId = c.id;
                annotations.append(a);
            }
        }
        m_params.controller->changeCharacterAnnotations(annotations, true);
    }
    void reset() override {}
    void dispose() override { disposed = true; }
    void replaceIdentities(const EditorIdMap &books, const EditorIdMap &chapters, const EditorIdMap &characters,
                           const EditorIdMap &) override
    {
        // Overwrites the previous call's maps. The order is fixed: index 0 holds the books, 1 the
        // chapters and 2 the characters, and the identity test reads index 2. The fourth map is
        // ignored.
        replaced = {books, chapters, characters};
    }

    Params m_params;
    int refreshes = 0;
    bool lastReload = false;
    bool disposed = false;
    QList<BookCharacterEntity> loaded;
    QList<EditorIdMap> replaced;
};

// Runs the pane's loader and keeps the rows, but lays no annotations, so tests that use it check
// which rows the loader lets through and not how they are drawn.
class ForeshadowLoader : public EditorForeshadowHighlighter {
public:
    explicit ForeshadowLoader(Params params) : m_params(std::move(params)) {}
    QCoro::Task<> refresh(bool) override
    {
        const auto scope = m_params.scope();
        // Returning early leaves `loaded` as it was, so an empty list does not tell a missing
        // scope from a book without matching rows.
        if (!scope) co_return;
        auto load = m_params.loader(scope->bookId);
        loaded = co_await std::move(load);
    }
    void reset() override {}
    void dispose() override {}
    void replaceIdentities(const EditorIdMap &, const EditorIdMap &, const EditorIdMap &foreshadows) override
    {
        replaced = foreshadows;
    }
    Params m_params;
    QList<BookForeshadowEntity> loaded;
    EditorIdMap replaced;
};

// Keeps only the addresses of the controllers, in call order and without owning them. Tests
// compare the addresses to learn which fields were checked and in what sequence.
class RecordingSensitive : public EditorSensitiveDetector {
public:
    void detectSensitive(RichTextEditingController &controller) override { detected.append(&controller); }
    QList<RichTextEditingController *> detected;
};

// Appends one map per call, so the list's size is also the number of calls.
class RecordingReplay : public EditorReplayIdentityTarget {
public:
    void replaceIdentities(const EditorIdMap &chapters) override { replaced.append(chapters); }
    QList<EditorIdMap> replaced;
};

class TabLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        input = std::make_shared<CountingInput>();
        sensitive = std::make_shared<RecordingSensitive>();
        replay = std::make_shared<RecordingReplay>();
        EditorPaneServices services;
        services.inputRecorder = input;
        // Captures the fixture, which outlives the pane's use of the factory. The fake is shared
        // between pane and fixture, so a test can still read `disposed` after the pane has closed.
        services.characterHighlighterFactory = [this](EditorCharacterHighlighter::Params params) {
            auto h = std::make_shared<NameHighlighter>(std::move(params));
            names = h;
            return h;
        };
        services.foreshadowHighlighterFactory = [this](EditorForeshadowHighlighter::Params params) {
            auto h = std::make_shared<ForeshadowLoader>(std::move(params));
            foreshadows = h;
            return h;
        };
        // Notes the id the pane asks for, which lets a test check that the lookup uses the pane's
        // own id.
        services.sensitiveDetectorLookup = [this](const QString &paneId) {
            lookedUp = paneId;
            return sensitive;
        };
        services.replayRecorder = replay;
        services.refreshTopBar = [this] { ++topBarRefreshes; };
        // Built only once every service is filled in.
        tab = std::make_shared<EditorBodyTabLogic>(QStringLiteral("pane_3"), services);
        // Undo and highlight scope both depend on an open chapter, so each test starts with one.
        tab->setSearchChapter(chapter(QStringLiteral("c1"), 0));
    }
    void TearDown() override
    {
        // Closing comes before the drain, so whatever work the close leaves pending still runs
        // while the fixture's fakes exist. A test that closes the pane itself makes this a second
        // close, which must therefore be harmless.
        tab->onClose();
        vt->runPending();
    }

    // The book is always b1, so chapters from here match the characters that keep the default
    // book. Type 0 is used for an ordinary chapter and 3 for an outline.
    static ChapterEntity chapter(const QString &id, qint64 type)
    {
        ChapterEntity c;
        c.id = id;
        c.bookId = QStringLiteral("b1");
        c.title = QStringLiteral("章");
        c.type = type;
        return c;
    }
    static BookCharacterEntity character(const QString &id, const QString &name, const QString &color)
    {
        BookCharacterEntity c;
        c.id = id;
        c.bookId = QStringLiteral("b1");
        c.name = name;
        c.highlightColor = color;
        return c;
    }
    // Types a key through the pane's input path as the field does.
    void typeKey(const QString &key)
    {
        const TextEditingValue old = tab->bodyController().value();
        // Two steps, in this order: the pane formats and records the edit from the old value to
        // the raw new one, then the controller takes the formatted result. Calling setValue alone
        // changes the text without recording an input.
        tab->bodyController().setValue(tab->formatContentInput(old, applyKey(old, key)));
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<CountingInput> input;
    std::shared_ptr<RecordingSensitive> sensitive;
    std::shared_ptr<RecordingReplay> replay;
    std::shared_ptr<NameHighlighter> names;
    std::shared_ptr<ForeshadowLoader> foreshadows;
    std::shared_ptr<EditorBodyTabLogic> tab;
    QString lookedUp;
    int topBarRefreshes = 0;
};

TEST_F(TabLogicTest, InputPathCountsFormatsAndRecordsOneStep)
{
    EditorTextSettings s;
    s.isCompletePunctuation = true;
    s.emptyRowCountIndex = 1; // 0 empty rows
    tab->setSettings(s);
    // Set directly on the controller, so it adds nothing to the two inputs and two undo steps
    // expected below.
    tab->bodyController().setValue(val(u"ABC|DEF"_qs));
    typeKey(u"\n"_qs);
    // The break brings its indent of two ideographic spaces, and the caret lands behind it, before
    // DEF.
    EXPECT_EQ(marked(tab->bodyController().value()), u"ABC\n\u3000\u3000|DEF"_qs);
    typeKey(u"《"_qs);
    EXPECT_EQ(marked(tab->bodyController().value()), u"ABC\n\u3000\u3000《|》DEF"_qs);
    ASSERT_EQ(input->inputs.size(), 2);
    // The recorded fragment is the key as typed: neither the added indent nor the added closing
    // mark is counted as input.
    EXPECT_EQ(input->inputs[0], qMakePair(u"\n"_qs, true));
    EXPECT_EQ(input->inputs[1], qMakePair(u"《"_qs, true));
    EXPECT_EQ(tab->undoHistory().undoCount(), 2);
    // This is the total since the fixture was built, so the setup calls are included in it.
    EXPECT_EQ(topBarRefreshes, 2);

    // A selection move records nothing.
    const TextEditingValue old = tab->bodyController().value();
    TextEditingValue moved = old;
    moved.selectionBase = moved.selectionExtent = 0;
    // The result is dropped and the controller keeps its caret, since only the recording is under
    // test.
    tab->formatContentInput(old, moved);
    EXPECT_EQ(input->inputs.size(), 2);
    EXPECT_EQ(tab->undoHistory().undoCount(), 2);
}

TEST_F(TabLogicTest, UndoNeedsAChapterAndRecordsActivity)
{
    tab->bodyController().setValue(val(u"|"_qs));
    typeKey(u"甲"_qs);
    EXPECT_TRUE(tab->isCanUndo());
    // Taking the chapter away blocks undo but does not discard the history: undo leaves 甲 in place
    // here, and the same step works once the chapter is back.
    tab->setSearchChapter(std::nullopt);
    EXPECT_FALSE(tab->isCanUndo());
    tab->undo();
    EXPECT_EQ(tab->bodyController().text(), u"甲"_qs);
    tab->setSearchChapter(chapter(QStringLiteral("c1"), 0));
    tab->undo();
    EXPECT_EQ(tab->bodyController().text(), QString());
    EXPECT_TRUE(tab->isCanCancelUndo());
    tab->redo();
    EXPECT_EQ(tab->bodyController().text(), u"甲"_qs);
    // One undo and one redo. The undo refused without a chapter is not activity.
    EXPECT_EQ(input->activity, 2);
    // A programmatic change is one undo step.
    tab->setContentWithUndo(val(u"全新的文字|"_qs));
    tab->undo();
    EXPECT_EQ(tab->bodyController().text(), u"甲"_qs);
}

TEST_F(TabLogicTest, WordCountFollowsEveryChange)
{
    tab->bodyController().setValue(val(u"\u3000\u3000甲乙 丙\n|"_qs));
    // Characters are counted, not words, and white space is left out: two ideographic spaces, 甲乙,
    // a blank, 丙 and a line break give 3.
    EXPECT_EQ(tab->bodyWordCount(), 3);
    typeKey(u"丁"_qs);
    EXPECT_EQ(tab->bodyWordCount(), 4);
    typeKey(u"\b"_qs);
    // The first backspace takes 丁 and brings the count from 4 to 3. This one removes only white
    // space, so the count stays at 3.
    typeKey(u"\b"_qs);
    EXPECT_EQ(tab->bodyWordCount(), 3);
    tab->undo();
    tab->undo();
    // Two undos take back both backspaces, so 丁 counts again.
    EXPECT_EQ(tab->bodyWordCount(), 4);
    // setText bypasses the typing path, yet the count must follow: a, b and c make 3, the two
    // kinds of space none.
    tab->bodyController().setText(u"a b\u3000c"_qs);
    EXPECT_EQ(tab->bodyWordCount(), 3);
}

TEST_F(TabLogicTest, CharacterColoursAndStyles)
{
    struct Case {
        QString text;
        // Packed as alpha, red, green, blue from the highest byte down: #5B8FF9 gains a full alpha
        // and becomes 0xFF5B8FF9, while the eight digits of #805B8FF9 keep their alpha of 0x80.
        QRgb rgba;
    } colours[] = {
        {u"#5B8FF9"_qs, 0xFF5B8FF9},
        {u"#805B8FF9"_qs, 0x805B8FF9},
        // Up to six digits carry no alpha: a short colour is opaque, never invisible.
        {u"#abc"_qs, 0xFF000ABC},
        {u"0xFF336699"_qs, 0xFF336699},
        {QString(), EditorBodyTabLogic::kUnreadableCharacterColor},
        {u"红色"_qs, EditorBodyTabLogic::kUnreadableCharacterColor},
        {u"#GG0000"_qs, EditorBodyTabLogic::kUnreadableCharacterColor},
    };
    for (const Case &c : colours)
        EXPECT_EQ(EditorBodyTabLogic::parseCharacterColor(c.text).rgba(), c.rgba) << c.text.toStdString();

    const BookCharacterEntity hero = character(QStringLiteral("h"), QStringLiteral("李四"), QStringLiteral("#5B8FF9"));
    // The second argument picks the look: 1 colours the text, 2 tints the background, 3
    // underlines.
    const EditorTextStyle text = tab->characterStyle(hero, 1);
    EXPECT_EQ(text.color->rgba(), 0xFF5B8FF9);
    EXPECT_EQ(text.fontWeight, 600);
    const EditorTextStyle background = tab->characterStyle(hero, 2);
    // The tolerance leaves room for alpha being rounded to a byte, as 0.78 becomes 199/255, about
    // 0.7804.
    EXPECT_NEAR(background.backgroundColor->alphaF(), 0.2, 0.01);
    // The tint must leave the text colour unset, so that the text keeps the colour it has.
    EXPECT_FALSE(background.color);
    const EditorTextStyle underline = tab->characterStyle(hero, 3);
    EXPECT_TRUE(underline.hasUnderline());
    EXPECT_EQ(underline.decorationThickness, 2.0);
    const EditorTextStyle foreshadow = tab->foreshadowStyle();
    EXPECT_NEAR(foreshadow.backgroundColor->alphaF(), 0.1, 0.01);
    EXPECT_NEAR(foreshadow.decorationColor->alphaF(), 0.78, 0.01);
    EXPECT_EQ(foreshadow.decorationStyle, EditorTextStyle::DecorationStyle::dotted);
}

TEST_F(TabLogicTest, CharacterHighlightsLoadLiveCharactersOfTheBook)
{
    auto hero = character(QStringLiteral("h"), QStringLiteral("李四"), QStringLiteral("#5B8FF9"));
    auto gone = character(QStringLiteral("g"), QStringLiteral("王五"), QStringLiteral("#000000"));
    auto other = character(QStringLiteral("o"), QStringLiteral("张三"), QStringLiteral("#000000"));
    other.bookId = QStringLiteral("b2");
    testenv::await(TBBookCharacter(WriterSession::capture()).createCharacter(hero));
    testenv::await(TBBookCharacter(WriterSession::capture()).createCharacter(gone));
    testenv::await(TBBookCharacter(WriterSession::capture()).createCharacter(other));
    // Deleted only after it was created, so the loader has to tell a deleted character from one
    // that never existed.
    testenv::await(TBBookCharacter(WriterSession::capture()).softDeleteCharacter(QStringLiteral("g")));

    // All three names stand in the text, so a wrongly loaded character would show up as an extra
    // annotation.
    tab->bodyController().setText(u"李四遇见王五和张三，李四笑了。"_qs);
    testenv::await(tab->refreshCharacterHighlights());
    ASSERT_TRUE(names);
    // Of three created characters one is left: 王五 is deleted and 张三 belongs to book b2.
    ASSERT_EQ(names->loaded.size(), 1);
    EXPECT_EQ(names->loaded.first().id, QStringLiteral("h"));
    const auto layer = tab->bodyController().layerAnnotations(RichTextEditingController::Character);
    ASSERT_EQ(layer.size(), 2);
    EXPECT_EQ(layer[0].range, (TextRange{0, 2}));
    EXPECT_EQ(layer[1].range, (TextRange{10, 12}));
    EXPECT_EQ(layer[0].style->color->rgba(), 0xFF5B8FF9);
    EXPECT_TRUE(names->lastReload);

    // Outlines, other accounts' panes and closed panes have no scope.
    tab->setSearchChapter(chapter(QStringLiteral("o1"), 3));
    EXPECT_FALSE(tab->highlightScope());
    tab->setSearchChapter(chapter(QStringLiteral("c1"), 0));
    auto session = std::make_shared<SimpleAccountSessionSource>();
    AccountSessionSource::install(session);
    // The chapter and the pane are unchanged here, so the account alone takes the scope away.
    session->login(7, QStringLiteral("token"));
    EXPECT_FALSE(tab->highlightScope()) << "the pane belongs to the guest's database";
    // With the account source removed the guest is current again, and the same pane regains its
    // scope without being reopened.
    AccountSessionSource::install(nullptr);
    EXPECT_TRUE(tab->highlightScope());
}

TEST_F(TabLogicTest, ForeshadowHighlightsOnlyWaitingForTheirPayoff)
{
    // The three rows differ only in id and status, so status alone can decide which one is loaded.
    for (qint64 status : {0, 1, 2}) {
        BookForeshadowEntity f;
        f.id = QStringLiteral("f%1").arg(status);
        f.bookId = QStringLiteral("b1");
        f.title = QStringLiteral("伏笔");
        f.status = status;
        f.plantChapterId = QStringLiteral("c1");
        f.plantText = QStringLiteral("玉佩");
        testenv::await(TBBookForeshadow(WriterSession::capture()).createForeshadow(f));
    }
    testenv::await(tab->refreshForeshadowHighlights());
    ASSERT_TRUE(foreshadows);
    ASSERT_EQ(foreshadows->loaded.size(), 1);
    EXPECT_EQ(foreshadows->loaded.first().status, 1);
}

TEST_F(TabLogicTest, SensitiveSearchAndIdentityRepair)
{
    tab->detectAllSensitive();
    EXPECT_EQ(lookedUp, QStringLiteral("pane_3"));
    ASSERT_EQ(sensitive->detected.size(), 2);
    // Title first, then body: the order is part of what is checked.
    EXPECT_EQ(sensitive->detected[0], &tab->titleController());
    EXPECT_EQ(sensitive->detected[1], &tab->bodyController());

    tab->bodyController().setText(u"甲乙甲"_qs);
    // The word occurs at 0 and 2. Index 1 below therefore means the second hit, and both hits stay
    // in the layer.
    const auto hits = RichTextAnnotation::matchWordList(tab->bodyController().text(), std::nullopt, {u"甲"_qs});
    tab->onSearchStatusChanged(true, hits, 1);
    EXPECT_EQ(tab->bodyController().searchAnnotationIndex(), 1);
    EXPECT_EQ(tab->bodyController().layerAnnotations(RichTextEditingController::Search).size(), 2);

    testenv::await(tab->refreshCharacterHighlights());
    testenv::await(tab->refreshForeshadowHighlights());
    // Taken after both refreshes, so that the comparison below sees only what the repair itself
    // triggers.
    const int refreshes = names->refreshes;
    EditorIdentityReplacements result;
    // Each kind maps old ids to new ones. No book kind is given, yet the highlighter still
    // receives three maps.
    result.byKind[QStringLiteral("chapter")] = {{QStringLiteral("c1"), QStringLiteral("c9")}};
    result.byKind[QStringLiteral("character")] = {{QStringLiteral("h"), QStringLiteral("h9")}};
    result.byKind[QStringLiteral("foreshadow")] = {{QStringLiteral("f1"), QStringLiteral("f9")}};
    tab->replaceReferenceIdentities(result);
    // The repair returns no task to await, so pending work is run before the records are read.
    vt->runPending();
    ASSERT_EQ(replay->replaced.size(), 1);
    EXPECT_EQ(replay->replaced.first().value(QStringLiteral("c1")), QStringLiteral("c9"));
    ASSERT_EQ(names->replaced.size(), 3);
    EXPECT_EQ(names->replaced[2].value(QStringLiteral("h")), QStringLiteral("h9"));
    EXPECT_EQ(foreshadows->replaced.value(QStringLiteral("f1")), QStringLiteral("f9"));
    // Exactly one refresh for the whole repair, although three kinds of id changed.
    EXPECT_EQ(names->refreshes, refreshes + 1);
    EXPECT_FALSE(names->lastReload) << "layers are re-applied without reloading";

    tab->onClose();
    EXPECT_TRUE(names->disposed);
    tab->detectAllSensitive();
    EXPECT_EQ(sensitive->detected.size(), 2) << "a closed pane detects nothing";
}

TEST_F(TabLogicTest, PaneWithoutNeighboursStillEdits)
{
    // Built without any services, so each call below must cope with a collaborator that is not
    // there.
    auto bare = std::make_shared<EditorBodyTabLogic>(QStringLiteral("pane_9"));
    bare->setSearchChapter(chapter(QStringLiteral("c1"), 0));
    const TextEditingValue old = val(u"|"_qs);
    bare->bodyController().setValue(bare->formatContentInput(old, applyKey(old, u"字"_qs)));
    EXPECT_TRUE(bare->isCanUndo());
    testenv::await(bare->refreshCharacterHighlights());
    EXPECT_FALSE(bare->hasCharacterHighlighter()) << "no highlighter plugged in: no highlights, no error";
    bare->detectAllSensitive();
    // TearDown closes only the fixture's own pane, so this one is closed here.
    bare->onClose();
}

// ---- the paste origin ---------------------------------------------------------------------

TEST(EditorWritingOriginTest, DepthFollowsOperationsAndErrorsAreReported)
{
    auto vt = testenv::VirtualTime::install();
    EditorWritingOrigin origin;
    QStringList reported;
    // The hook holds a reference to the local list, so it has to be removed before this test
    // returns.
    core::setUncaughtErrorHook([&](std::exception_ptr, const QString &where) { reported.append(where); });

    // Two pastes under way at once.
    core::Completer<void> first, second;
    // The body waits on a copy of the completer, and completing the original still resumes it.
    auto a = origin.paste([first]() -> QCoro::Task<> { co_await first; }, EditorPasteCause::keyboard);
    auto b = origin.paste([second]() -> QCoro::Task<> { co_await second; }, EditorPasteCause::keyboard);
    // Neither task has been awaited yet, so the depth rises when the paste is called, not when it
    // is awaited.
    EXPECT_EQ(origin.externalDepth(), 2);
    first.complete();
    testenv::await(std::move(a));
    // The depth is a count and not a flag: the end of one paste must not hide the other that is
    // still running.
    EXPECT_EQ(origin.externalDepth(), 1);
    // A paste that fails leaves the depth where it was and reports, without passing on.
    second.fail(std::make_exception_ptr(std::runtime_error("clipboard gone")));
    EXPECT_NO_THROW(testenv::await(std::move(b)));
    EXPECT_EQ(origin.externalDepth(), 0);
    // One entry only, from the failed paste. The one that succeeded reports nothing.
    EXPECT_EQ(reported, QStringList{u"while pasting editor text"_qs});

    // `external` passes its error on.
    auto failing = origin.external([]() -> QCoro::Task<> {
        throw std::runtime_error("no");
        // Never reached, but the keyword makes the lambda a coroutine, so the error travels in the
        // task and surfaces at the await instead of at the call.
        co_return;
    });
    EXPECT_THROW(testenv::await(std::move(failing)), std::runtime_error);
    // The depth is given back on the throwing path as well.
    EXPECT_EQ(origin.externalDepth(), 0);
    core::setUncaughtErrorHook(nullptr);
}

TEST(EditorWritingOriginTest, PasteActionPicksItsWay)
{
    class Target : public EditorPasteTarget {
    public:
        bool allowsInteractiveSelection() const override { return allowed; }
        QCoro::Task<> pasteClipboard(EditorPasteCause cause) override
        {
            causes.append(cause);
            // Sampled while the paste runs, because the depth has dropped again by the time the
            // caller could look.
            depthDuringPaste = origin->externalDepth();
            co_return;
        }
        bool allowed = true;
        const EditorWritingOrigin *origin = nullptr;
        QList<EditorPasteCause> causes;
        // Stays at -1 if no paste ever arrives, which sets that case apart from a paste seen at
        // depth 0.
        int depthDuringPaste = -1;
    } target;
    EditorWritingOrigin origin;
    target.origin = &origin;
    int fallbacks = 0;
    EditorWritingPasteAction::DefaultAction fallback{[&] { ++fallbacks; }, [] { return true; }};

    EditorWritingPasteAction action(origin, [&]() -> EditorPasteTarget * { return &target; }, fallback);
    // The target's coroutine never suspends, so the paste has finished when invoke returns and can
    // be checked at once.
    action.invoke();
    EXPECT_EQ(target.causes, QList<EditorPasteCause>{EditorPasteCause::keyboard});
    EXPECT_EQ(target.depthDuringPaste, 1);
    target.allowed = false;
    action.invoke();
    EXPECT_EQ(target.causes.size(), 1) << "a field without interactive selection ignores the shortcut";
    // Refusing the paste does not release the shortcut: the action stays enabled and still
    // consumes the key.
    EXPECT_TRUE(action.isActionEnabled());
    EXPECT_TRUE(action.consumesKey());

    EditorWritingPasteAction lost(origin, [] { return nullptr; }, fallback);
    lost.invoke();
    // The total covers both actions, so the refused paste above did not go to the fallback. Only
    // the lookup that found no target did.
    EXPECT_EQ(fallbacks, 1);
    EditorWritingPasteAction bare(origin, [] { return nullptr; });
    EXPECT_FALSE(bare.isActionEnabled());
    EXPECT_FALSE(bare.consumesKey());
    // With neither target nor fallback there is nothing to run, and the call must simply return.
    bare.invoke();
}

// ---- grid lines -----------------------------------------------------------------------------

TEST(GridLinePainterTest, PatternGeometry)
{
    // Dashes of 8 and gaps of 5; the last one cut at the width.
    const auto longDashes = GridLinePainter::dashSegments(30, 10, 8, 5);
    // Dashes start every 13 units, at 0, 13 and 26. The third would reach 34 and is cut at 30.
    ASSERT_EQ(longDashes.size(), 3);
    EXPECT_EQ(longDashes[2], QLineF(26, 10, 30, 10));
    // A line narrower than one dash is one dash of the line's width.
    const auto narrow = GridLinePainter::dashSegments(3, 0, 4, 3);
    ASSERT_EQ(narrow.size(), 1);
    EXPECT_EQ(narrow[0], QLineF(0, 0, 3, 0));
    // Stroke 1: dots of radius 0.5, 4 apart; stroke 2: radius 1, 6 apart.
    const auto thin = GridLinePainter::dotCentres(10, 5, 1);
    // The centres are 0.5, 4.5 and 8.5. The next, 12.5, lies beyond the width of 10.
    ASSERT_EQ(thin.size(), 3);
    EXPECT_EQ(thin[0], QPointF(0.5, 5));
    EXPECT_EQ(thin[1], QPointF(4.5, 5));
    const auto thick = GridLinePainter::dotCentres(13, 5, 2);
    // The centres are 1 and 7. The next would be 13, the width itself, and is left out.
    ASSERT_EQ(thick.size(), 2);
    EXPECT_EQ(thick[1], QPointF(7, 5));

    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    for (GridLinePattern pattern :
         {GridLinePattern::solid, GridLinePattern::longDash, GridLinePattern::shortDash, GridLinePattern::dotted}) {
        // Cleared for each pattern, so that the strokes of the one before are not counted.
        image.fill(Qt::white);
        QPainter painter(&image);
        GridLinePainter::drawLine(painter, QPen(Qt::black, 2), pattern, 40, 10);
        // Painting has to end before the pixels are read.
        painter.end();
        int dark = 0;
        // Counts the dark pixels along the line's own row; each comparison adds 0 or 1.
        for (int x = 0; x < 40; ++x) dark += qGray(image.pixel(x, 10)) < 128;
        // Only a solid line may darken all 40 pixels. The other patterns must draw something and
        // still leave gaps.
        if (pattern == GridLinePattern::solid) EXPECT_EQ(dark, 40);
        else EXPECT_GT(dark, 0) << int(pattern);
        if (pattern != GridLinePattern::solid) EXPECT_LT(dark, 40) << int(pattern);
    }
}

} // namespace
