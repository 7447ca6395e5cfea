// The friend's courtyard, its stage and the gift panel over a scripted visit: every
// label and hint rule of the actions, the fixed and scrolling layouts, the placeholders,
// the stage's pets and reaction end, the gift choices and their filter, and screenshots
// in both appearances (build/shots/pet_visit_<name>_<light|dark>.png).

#include "pet_visit_fixture.h"

#include "pages/pet/visit/pet_gift_dialog.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/visit/pet_visit_scene.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/courtyard/pet_scene_stage.h"
#include "pages/pet/visit/pet_visit_courtyard.h"
#include "utils/motion_preferences.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>

namespace pettest {

namespace {

// Adds a real window, a dialog host and the courtyard page to the scripted logic of the base
// fixture. A test shapes `snapshot` and the coordinator's home first, then calls open() for the
// logic and build() for the page, and after that drives it with taps, coordinator.notify() and the
// virtual clock `vt`. Screen state is read back through the page's accessors.
class PetVisitViewsTest : public PetVisitLogicFixture {
protected:
    void SetUp() override
    {
        PetVisitLogicFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(440, 720);
        layerHost = new DialogLayerHost(window.get());
        layerHost->setGeometry(0, 0, 440, 720);
        window->show();
        HUDUtil::init();
    }
    void TearDown() override
    {
        // Theme and text scale are set through static calls and outlive the fixture, so they are
        // put back to light and 1.0 before the next test. switchThemeMode() is a toggle, hence the
        // check first.
        if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
        TextScale::setFactor(1.0);
        // The page goes before its parent window and before the base class tears down the logic it
        // was built on. A test that has already deleted it leaves a null QPointer here, and
        // deleting null does nothing.
        delete page;
        window.reset();
        PetVisitLogicFixture::TearDown();
    }
    // Replaces any earlier page, so raw pointers from a previous build() dangle after this call.
    // The default area starts 32 px down and is 688 px high, which fills the 720 px window
    // exactly. Pending work is run before returning, so callers see a settled page.
    PetVisitCourtyard *build(QSize area = QSize(440, 688))
    {
        delete page;
        page = new PetVisitCourtyard(logic, [this] { ++backs; }, window.get());
        page->setGeometry(QRect(QPoint(0, 32), area));
        page->show();
        vt->runPending();
        return page;
    }
    static QString label(PetGameButton *button) { return button->labelWidget()->text(); }
    static bool enabled(PetGameButton *button) { return button->pressable()->enabledForTap(); }
    // Asks whether the widget would show inside its window, judging by hidden flags on it and its
    // parents. It does not depend on the window really being on screen.
    static bool shown(QWidget *w) { return w->isVisibleTo(w->window()); }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *layerHost = nullptr;
    // A QPointer because the window would also delete the page as its child, and because tests
    // delete it by hand between rounds; in both cases it turns null.
    QPointer<PetVisitCourtyard> page;
    int backs = 0;
};

} // namespace

TEST_F(PetVisitViewsTest, ActionsFollowTheSnapshotsRules)
{
    struct Row {
        const char *name;
        // Receives both the friend's snapshot and the visitor's own home, since boarding on either
        // side blocks the snack.
        std::function<void(PetVisitEntity &, PetHomeEntity &)> shape;
        const char *play;   // "" when the pair is hidden
        const char *feed;
        bool feedEnabled;
        const char *hint;   // "" when hidden
        const char *gift;
        bool giftEnabled;
        const char *encourage; // "" when hidden
    };
    // In the "snack given" row the feed button stays enabled and the snapshot's feedHint is not
    // displayed. The "dead" row sets a feedHint too and expects it hidden together with the play
    // and feed pair, while the gift stays available.
    const Row rows[] = {
        {"healthy", [](PetVisitEntity &, PetHomeEntity &) {}, "一起玩", "免费点心", true, "", "送一份礼物", true, ""},
        {"paid snack",
         [](PetVisitEntity &v, PetHomeEntity &) {
             v.freeFeeds = 0;
             v.feedHint = QStringLiteral("今日免费点心已用完");
         },
         "一起玩", "12 积分点心", true, "今日免费点心已用完", "送一份礼物", true, ""},
        {"snack given",
         [](PetVisitEntity &v, PetHomeEntity &) {
             v.feedDone = true;
             v.feedHint = QStringLiteral("今日免费点心已用完");
             v.playDone = true;
             v.giftDone = true;
             v.canGift = false;
         },
         "再玩一会儿", "已送点心", true, "", "本周已送礼", false, ""},
        {"friend boards", [](PetVisitEntity &v, PetHomeEntity &) { v.friendEntity.boarding = true; }, "一起玩", "免费点心",
         false, "托管中，稍后再来玩", "送一份礼物", true, ""},
        {"own pet boards", [](PetVisitEntity &, PetHomeEntity &h) { h.boarding.active = true; }, "一起玩", "免费点心", false,
         "托管中，稍后再来玩", "送一份礼物", true, ""},
        {"dead",
         [](PetVisitEntity &v, PetHomeEntity &) {
             v.friendEntity.status = QStringLiteral("dead");
             v.canEncourage = true;
             v.feedHint = QStringLiteral("今日免费点心已用完");
         },
         "", "", false, "", "送一份礼物", true, "等你回来"},
        {"dead, encouraged",
         [](PetVisitEntity &v, PetHomeEntity &) {
             v.friendEntity.status = QStringLiteral("dead");
             v.canEncourage = false;
         },
         "", "", false, "", "送一份礼物", true, "已留下鼓励"},
    };
    for (const Row &row : rows) {
        // Shapes edit the objects in place, so both are reset for each row. Without the boarding
        // reset, the row after "own pet boards" would inherit a boarding pet.
        snapshot = visitSnapshot();
        coordinator.homeValue->boarding.active = false;
        row.shape(snapshot, *coordinator.homeValue);
        open();
        PetVisitCourtyard *view = build();
        SCOPED_TRACE(row.name);
        EXPECT_EQ(view->title()->text(), QStringLiteral("远山的小院"));
        // The play text alone decides for both buttons: play and feed are expected to appear or
        // vanish as a pair.
        const bool pair = *row.play != 0;
        EXPECT_EQ(shown(view->playButton()), pair);
        EXPECT_EQ(shown(view->feedButton()), pair);
        if (pair) {
            EXPECT_EQ(label(view->playButton()), QString::fromUtf8(row.play));
            EXPECT_EQ(label(view->feedButton()), QString::fromUtf8(row.feed));
            EXPECT_EQ(enabled(view->feedButton()), row.feedEnabled);
        }
        EXPECT_EQ(shown(view->hintLine()), *row.hint != 0);
        if (*row.hint) EXPECT_EQ(view->hintLine()->text(), QString::fromUtf8(row.hint));
        EXPECT_EQ(label(view->giftButton()), QString::fromUtf8(row.gift));
        EXPECT_EQ(enabled(view->giftButton()), row.giftEnabled);
        EXPECT_EQ(shown(view->encourageButton()), *row.encourage != 0);
        if (*row.encourage) {
            EXPECT_EQ(label(view->encourageButton()), QString::fromUtf8(row.encourage));
            // Being shown and being enabled are separate here: "dead" gives an enabled button,
            // "dead, encouraged" keeps it visible with its other label but disabled.
            EXPECT_EQ(enabled(view->encourageButton()), snapshot.canEncourage);
        }
        // A snack already given sends nothing even while the snapshot still allows one.
        if (snapshot.feedDone) {
            view->feedButton()->pressable()->tap();
            // Pending work is run before looking, so a request queued by the tap would already be
            // counted.
            vt->runPending();
            EXPECT_TRUE(sentActions().isEmpty());
        }
        // The page is deleted while the logic still lives, then the logic is disposed so that
        // open() starts the next row afresh. The cleared pointer makes the delete in the next
        // build() a no-op.
        delete page;
        logic->dispose();
    }
}

TEST_F(PetVisitViewsTest, StatusCardNoticesAndPlaceholders)
{
    // Boarding and sickness are set together so that the state line has to join two parts,
    // boarding first.
    snapshot.friendEntity.boarding = true;
    snapshot.friendEntity.status = QStringLiteral("sick");
    snapshot.friendEntity.nick = QStringLiteral("<b>远山</b>");
    snapshot.friendEntity.petName = QStringLiteral("<i>墨团</i>");
    open();
    PetVisitCourtyard *view = build();
    // The friend's own texts stay text.
    EXPECT_EQ(view->title()->text(), QStringLiteral("<b>远山</b>的小院"));
    EXPECT_EQ(view->title()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->stage()->friendName()->text(), QStringLiteral("<i>墨团</i>"));
    EXPECT_EQ(view->stage()->friendName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->stateLine()->text(), QStringLiteral("托管中 · 有些不舒服"));
    EXPECT_EQ(view->valuesLine()->text(), QStringLiteral("健康 80    饱食 64    心情 72"));
    EXPECT_FALSE(shown(view->noticeLine()));

    // The coordinator's flags are plain fields; the page learns of a change through notify(), and
    // the notice is expected to be current as soon as that returns.
    coordinator.pendingAction = true;
    coordinator.notify();
    EXPECT_EQ(view->noticeLine()->text(), QStringLiteral("上次互动待确认，请刷新"));
    EXPECT_FALSE(enabled(view->giftButton()));
    // The pending flag is cleared before the stale one is set, so the next notice can come from
    // staleness alone. Refresh has to stay tappable then, as it is what the notice asks for.
    coordinator.pendingAction = false;
    coordinator.isStale = true;
    coordinator.notify();
    EXPECT_EQ(view->noticeLine()->text(), QStringLiteral("状态未更新，请刷新"));
    EXPECT_TRUE(view->refreshAction()->pressable()->enabledForTap());
    coordinator.isStale = false;

    // A failed reload: the courtyard stays with the reason, its actions wait for a reload.
    fetchError = QStringLiteral("好友已关闭小院");
    // With a visit already loaded, the error goes into the notice line and the title and stage
    // survive. The same error on a first load, further down, fills the placeholder instead.
    testenv::await(logic->refresh());
    EXPECT_FALSE(shown(view->placeholderText()));
    EXPECT_TRUE(shown(view->stage()));
    EXPECT_EQ(view->title()->text(), QStringLiteral("<b>远山</b>的小院"));
    EXPECT_EQ(view->noticeLine()->text(), QStringLiteral("好友已关闭小院"));
    EXPECT_TRUE(shown(view->noticeLine()));
    EXPECT_FALSE(enabled(view->giftButton()));
    fetchError.reset();
    // The gate holds the scripted fetch open, which makes the state during loading observable:
    // refresh is disabled until the reply arrives.
    fetchGate = core::Completer<void>();
    view->refreshAction()->pressable()->tap();
    EXPECT_FALSE(view->refreshAction()->pressable()->enabledForTap());
    fetchGate->complete();
    // Cleared after completing, so later fetches do not meet the old gate; runPending() then lets
    // the released reply reach the page.
    fetchGate.reset();
    vt->runPending();
    EXPECT_FALSE(shown(view->noticeLine()));
    EXPECT_TRUE(enabled(view->giftButton()));

    // A first load that fails: the reason and a retry, which loads again.
    delete page;
    // Disposing the logic drops the loaded visit. The open() that follows fails with nothing to
    // fall back on, which is why the title is the generic one and no friend's name.
    logic->dispose();
    fetchError = QStringLiteral("好友已关闭小院");
    open();
    view = build();
    EXPECT_TRUE(shown(view->placeholderText()));
    EXPECT_EQ(view->placeholderText()->text(), QStringLiteral("好友已关闭小院"));
    EXPECT_EQ(view->title()->text(), QStringLiteral("好友小院"));
    // The stage may be absent or merely hidden before a first successful load; both are accepted.
    EXPECT_TRUE(!view->stage() || !shown(view->stage()));
    fetchError.reset();
    fetchGate = core::Completer<void>();
    // Retry takes effect within the tap: the reason gives way to the loading text, the retry
    // button hides and refresh is disabled, all while the gate is still closed.
    view->retryButton()->pressable()->tap();
    EXPECT_EQ(view->placeholderText()->text(), QStringLiteral("正在打开小院…"));
    EXPECT_FALSE(shown(view->retryButton()));
    EXPECT_FALSE(view->refreshAction()->pressable()->enabledForTap());
    fetchGate->complete();
    fetchGate.reset();
    vt->runPending();
    QCoreApplication::processEvents(); // a stage added to the shown page shows from the event loop
    ASSERT_NE(view->stage(), nullptr);
    EXPECT_TRUE(shown(view->stage()));

    // Another account: back to signing in.
    generation = 9;
    coordinator.notify();
    EXPECT_EQ(view->placeholderText()->text(), QStringLiteral("请登录后串门"));
    EXPECT_FALSE(shown(view->retryButton()));
    view->backAction()->pressable()->tap();
    EXPECT_EQ(backs, 1);
}

TEST_F(PetVisitViewsTest, FixedOrScrollingByTheArea)
{
    struct Row {
        QSize area;
        double scale;
        bool fixed;
    };
    // The first row is the one that fits. The next three each change one thing from it: width to
    // 1000, height to 700, or text scale to 1.3. The last is the default area of build().
    const Row rows[] = {{{600, 900}, 1.0, true},  {{1000, 900}, 1.0, false}, {{600, 700}, 1.0, false},
                        {{600, 900}, 1.3, false}, {{440, 688}, 1.0, false}};
    open();
    for (const Row &row : rows) {
        // Set before both the static check and the build: fixedLayoutFor() is given just the area
        // and takes the text scale from the global setting.
        TextScale::setFactor(row.scale);
        EXPECT_EQ(PetVisitCourtyard::fixedLayoutFor(row.area), row.fixed) << row.area.width() << "x" << row.area.height();
        PetVisitCourtyard *view = build(row.area);
        EXPECT_EQ(view->fixedLayout(), row.fixed);
        // Content is the width less 28 px, capped at 500. An area 600 wide gives min(500, 572) =
        // 500, and the fixed layout then limits the stage to 370. An area 440 wide gives 412, and
        // the scrolling layout uses all of it.
        const int content = std::min(500, row.area.width() - 28);
        const double stage = row.fixed ? std::min(content, 370) : content;
        EXPECT_DOUBLE_EQ(view->stage()->stageSize(), stage);
        if (row.fixed) {
            // Nothing to scroll; the stage sits between the state card and the actions.
            EXPECT_EQ(view->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            EXPECT_LE(view->scrollArea()->widget()->height(), view->scrollArea()->viewport()->height());
            EXPECT_GT(view->stage()->mapTo(view, QPoint()).y(), 0);
        } else {
            EXPECT_EQ(view->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        }
    }
}

TEST_F(PetVisitViewsTest, TheStageShowsBothPetsAfterPlayingAndEndsWithTheClip)
{
    // Set before open() so that the own pet's caption, checked after playing, can carry it.
    coordinator.homeValue->pet.name = QStringLiteral("小墨");
    EXPECT_EQ(snapshot.friendEntity.assetVersion, QStringLiteral("quillo-v02"));
    open();
    EXPECT_EQ(logic->visit()->friendEntity.assetVersion, QStringLiteral("quillo-v02"));
    PetVisitCourtyard *view = build();
    PetVisitStage *stage = view->stage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->friendKey(), QStringLiteral("friend.4.11"));
    EXPECT_EQ(stage->ownKey(), QStringLiteral("own.4"));
    EXPECT_EQ(stage->friendName()->text(), QStringLiteral("墨团"));
    EXPECT_FALSE(shown(stage->ownArt()));
    // Pet sizes follow the stage: in the default area the stage is 412, so the friend's pet is
    // 0.64 × 412 = 263.68 and the own pet, once shown, 0.34 × 412 = 140.08.
    EXPECT_DOUBLE_EQ(stage->friendArt()->inputs().size, 0.64 * stage->stageSize());
    // The height is the speech strip plus the pets' row, rounded up so that a fractional sum does
    // not cut the last pixel row.
    EXPECT_EQ(stage->height(), int(std::ceil(PetSceneStage::speechSpaceFor() + PetVisitStage::rowHeightFor(stage->stageSize()))));

    testenv::await(logic->play());
    EXPECT_TRUE(shown(stage->ownArt()));
    EXPECT_EQ(stage->ownName()->text(), QStringLiteral("我家小墨"));
    EXPECT_DOUBLE_EQ(stage->ownArt()->inputs().size, 0.34 * stage->stageSize());
    EXPECT_EQ(stage->ownArt()->inputs().animation, QStringLiteral("happy"));
    EXPECT_EQ(stage->friendArt()->inputs().animation, QStringLiteral("happy"));
    // The art's animation version is the logic's reaction number, which ties the clip being played
    // to the reaction that asked for it.
    EXPECT_EQ(stage->friendArt()->inputs().animationVersion, logic->reaction());
    EXPECT_EQ(stage->bubble()->text(), logic->message().value());
    EXPECT_TRUE(stage->bubble()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // With the own pet beside it the clip's end waits for the logic's timer.
    stage->friendArt()->inputs().onComplete();
    EXPECT_TRUE(logic->duo());
    vt->advance(PetVisitLogic::kReactionMs);
    EXPECT_FALSE(shown(stage->ownArt()));

    // A snack alone: its clip ends the reaction.
    testenv::await(logic->feed());
    EXPECT_EQ(stage->friendArt()->inputs().animation, QStringLiteral("eat"));
    EXPECT_FALSE(logic->duo());
    // These checks rule out reduced motion or accessible navigation as the cause if the completion
    // callback below turns out to be missing.
    EXPECT_FALSE(MotionPreferences::disableAnimations());
    EXPECT_FALSE(MotionPreferences::accessibleNavigation());
    // An assertion and not an expectation, because calling an empty std::function throws.
    ASSERT_TRUE(bool(stage->friendArt()->inputs().onComplete));
    EXPECT_EQ(stage->friendArt()->inputs().animationVersion, logic->reaction());
    EXPECT_EQ(logic->visit()->friendEntity.assetVersion, QStringLiteral("quillo-v02"));
    // No time is advanced here: with the friend's pet alone, the callback itself clears the
    // animation and the art falls back to idle.
    stage->friendArt()->inputs().onComplete();
    EXPECT_FALSE(logic->animation());
    EXPECT_EQ(stage->friendArt()->inputs().animation, QStringLiteral("idle"));
}

TEST_F(PetVisitViewsTest, GiftChoicesOfferOnlyWhatTheWeekAllows)
{
    // Each kind of outcome appears once or more: food at 10 and medicine at 20 qualify, the toy at
    // 40 is over its limit of 28, and an outfit is not a gift type. The tiles keep the backpack's
    // order, so they are items 1 and 4.
    const QList<PetItemEntity> backpack = {giftItem(1, "pet_food", 10), giftItem(2, "pet_toy", 40, "毛线球"),
                                           giftItem(3, "outfit", 5, "小帽子"), giftItem(4, "pet_medicine", 20, "安心药水")};
    // Stays empty until the submit callback runs, which lets the test tell "not submitted" from a
    // quote with default values.
    std::optional<PetGiftQuote> submitted;
    {
        PetGiftChoices choices(snapshot, backpack, [&](const PetGiftQuote &q) { submitted = q; });
        ASSERT_EQ(choices.tiles().size(), 2); // the toy exceeds its 28, the hat is no gift
        EXPECT_EQ(choices.tiles()[0]->itemId(), 1);
        EXPECT_EQ(choices.tiles()[1]->itemId(), 4);
        EXPECT_EQ(choices.submitButton()->labelWidget()->text(), QStringLiteral("先选一份道具"));
        EXPECT_FALSE(choices.submitButton()->pressable()->enabledForTap());
        choices.tiles()[1]->pressable()->tap();
        EXPECT_TRUE(choices.tiles()[1]->selected());
        EXPECT_FALSE(choices.tiles()[0]->selected());
        const QStringList lines = choices.tiles()[1]->lines();
        // The third line is the chosen mark, so the selected tile has three lines and the other
        // one two.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("安心药水"));
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" · 可赠 1 份"))) << lines[1].toStdString();
        EXPECT_EQ(lines[2], QStringLiteral("已选"));
        EXPECT_EQ(choices.tiles()[0]->lines().size(), 2);
        EXPECT_EQ(choices.tiles()[1]->pressable()->accessibleName(), QStringLiteral("安心药水，可赠 1 份"));
        choices.tiles()[1]->pressable()->tap(); // the chosen one stays chosen
        EXPECT_TRUE(choices.tiles()[1]->selected());
        EXPECT_EQ(choices.submitButton()->labelWidget()->text(), QStringLiteral("确认送出 安心药水 ×1"));
        choices.notes()->chips()[2]->tap();
        EXPECT_EQ(choices.notes()->selected(), QStringLiteral("thanks"));
        choices.submitButton()->pressable()->tap();
        // The quote arrives within the tap, with no clock to advance. Its lot is the chosen item's
        // id, its note the chosen chip, and its target the friend from the snapshot.
        ASSERT_TRUE(submitted);
        EXPECT_EQ(submitted->lotId, 4);
        EXPECT_EQ(submitted->noteCode, QStringLiteral("thanks"));
        EXPECT_EQ(submitted->targetUserId, 11);
    }
    // The notes wrap in order when the width runs out.
    PetGiftNoteOptions notes(QStringLiteral("rest"), {});
    notes.show();
    // The widget is sized by its own heightForWidth() as a layout would do it. At 600 the first
    // and third chips share a row; at 120 the third drops lower and the whole widget grows.
    // Resizing leaves the initially selected note alone.
    notes.resize(600, notes.heightForWidth(600));
    EXPECT_EQ(notes.chips()[0]->y(), notes.chips()[2]->y());
    const int oneRow = notes.height();
    notes.resize(120, notes.heightForWidth(120));
    EXPECT_GT(notes.chips()[2]->y(), notes.chips()[0]->y());
    EXPECT_GT(notes.height(), oneRow);
    EXPECT_EQ(notes.selected(), QStringLiteral("rest"));

