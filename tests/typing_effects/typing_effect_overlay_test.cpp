// The typing effect over a real editor pane on virtual time: which changes play an
// effect and where, the end-of-frame placement, compositions, unfocused changes, and
// what cuts a running effect.

#include "../editor_bars/editor_bars_fixture.h"

#include "pages/book/effects/typing_effect_overlay.h"
#include "pages/book/settings/editor_setting_widget.h"
#include "pages/book/settings/settings_row_controls.h"
#include "pages/book/settings/settings_selector_controls.h"
#include "utils/motion_preferences.h"
#include "widget/dialog/dropdown_dialog.h"

#include <QInputMethodEvent>

using namespace editorbars;

namespace {

// Runs each test with effect 1, confetti, switched on. The accessors go through the pane, so a
// test opens the editor before it uses them.
class TypingEffectOverlayTest : public EditorBarsTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the setting is written through the config it
        // provides.
        EditorBarsTest::SetUp();
        config->setTypingEffectIndex(1);
    }
    void TearDown() override
    {
        // The effect is switched off while the config is still there, before the base fixture
        // takes things down.
        config->setTypingEffectIndex(0);
        EditorBarsTest::TearDown();
    }
    TypingEffectOverlay *overlay() const { return paneView()->typingEffect(); }
    EditorTextField *field() const { return paneView()->bodyField(); }
    RichTextEditingController &body() const { return tab()->bodyController(); }
    // Commits `text` at the caret as an input method does, without letting a frame pass.
    void commit(const QString &text)
    {
        // sendEvent delivers at once, so the text has changed when this returns, while placing the
        // effect still waits for the next pump.
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(field(), &event);
    }
    // Sends preedit text without a commit string, so the composition stays open until a later
    // commit.
    void compose(const QString &preedit)
    {
        QInputMethodEvent event(preedit, {});
        QCoreApplication::sendEvent(field(), &event);
    }
    // Puts the caret at `offset` of the body with the field focused.
    void caretAt(int offset)
    {
        // Focus comes first, since changes in an unfocused field play nothing. The last pump lets
        // the caret move settle before a test starts counting effects.
        paneView()->focusBody();
        pump();
        TextEditingValue value = body().value();
        value.selectionBase = value.selectionExtent = offset;
        body().setValue(value);
        pump();
    }
    // Relative to the field's viewport, so the y value turns negative once the caret is scrolled
    // above the top.
    QPointF caretCentre() { return field()->caretRectFor(body().value().selectionExtent).center(); }
};