    // No allowance object: nothing qualifies, no note and no button.
    PetVisitEntity bare = snapshot;
    bare.giftAllowance.clear();
    PetGiftChoices none(bare, backpack, [](const PetGiftQuote &) {});
    EXPECT_TRUE(none.tiles().isEmpty());
    ASSERT_NE(none.emptyText(), nullptr);
    EXPECT_EQ(none.emptyText()->text(), QStringLiteral("暂无符合本周补给额度的道具。收到的礼物可使用，不可转赠。"));
    EXPECT_EQ(none.submitButton(), nullptr);
    EXPECT_EQ(none.notes(), nullptr);
}

TEST_F(PetVisitViewsTest, TheGiftPanelGivesTheConfirmedQuoteOrNoneWhenClosed)
{
    const QString tag = QStringLiteral("pet.scene.visit.confirm.t1");
    // Looks the dialog up by its layer tag and returns null when none is open, so the caller has
    // to check before searching the content.
    auto contentOf = [&]() -> QWidget * {
        const DialogHandle handle = DialogLayer::find(PetSceneDialogs::layerTag(tag));
        return handle.isOpen() ? handle.content() : nullptr;
    };
    // The closed round comes first. Both use the same tag, so the second can open properly once
    // the first has fully left the layer, which the exists() check after closing confirms.
    for (const bool confirm : {false, true}) {
        // The task is kept running and not awaited: it finishes after a tap made further down, so
        // awaiting it here would block the test.
        testenv::Running<std::optional<PetGiftQuote>> panel(showPetGiftDialog(snapshot, coordinator.homeValue->inventory, tag));
        vt->advance(400);
        ASSERT_TRUE(PetSceneDialogs::exists(tag));
        QWidget *content = contentOf();
        ASSERT_NE(content, nullptr);
        PetPanelFrame *frame = nullptr;
        PetGiftChoices *choices = nullptr;
        QList<QWidget *> all = content->findChildren<QWidget *>();
        // findChildren() returns descendants only, so the content widget is added by hand in case
        // it is itself the frame or the choices. dynamic_cast then picks the first match by C++
        // type.
        all.prepend(content);
        for (QWidget *w : all) {
            if (!frame) frame = dynamic_cast<PetPanelFrame *>(w);
            if (!choices) choices = dynamic_cast<PetGiftChoices *>(w);
        }
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(choices, nullptr);
        if (confirm) {
            ASSERT_EQ(choices->tiles().size(), 1); // the toy is above the week's 28
            choices->tiles()[0]->pressable()->tap();
            choices->submitButton()->pressable()->tap();
        } else {
            ASSERT_NE(frame->closeIcon(), nullptr);
            frame->closeIcon()->pressable()->tap();
        }
        vt->advance(400);
        ASSERT_TRUE(panel.done() || panel.waitDone());
        EXPECT_FALSE(PetSceneDialogs::exists(tag));
        // Closing by the icon yields an empty optional, confirming yields a quote.
        EXPECT_EQ(panel.value().has_value(), confirm);
        if (confirm) {
            EXPECT_EQ(panel.value()->lotId, 501);
            // No note chip was tapped in this round, so this is the panel's preselected note.
            EXPECT_EQ(panel.value()->noteCode, QStringLiteral("cheer"));
            EXPECT_EQ(panel.value()->itemName, QStringLiteral("小鱼干"));
        }
    }
}

TEST_F(PetVisitViewsTest, ThePaidSnackPromptAsksWithThePriceAndAmount)
{
    const QString tag = QStringLiteral("pet.scene.visit.confirm.t2");
    // The amounts differ so that they can be told apart in the text: 12 must appear as the price,
    // on the line and on the button, and 8 as the most the snack can add.
    PetFeedQuote quote;
    quote.targetUserId = 11;
    quote.expectedGold = 12;
    quote.expectedAmount = 8;
    testenv::Running<bool> asking(PetVisitSceneHost::sceneServices().confirm(quote, tag));
    vt->advance(400);
    const DialogHandle handle = DialogLayer::find(PetSceneDialogs::layerTag(tag));
    ASSERT_TRUE(handle.isOpen());
    QStringList texts;
    // Title, line and button captions are all labels, so gathering the texts checks the wording
    // without relying on the dialog's structure. The joined list is printed when one is missing.
    for (QLabel *l : handle.content()->findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("送一份点心"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("12 积分 · 饱食最多 +8"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("12 积分投喂"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("再想想"))) << texts.join(QLatin1Char('|')).toStdString();
    // Dismissed under its tag (the visit ending): no consent.
    PetVisitSceneHost::sceneServices().dismiss(tag);
    vt->advance(400);
    ASSERT_TRUE(asking.done() || asking.waitDone());
    // Dismissal completes the question with false, so a caller waiting for consent is released and
    // does not pay.
    EXPECT_FALSE(asking.value());
}

TEST_F(PetVisitViewsTest, ScreensInBothAppearances)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(dir);
    // Settles the window before grabbing it. Deferred deletions are sent explicitly because
    // processEvents() may leave them queued, and a widget from the previous shot would then still
    // be in the picture. A failed write makes save() return false and fails the test.
    auto save = [&](const QString &name, bool dark) {
        vt->runPending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/pet_visit_") + name
                                                  + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))));
    };
    for (const bool dark : {false, true}) {
        // Toggles when the mode differs from the wanted one. The dark round comes last, and
        // TearDown() switches back.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        struct Shot {
            const char *name;
            std::function<void(PetVisitEntity &)> shape;
        };
        const std::vector<Shot> shots = {
            {"healthy", [](PetVisitEntity &v) { v.feedHint = QStringLiteral("今日还可免费投喂 1 次"); }},
            {"boarded", [](PetVisitEntity &v) { v.friendEntity.boarding = true; }},
            {"dead",
             [](PetVisitEntity &v) {
                 v.friendEntity.status = QStringLiteral("dead");
                 v.canEncourage = true;
                 v.giftHint = QStringLiteral("本周还可送 1 份");
             }},
        };
        for (const Shot &shot : shots) {
            snapshot = visitSnapshot();
            shot.shape(snapshot);
            open();
            // The backdrop is a sibling of the page with the same geometry, so the page is raised
            // above it. It is deleted by hand after each shot; left to the window, backdrops would
            // pile up.
            auto *backdrop = new PetSceneBackground(false, window.get());
            backdrop->setGeometry(0, 32, 440, 688);
            backdrop->show();
            build();
            page->raise();
            save(QString::fromLatin1(shot.name), dark);
            // The healthy visit gives a second picture, taken while both pets are reacting.
            if (QLatin1String(shot.name) == QLatin1String("healthy")) {
                testenv::await(logic->play());
                vt->advance(300); // the bubble's fade
                save(QStringLiteral("play"), dark);
            }
            delete backdrop;
            delete page;
            logic->dispose();
        }
        // The gift panel with the own backpack, and with nothing that fits the week.
        for (const bool empty : {false, true}) {
            PetVisitEntity visit = visitSnapshot();
            if (empty) visit.giftAllowance.clear();
            const QString tag = QStringLiteral("pet.scene.visit.confirm.shot");
            testenv::Running<std::optional<PetGiftQuote>> panel(showPetGiftDialog(visit, coordinator.homeValue->inventory, tag));
            vt->advance(400);
            save(empty ? QStringLiteral("gift_empty") : QStringLiteral("gift"), dark);
            if (!empty) {
                // A chosen item and note.
                const DialogHandle handle = DialogLayer::find(PetSceneDialogs::layerTag(tag));
                ASSERT_TRUE(handle.isOpen());
                PetGiftChoices *choices = nullptr;
                for (QWidget *w : handle.content()->findChildren<QWidget *>())
                    if (!choices) choices = dynamic_cast<PetGiftChoices *>(w);
                ASSERT_NE(choices, nullptr);
                ASSERT_FALSE(choices->tiles().isEmpty());
                choices->tiles()[0]->pressable()->tap();
                choices->notes()->chips()[1]->tap();
                save(QStringLiteral("gift_chosen"), dark);
            }
            // Ends the panel without a quote. The wait below matters because the next round opens
            // under the same tag.
            PetSceneDialogs::dismiss(tag);
            vt->advance(400);
            ASSERT_TRUE(panel.done() || panel.waitDone());
        }
    }
}

} // namespace pettest