TEST_F(TypingEffectOverlayTest, TwoKeystrokesInOneFrameMakeOneEffectAtTheSecondCaret)
{
    openEditor();
    ASSERT_NE(overlay(), nullptr);
    EXPECT_TRUE(overlay()->isVisible());
    // The overlay lies over the text, so mouse events have to pass through it to the field.
    EXPECT_TRUE(overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Having exactly the viewport's geometry lets a caret position serve as an overlay position
    // without conversion.
    EXPECT_EQ(overlay()->geometry(), field()->viewport()->rect());
    caretAt(40);
    // The counter keeps running across effects, so tests compare it with a value taken just before
    // the edit.
    const int before = overlay()->effectsStarted();

    commit(QStringLiteral("夜"));
    commit(QStringLiteral("雨"));
    EXPECT_EQ(overlay()->effectsStarted(), before) << "placed only after the frame";
    pump();
    EXPECT_EQ(overlay()->effectsStarted(), before + 1);
    const TypingEffectFrame frame = overlay()->currentFrame();
    ASSERT_TRUE(frame.origin.has_value());
    const QPointF caret = caretCentre();
    // The origin keeps 36 pixels from each edge: a caret at x = 10 gives an origin at 36, one at
    // 100 stays at 100.
    EXPECT_NEAR(frame.origin->x(), std::clamp(caret.x(), 36.0, overlay()->width() - 36.0), 0.01);
    EXPECT_NEAR(frame.origin->y(), std::clamp(caret.y(), 36.0, overlay()->height() - 36.0), 0.01);
    EXPECT_EQ(frame.glyph, QStringLiteral("雨"));
    EXPECT_EQ(frame.effect, TypingEffectType::confetti);
    EXPECT_EQ(frame.fontColor, field()->settings().fontColor);
    // The seed fits in 31 bits.
    EXPECT_LE(frame.seed, 0x7FFFFFFFu);
    EXPECT_TRUE(overlay()->isPlaying());

    // The effect runs on the frame ticks for its duration, then draws nothing.
    advance(280);
    EXPECT_GT(overlay()->progress(), 0.3);
    EXPECT_LT(overlay()->progress(), 1.0);
    // After 280 + 400 = 680 on the virtual clock the effect is over, and progress rests at exactly
    // 1.
    advance(400);
    EXPECT_EQ(overlay()->progress(), 1.0);
    EXPECT_FALSE(overlay()->isPlaying());

    // A second keystroke starts again with another seed.
    const quint32 seed = frame.seed;
    advance(5);
    commit(QStringLiteral("声"));
    pump();
    EXPECT_EQ(overlay()->effectsStarted(), before + 2);
    EXPECT_NE(overlay()->currentFrame().seed, seed);
}

TEST_F(TypingEffectOverlayTest, WhatPlaysAndWhatDoesNot)
{
    openEditor();
    caretAt(10);
    // The cases run in order on one document, each starting from the text and caret the one before
    // left. An insertion of up to eight characters plays with its last character as glyph; a space
    // plays without a glyph.
    const struct {
        const char *name;
        std::function<void()> edit;
        bool plays;
        QString glyph;
    } cases[] = {
        {"a space", [this] { commit(QStringLiteral(" ")); }, true, QString()},
        {"a deletion", [this] { QTest::keyClick(field(), Qt::Key_Backspace); }, false, {}},
        {"a paste of eight", [this] { commit(QStringLiteral("一二三四五六七八")); }, true, QStringLiteral("八")},
        {"a paste of nine", [this] { commit(QStringLiteral("一二三四五六七八九")); }, false, {}},
        {"a caret move", [this] { QTest::keyClick(field(), Qt::Key_Left); }, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = overlay()->effectsStarted();
        c.edit();
        pump();
        EXPECT_EQ(overlay()->effectsStarted(), before + (c.plays ? 1 : 0));
        // Looked at only when an effect started, because otherwise the frame could still be that
        // of an earlier case.
        if (c.plays) EXPECT_EQ(overlay()->currentFrame().glyph, c.glyph);
    }
    // The echo of a character needs a character.
    config->setTypingEffectIndex(int(TypingEffectType::glyphEcho));
    const int before = overlay()->effectsStarted();
    // The same space played under confetti above; the echo has nothing to draw for it.
    commit(QStringLiteral(" "));
    pump();
    EXPECT_EQ(overlay()->effectsStarted(), before);
    commit(QStringLiteral("墨"));
    pump();
    EXPECT_EQ(overlay()->effectsStarted(), before + 1);
}

TEST_F(TypingEffectOverlayTest, ACaretJustOutsideIsPulledInAndOneFarOutsidePlaysNothing)
{
    openEditor();
    // Far enough into the body that the view can be scrolled past the caret.
    caretAt(2000);
    const struct {
        // How far the caret's centre lies above the viewport's top, in pixels. At 20 the effect
        // still plays, at 33 it is dropped.
        qreal outside;
        bool plays;
    } cases[] = {{20, true}, {33, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outside);
        const int before = overlay()->effectsStarted();
        commit(QStringLiteral("字"));
        // Before the frame, the view scrolls so the caret's centre sits above the top.
        field()->setScrollY(field()->scrollY() + caretCentre().y() + c.outside);
        // With the centre at 300 and 20 asked for, the view scrolls on by 320 and the centre ends
        // at -20. The check makes sure the scroll range allowed that.
        ASSERT_NEAR(caretCentre().y(), -c.outside, 0.5);
        pump();
        EXPECT_EQ(overlay()->effectsStarted(), before + (c.plays ? 1 : 0));
        // The centre at -20 is pulled down to the 36 pixel margin.
        if (c.plays) EXPECT_NEAR(overlay()->currentFrame().origin->y(), 36.0, 0.01);
    }
}

TEST_F(TypingEffectOverlayTest, UnfocusedChangesAndCompositionsPlayNothing)
{
    openEditor();
    caretAt(5);
    // A change while the field has no focus is taken as the new starting point.
    paneView()->unfocusFields();
    pump();
    const int before = overlay()->effectsStarted();
    // These 13 characters are more than the eight that may play. Were they not taken into the
    // starting point, the later 风 would be seen as part of a long insertion and play nothing.
    body().setText(body().text() + QStringLiteral("这是一段很长的外部修改文字"), 3);
    pump();
    EXPECT_EQ(overlay()->effectsStarted(), before);
    caretAt(3);
    commit(QStringLiteral("风"));
    pump();
    EXPECT_EQ(overlay()->effectsStarted(), before + 1);
    EXPECT_EQ(overlay()->currentFrame().glyph, QStringLiteral("风"));

    // Composed text plays once it is committed, for its last character.
    compose(QStringLiteral("ni"));
    pump();
    compose(QStringLiteral("nih"));
    pump();
    EXPECT_EQ(overlay()->effectsStarted(), before + 1);
    // The commit ends the composition, so 你好 takes the place of nih and counts as one change.
    commit(QStringLiteral("你好"));
    pump();
    EXPECT_EQ(overlay()->effectsStarted(), before + 2);
    EXPECT_EQ(overlay()->currentFrame().glyph, QStringLiteral("好"));
}

TEST_F(TypingEffectOverlayTest, TurningTheEffectOffOrReducingMotionCutsIt)
{
    openEditor();
    caretAt(5);
    commit(QStringLiteral("一"));
    pump();
    ASSERT_TRUE(overlay()->isPlaying());
    // Checked without a pump: switching off ends the effect and hides the overlay at once, not at
    // the next frame.
    config->setTypingEffectIndex(0);
    EXPECT_FALSE(overlay()->isPlaying());
    EXPECT_FALSE(overlay()->isVisible());
    commit(QStringLiteral("二"));
    pump();
    EXPECT_FALSE(overlay()->isPlaying()) << "off plays nothing";

    config->setTypingEffectIndex(7);
    EXPECT_TRUE(overlay()->isVisible());
    commit(QStringLiteral("三"));
    pump();
    ASSERT_TRUE(overlay()->isPlaying());
    // Reduced motion cuts in the same way while the setting stays at 7, so lifting it below is
    // enough to bring the overlay back.
    MotionPreferences::overrideDisableAnimations(true);
    EXPECT_FALSE(overlay()->isPlaying());
    EXPECT_FALSE(overlay()->isVisible());
    commit(QStringLiteral("四"));
    pump();
    EXPECT_FALSE(overlay()->isPlaying());
    MotionPreferences::overrideDisableAnimations(false);
    EXPECT_TRUE(overlay()->isVisible());
}

TEST_F(TypingEffectOverlayTest, TheSettingIsStoredAndChosenInThePanel)
{
    // Indexes outside the range, here -1 and 11, fall back to off; 10 is the last effect. The case
    // with 10 stays at the end because the checks after the loop rely on it.
    const struct {
        int index;
        TypingEffectType effect;
    } cases[] = {{3, TypingEffectType::starlight}, {11, TypingEffectType::off}, {-1, TypingEffectType::off},
                 {10, TypingEffectType::lightning}};
    for (const auto &c : cases) {
        config->setTypingEffectIndex(c.index);
        EXPECT_EQ(config->typingEffect(), c.effect) << c.index;
        run(HiveUtil::flush());
        // The store holds the index after the fallback: for 11 it has the number of off, not 11.
        EXPECT_EQ(HiveUtil().value(QStringLiteral("typingEffectIndex"))->storage(),
                  HiveValue(qint64(int(c.effect))).storage());
    }
    // An unchanged value writes and announces nothing.
    int announced = 0;
    QObject::connect(config.get(), &EditorConfigLogic::changed, [&] { ++announced; });
    // The loop left the index at 10, so this sets the same value again.
    config->setTypingEffectIndex(10);
    EXPECT_EQ(announced, 0);

    openEditor();
    topBar()->tapTile(EditorTopBarWidget::more);
    pump();
    auto *panel = dynamic_cast<EditorSettingWidget *>(sidebarView()->panelFrame());
    ASSERT_NE(panel, nullptr);
    auto *row = panel->row<DropdownSelectorItem>(QStringLiteral("码字特效"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->selectedText(), QStringLiteral("闪电裂隙"));
    row->openList();
    pump();
    DropdownList *list = nullptr;
    // The open list is not a child reached through the row; it is found among the dialogs by its
    // type.
    for (const DialogHandle &h : DialogLayer::dialogs())
        if (auto *l = dynamic_cast<DropdownList *>(h.content())) list = l;
    ASSERT_NE(list, nullptr);
    list->select(4);
    pump();
    advance(300);
    EXPECT_EQ(config->typingEffect(), TypingEffectType::bubbles);
    // The choice reaches the config and the overlay of the editor that is already open.
    EXPECT_EQ(overlay()->effect(), TypingEffectType::bubbles);
}

} // namespace
