/*
 * Shows a friend's courtyard: a header, then either a placeholder or a status card, the stage with
 * the pets and the action buttons. A change in the shared PetVisitLogic calls
 * PetVisitCourtyard::refresh(), which sets texts, visibility and taps and ends in arrange().
 * arrange() sizes the column and the stage, then has the stage read the logic again; the stage
 * doesn't listen to the logic itself. Taps go the other way, starting the logic's coroutines. The
 * stage exists only from the first visit snapshot on, so code outside refresh() must expect it to
 * be null.
 */
#include "pages/pet/visit/pet_visit_courtyard.h"

#include "core/async.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/visit/pet_visit_logic.h"
#include "pages/pet/art/pet_animation_policy.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/art/pet_nest_stage.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/kit/pet_speech_bubble.h"
#include "pages/pet/courtyard/pet_scene_stage.h"
#include "utils/motion_preferences.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/plain_text_label.h"
#include "widget/ui_animation.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A pet whose assetVersion differs from this is drawn still, and for a friend's pet the end of its
// drawing then doesn't finish the reaction.
constexpr const char *kPetVisitArtVersion = "quillo-v02";

bool petVisitReducedMotion()
{
    return MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
}

// Sets the drawn text and the control's own label together so that they can't drift apart. Callers
// pass an empty `onTap` while the logic doesn't allow the action; this also replaces the tap left
// by an earlier refresh.
void petVisitButton(PetGameButton *button, const QString &label, std::function<void()> onTap)
{
    button->labelWidget()->setText(label);
    button->pressable()->setLabel(label);
    button->pressable()->setOnTap(std::move(onTap));
}

QString petVisitStateText(const QString &status)
{
    if (status == QLatin1String("egg")) return QStringLiteral("等待相遇");
    if (status == QLatin1String("dead")) return QStringLiteral("暂时离开");
    if (status == QLatin1String("critical")) return QStringLiteral("需要尽快照料");
    if (status == QLatin1String("sick")) return QStringLiteral("有些不舒服");
    // A status not named above also ends up here, so a new status reads as doing well until it
    // gets its own line.
    return QStringLiteral("状态不错");
}

// At most two lines of `text` in `width`, the rest cut with an ellipsis.
QString petVisitTwoLines(const QString &text, const QFont &font, int width)
{
    const QFontMetrics fm(font);
    // A width of 0 means there is no layout yet, so the text stays whole.
    if (width <= 0 || fm.horizontalAdvance(text) <= 2 * width) return text;
    // Breaking a line can leave unused space at its end, so two average characters are held back.
    // With a width of 100 and an average of 8, a text 230 wide is cut to 184, while one of 200
    // stays whole.
    return fm.elidedText(text, Qt::ElideRight, 2 * width - fm.averageCharWidth() * 2);
}

// A centred line that wraps, `px` high at the text scale; its text and colour come later.
QLabel *petVisitCentredLine(double px)
{
    QLabel *line = PlainTextLabel::create(QString(), ThemeUtil::uiFont(petpanel::px(px)), QColor());
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    return line;
}

} // namespace

// ---- stage ----

double PetVisitStage::rowHeightFor(double size)
{
    // The name line, the friend's drawing and 8 pixels of space. layoutParts() puts 4 of these
    // under the drawing and the rest, less rounding, stays above it, so a change to the row there
    // has to be matched here.
    return 1.5 * TextScale::scaled(13) + kFriendShare * size + 8;
}

PetVisitStage::PetVisitStage(std::shared_ptr<PetVisitLogic> logic, double size, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_size(size)
{
    setObjectName(QStringLiteral("petVisitStage"));
    m_speech = new PetSpeechBubble(QStringLiteral("petVisitBubble"), this);

    m_ownBox = new QWidget(this);
    m_ownName = PlainTextLabel::create(QString(), ThemeUtil::uiFont(petpanel::px(13)), QColor(), m_ownBox);
    m_ownName->setAlignment(Qt::AlignCenter);
    m_friendName = PlainTextLabel::create(QString(), ThemeUtil::uiFont(petpanel::px(13), QFont::DemiBold), QColor(), this);
    m_friendName->setAlignment(Qt::AlignCenter);
    // The boxes and names must exist by now because rebuildArt() ends in layoutParts(), which
    // places them. The new drawings know only their size until refresh() gives them the state of
    // the pets.
    rebuildArt();
    refresh();
}

PetVisitStage::~PetVisitStage() = default;

QSize PetVisitStage::sizeHint() const
{
    return {int(std::ceil(m_size)), int(std::ceil(PetSceneStage::speechSpaceFor(this) + rowHeightFor(m_size)))};
}

void PetVisitStage::setStageSize(double size)
{
    // Rebuilding throws away both drawings and their progress, so differences under half a pixel
    // are ignored: 280 to 280.3 keeps them. The comparison is with the last accepted size, so
    // small steps still add up to a rebuild.
    if (std::abs(size - m_size) < 0.5) return;
    m_size = size;
    rebuildArt();
    refresh();
    updateGeometry();
}

void PetVisitStage::rebuildArt()
{
    const std::optional<PetVisitEntity> &visit = m_logic->visit();
    // Before the first snapshot the target's id stands in for the friend's. refresh() builds its
    // key in the same way; if the two differed, each refresh would rebuild the drawings.
    const qint64 friendId = visit ? visit->friendEntity.userId : m_logic->targetUserId();
    m_ownKey = QStringLiteral("own.") + QString::number(m_logic->generation());
    m_friendKey = QStringLiteral("friend.") + QString::number(m_logic->generation()) + QLatin1Char('.') + QString::number(friendId);
    // The own drawing and the nest are deleted, but not m_friendArt, which was handed to the nest.
    // Both pointers are set again below before layoutParts() uses them.
    delete m_ownArt;
    delete m_nest;
    PetArtInputs own;
    own.size = kOwnShare * m_size;
    m_ownArt = new PetArt(own, m_ownBox);
    m_ownArt->setObjectName(m_ownKey);
    // A child added to a parent that is already on screen stays hidden until it is shown, and a
    // rebuild can happen at that time. The nest needs the same.
    m_ownArt->show();
    PetArtInputs friendInputs;
    friendInputs.size = kFriendShare * m_size;
    m_friendArt = new PetArt(friendInputs);
    m_friendArt->setObjectName(m_friendKey);
    m_nest = new PetNestStage(QString(), kFriendShare * m_size, false, m_friendArt, this);
    m_nest->show();
    layoutParts();
}

void PetVisitStage::refresh()
{
    PetVisitLogic &logic = *m_logic;
    const std::optional<PetVisitEntity> &visit = logic.visit();
    const qint64 friendId = visit ? visit->friendEntity.userId : logic.targetUserId();
    const QString friendKey =
        QStringLiteral("friend.") + QString::number(logic.generation()) + QLatin1Char('.') + QString::number(friendId);
    // Another session or another friend never goes on with a drawing's state.
    if (friendKey != m_friendKey) rebuildArt();
    const PetScenePalette colours = PetScenePalette::current();
    const bool active = logic.active();

    // The own pet, only beside the friend's after playing together.
    const std::optional<PetHomeEntity> &home = logic.home();
    // Without a home the own pet counts as an egg, has no equipment and is drawn still.
    const QString ownStatus = home ? home->status : QStringLiteral("egg");
    PetArtInputs own;
    // A status that needs care is shown as it is; otherwise the own pet looks happy, whatever the
    // friend's pet is doing.
    own.animation = PetAnimationPolicy::needsCare(ownStatus) ? ownStatus : QStringLiteral("happy");
    own.animationVersion = logic.reaction();
    own.head = home ? home->equipment.head : QString();
    own.chest = home ? home->equipment.chest : QString();
    own.active = active;
    own.still = !home || home->assetVersion != QLatin1String(kPetVisitArtVersion);
    own.size = kOwnShare * m_size;
    // The visibility set here is what layoutParts() reads to decide whether the row is shared, so
    // it has to be set before the layout at the end.
    m_ownBox->setVisible(logic.duo());
    if (logic.duo()) m_ownArt->setInputs(own);
    m_ownName->setText(QStringLiteral("我家") + (home ? home->pet.name : QStringLiteral("奎洛")));
    petpanel::setColour(m_ownName, colours.ink());

    // The friend's pet on its nest.
    if (visit) {
        const PetFriendEntity &pal = visit->friendEntity;
        m_nest->setCode(pal.nest.code);
        m_nest->setAnimate(active);
        PetArtInputs inputs;
        inputs.animation = PetAnimationPolicy::resolve(pal.status, logic.animation(), pal.boarding);
        inputs.animationVersion = logic.reaction();
        inputs.head = pal.equipment.head;
        inputs.chest = pal.equipment.chest;
        inputs.active = active;
        inputs.still = pal.assetVersion != QLatin1String(kPetVisitArtVersion);
        inputs.size = kFriendShare * m_size;
        const int reaction = logic.reaction();
        // The callback is stored in the drawing, so it holds the logic weakly. The reaction number
        // is captured by value: finish() hears which reaction ended, even if another has begun
        // since.
        const std::weak_ptr<PetVisitLogic> weak = m_logic;
        // With the own pet beside it, reduced motion or a foreign drawing the reaction
        // ends by the logic's own timer instead.
        inputs.onComplete = [weak, reaction] {
            const auto l = weak.lock();
            // These conditions are read when the drawing ends, not when the callback is made, so a
            // switch to reduced motion in between counts.
            if (!l || l->duo() || petVisitReducedMotion() || !l->visit()
                || l->visit()->friendEntity.assetVersion != QLatin1String(kPetVisitArtVersion))
                return;
            l->finish(reaction);
        };
        m_friendArt->setInputs(inputs);
        const QFontMetrics fm(m_friendName->font());
        // The name's own width: beside the own pet it starts after it (as layoutParts places it).
        const int nameWidth = width() - (logic.duo() ? int(std::lround(kOwnShare * m_size)) : 0) - 8;
        // Cut to the present width, so whoever resizes the stage must refresh it afterwards. A
        // width too small for the own pet gives 0 rather than a negative limit; the accessible
        // name keeps the full text.
        m_friendName->setText(fm.elidedText(pal.petName, Qt::ElideRight, std::max(0, nameWidth)));
        m_friendName->setAccessibleName(pal.petName);
    }
    petpanel::setColour(m_friendName, colours.ink());
    // An inactive stage passes no message, which also clears m_shownMessage; the same message is
    // then said again once the stage is active.
    showBubble(active ? logic.message() : std::nullopt);
    layoutParts();
    update();
}

void PetVisitStage::showBubble(const std::optional<QString> &text)
{
    // refresh() runs for changes that have nothing to do with the message, so an unchanged text
    // must not be said again. The same text twice in a row counts as one unless there was none in
    // between.
    if (text == m_shownMessage) return;
    m_shownMessage = text;
    m_speech->say(text, petVisitReducedMotion());
}

QLabel *PetVisitStage::bubble() const
{
    return m_speech->label();
}

double PetVisitStage::bubbleOpacity() const
{
    return m_speech->opacity();
}

void PetVisitStage::layoutParts()
{
    const int w = width();
    const int speech = int(std::lround(PetSceneStage::speechSpaceFor(this)));
    // The speech space includes the gap between bubble and pets, so the bubble's box is shorter by
    // that much.
    const int boxHeight = speech - PetSceneStage::kGap;
    m_speech->place(w, boxHeight);

    // The row, aligned at the bottom: the pets stand on one line above their names.
    const int rowBottom = height();
    const int line = int(std::ceil(1.5 * TextScale::scaled(13)));
    const int friendSide = int(std::lround(kFriendShare * m_size));
    const int ownSide = int(std::lround(kOwnShare * m_size));
    // With a height of 300 and a name line of 20 the pets stand at 276, and the names run from 278
    // to 298.
    const int ground = rowBottom - line - 4;
    // isVisibleTo() asks whether the box would show once the stage does. isVisible() would be
    // false before the stage is on screen and the own pet would get no room.
    const bool duo = m_ownBox->isVisibleTo(this);
    const int left = duo ? ownSide : 0;
    const int rest = std::max(0, w - left);
    // Centres the friend in what the own pet leaves: a width of 300, an own side of 100 and a
    // friend side of 150 give 100 + (200 - 150) / 2 = 125.
    const int nestX = left + (rest - friendSide) / 2;
    m_nest->setGeometry(nestX, ground - friendSide, friendSide, friendSide);
    m_friendName->setGeometry(left, ground + 2, rest, line);
    // The box starts one own side above the ground and its name 2 below the drawing, so both names
    // share one line although the drawings differ in size.
    m_ownBox->setGeometry(0, ground - ownSide, ownSide, ownSide + line + 4);
    m_ownArt->setGeometry(0, 0, ownSide, ownSide);
    m_ownName->setGeometry(0, ownSide + 2, ownSide, line);
}

void PetVisitStage::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

// ---- courtyard ----

bool PetVisitCourtyard::fixedLayoutFor(QSize size)
{
    // The stage gets a fixed page only in a tall enough portrait window with text at most slightly
    // enlarged: 14 may grow to 17. A square window scrolls, as does a larger text, which needs
    // more height for the lines around the stage.
    return size.height() >= kFixedMinHeight && size.height() > size.width() && TextScale::scaled(14) <= 17;
}

PetVisitCourtyard::PetVisitCourtyard(std::shared_ptr<PetVisitLogic> logic, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("petVisitCourtyard"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_scroll = petpanel::paperScroll(nullptr, this);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_content = new QWidget;
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setWidget(m_content);
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(12);

    // Header.
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    // Reads m_onBack at the tap, so an empty callback simply does nothing.
    const std::function<void()> back = [this] {
        if (m_onBack) m_onBack();
    };
    m_back = new PetRoundAction(QStringLiteral("assets/svgs/arrow_left.svg"), QStringLiteral("回到我的小院"), back);
    headerRow->addWidget(m_back);
    AvatarWithFrame::Params avatar;
    avatar.size = 34;
    avatar.frameScale = 1.0;
    m_avatar = new AvatarWithFrame(avatar);
    m_avatar->hide();
    headerRow->addWidget(m_avatar);
    m_title = PlainTextLabel::create(QStringLiteral("好友小院"), ThemeUtil::uiFont(petpanel::px(16), QFont::DemiBold), QColor());
    m_title->setWordWrap(true);
    // Ignores the title's own width, so a long nickname takes the space left in the row instead of
    // pushing the refresh button out.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(m_title, 1);
    // Made without a tap, like the retry and action buttons below; refresh() supplies the taps
    // from the logic's state.
    m_refresh = new PetRoundAction(QStringLiteral("assets/svgs/pet_refresh.svg"), QStringLiteral("刷新好友小院"), {});
    headerRow->addWidget(m_refresh);
    m_column->addWidget(header);

    // Placeholder: signed out, opening, or why it failed.
    auto *placeholderInner = new QWidget;
    auto *placeholderColumn = new QVBoxLayout(placeholderInner);
    placeholderColumn->setContentsMargins(0, 0, 0, 0);
    placeholderColumn->setSpacing(12);
    m_placeholderText = petVisitCentredLine(14);
    placeholderColumn->addWidget(m_placeholderText);
    m_retry = new PetGameButton(QStringLiteral("重试"), {});
    placeholderColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_placeholder = new PetPaper(placeholderInner, QMargins(18, 22, 18, 22), 16, false);
    m_column->addWidget(m_placeholder);

    // Status card.
    auto *statusInner = new QWidget;
    auto *statusColumn = new QVBoxLayout(statusInner);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(4);
    m_stateLine = PlainTextLabel::create(QString(), ThemeUtil::uiFont(petpanel::px(14), QFont::DemiBold), QColor());
    m_stateLine->setAlignment(Qt::AlignCenter);
    statusColumn->addWidget(m_stateLine);
    m_valuesLine = PlainTextLabel::create(QString(), ThemeUtil::uiFont(petpanel::px(13)), QColor());
    m_valuesLine->setAlignment(Qt::AlignCenter);
    statusColumn->addWidget(m_valuesLine);
    m_status = new PetPaper(statusInner, QMargins(14, 10, 14, 10), 14, false);
    m_column->addWidget(m_status);

    // Stage holder: the stage is made with the first snapshot.
    m_stageHolder = new QWidget;
    auto *stageRow = new QHBoxLayout(m_stageHolder);
    stageRow->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_stageHolder);

    // Actions.
    m_actions = new QWidget;
    auto *actionColumn = new QVBoxLayout(m_actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(8);
    m_notice = petVisitCentredLine(12);
    actionColumn->addWidget(m_notice);
    m_encourage = new PetGameButton(QStringLiteral("等你回来"), {}, true);
    actionColumn->addWidget(m_encourage);
    m_pair = new QWidget;
    auto *pairRow = new QHBoxLayout(m_pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(10);
    m_play = new PetGameButton(QStringLiteral("一起玩"), {}, true);
    m_feed = new PetGameButton(QStringLiteral("免费点心"), {});
    pairRow->addWidget(m_play, 1);
    pairRow->addWidget(m_feed, 1);
    actionColumn->addWidget(m_pair);
    m_hint = PlainTextLabel::create(QString(), ThemeUtil::uiFont(petpanel::px(12)), QColor());
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    actionColumn->addWidget(m_hint);
    m_gift = new PetGameButton(QStringLiteral("送一份礼物"), {});
    actionColumn->addWidget(m_gift);
    m_giftHint = PlainTextLabel::create(QString(), ThemeUtil::uiFont(petpanel::px(12)), QColor());
    m_giftHint->setAlignment(Qt::AlignCenter);
    m_giftHint->setWordWrap(true);
    actionColumn->addWidget(m_giftHint);
    m_column->addWidget(m_actions);
    // Must stay the last item of the column: arrange() finds this spacer as count() - 1 when it
    // moves the stretch between it and the stage.
    m_column->addStretch(0);

    // Comes after all the widgets are built, because refresh() touches nearly all of them, and a
    // call from the logic may follow from here on.
    m_subscription = m_logic->listen([this] { refresh(); });
    refresh();
}

PetVisitCourtyard::~PetVisitCourtyard()
{
    // The logic is shared and can outlive this widget; without this its next change would call
    // refresh() on a destroyed object.
    m_subscription.cancel();
}

void PetVisitCourtyard::refresh()
{
    PetVisitLogic &logic = *m_logic;
    const PetScenePalette colours = PetScenePalette::current();
    const std::weak_ptr<PetVisitLogic> weak = m_logic;
    // Makes a tap handler from a coroutine method of the logic. It holds the logic weakly, so a
    // tap after the logic is gone does nothing; the name goes along to spawnDetached().
    auto call = [weak](QCoro::Task<> (PetVisitLogic::*op)(), const char *name) {
        return [weak, op, name] {
            if (const auto l = weak.lock()) core::spawnDetached(((*l).*op)(), QString::fromLatin1(name));
        };
    };
    const bool valid = logic.valid();
    const std::optional<PetVisitEntity> &visit = logic.visit();
    // Both are needed: a snapshot may still be there when the session is no longer valid, and then
    // the placeholder takes the place of the card, the stage and the actions.
    const bool shown = valid && visit.has_value();

    // Header.
    if (visit) {
        AvatarWithFrame::Params avatar = m_avatar->params();
        // Refreshes are frequent, so the avatar is set again only when its address has changed.
        if (avatar.avatarUrl != visit->friendEntity.avatar) {
            avatar.avatarUrl = visit->friendEntity.avatar;
            m_avatar->setParams(avatar);
        }
    }
    m_avatar->setVisible(visit.has_value());
    const QString title = visit ? visit->friendEntity.nick + QStringLiteral("的小院") : QStringLiteral("好友小院");
    // The accessible name holds the uncut title, and arrange() cuts it anew from there once the
    // width is known.
    m_title->setAccessibleName(title);
    m_title->setText(petVisitTwoLines(title, m_title->font(), m_title->width()));
    petpanel::setColour(m_title, colours.ink());
    // While a load or an action is running, the button gets an empty tap, so this button starts no
    // second refresh.
    m_refresh->pressable()->setOnTap(logic.loading() || logic.busy() ? std::function<void()>()
                                                                      : call(&PetVisitLogic::refresh, "PetVisitCourtyard.refresh"));

    // Placeholder.
    m_placeholder->setVisible(!shown);
    if (!shown) {
        // The order matters: without a valid session the text asks for a login even if an error is
        // set, and while loading the last error is not shown. Retry appears only in the third
        // case.
        m_placeholderText->setText(!valid           ? QStringLiteral("请登录后串门")
                                   : logic.loading() ? QStringLiteral("正在打开小院…")
                                                     : logic.error());
        petpanel::setColour(m_placeholderText, colours.ink());
        m_retry->setVisible(valid && !logic.loading());
        m_retry->pressable()->setOnTap(call(&PetVisitLogic::refresh, "PetVisitCourtyard.retry"));
    }
    m_status->setVisible(shown);
    m_stageHolder->setVisible(shown);
    m_actions->setVisible(shown);
    // Below this point `visit` is dereferenced, so the method has to leave here without one. The
    // layout still runs, and it also refreshes a stage left from an earlier snapshot.
    if (!shown) {
        arrange();
        return;
    }

    // Status card.
    const PetFriendEntity &pal = visit->friendEntity;
    m_stateLine->setText((pal.boarding ? QStringLiteral("托管中 · ") : QString()) + petVisitStateText(pal.status));
    // Rounded to the nearest whole number, so 79.5 shows as 80.
    m_valuesLine->setText(QStringLiteral("健康 %1    饱食 %2    心情 %3")
                              .arg(qint64(std::llround(pal.health)))
                              .arg(qint64(std::llround(pal.satiety)))
                              .arg(qint64(std::llround(pal.mood))));
    petpanel::setColour(m_stateLine, colours.ink());
    petpanel::setColour(m_valuesLine, colours.mutedInk());

    // The stage re-reads the logic in arrange(), once its size is known.
    if (!m_stage) {
        // The 280 is only a starting size, replaced by arrange() at the end of this method. The
        // stage is kept for later snapshots; it rebuilds its own drawings when the friend changes.
        m_stage = new PetVisitStage(m_logic, 280);
        static_cast<QHBoxLayout *>(m_stageHolder->layout())->addWidget(m_stage, 0, Qt::AlignCenter);
    }

    // Actions.
    const PetCoordinatorApi &coordinator = logic.coordinator();
    // The first match wins: an unconfirmed action hides the stale notice, and both hide the error.
    // This is the place for an error that comes while a snapshot is still shown.
    const QString notice = coordinator.hasPendingAction() ? QStringLiteral("上次互动待确认，请刷新")
                           : coordinator.stale()          ? QStringLiteral("状态未更新，请刷新")
                           : !logic.error().isEmpty()     ? logic.error()
                                                          : QString();
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
    petpanel::setColour(m_notice, colours.alert());

    const bool dead = pal.status == QLatin1String("dead");
    m_encourage->setVisible(dead);
    m_pair->setVisible(!dead);
    if (dead) {
        // The label follows the snapshot and the tap follows the logic, so a button can keep its
        // inviting text while it has no tap. Play, feed and gift work the same way.
        petVisitButton(m_encourage, visit->canEncourage ? QStringLiteral("等你回来") : QStringLiteral("已留下鼓励"),
                       logic.canEncourage() ? call(&PetVisitLogic::encourage, "PetVisitCourtyard.encourage")
                                            : std::function<void()>());
    } else {
        petVisitButton(m_play, visit->playDone ? QStringLiteral("再玩一会儿") : QStringLiteral("一起玩"),
                       logic.canPlay() ? call(&PetVisitLogic::play, "PetVisitCourtyard.play") : std::function<void()>());
        // A snack already given comes first, then the price once no free ones are left: freeFeeds
        // 0 and feedGold 20 read \"20 积分点心\", freeFeeds 2 reads \"免费点心\".
        const QString feedLabel = visit->feedDone        ? QStringLiteral("已送点心")
                                  : visit->freeFeeds < 1 ? QString::number(visit->feedGold) + QStringLiteral(" 积分点心")
                                                         : QStringLiteral("免费点心");
        petVisitButton(m_feed, feedLabel,
                       logic.canFeed() ? call(&PetVisitLogic::feed, "PetVisitCourtyard.feed") : std::function<void()>());
    }
    const bool boarding = logic.ownBoarding() || pal.boarding;
    // Boarding of either pet shows its line even after feeding and takes precedence over the feed
    // hint. With no boarding and feedDone set the line is hidden, even if feedHint has text.
    const bool hinted = logic.canAct() && !dead && (boarding || (!visit->feedDone && !visit->feedHint.isEmpty()));
    m_hint->setVisible(hinted);
    if (hinted) m_hint->setText(boarding ? QStringLiteral("托管中，稍后再来玩") : visit->feedHint);
    petpanel::setColour(m_hint, colours.mutedInk());
    // Outside the branch above: the gift button stays for a dead pet too, and canGift() alone
    // decides about its tap.
    petVisitButton(m_gift, visit->giftDone ? QStringLiteral("本周已送礼") : QStringLiteral("送一份礼物"),
                   logic.canGift() ? call(&PetVisitLogic::gift, "PetVisitCourtyard.gift") : std::function<void()>());
    m_giftHint->setText(visit->giftHint);
    m_giftHint->setVisible(!visit->giftHint.isEmpty());
    petpanel::setColour(m_giftHint, colours.mutedInk());
    arrange();
}

void PetVisitCourtyard::arrange()
{
    m_scroll->setGeometry(rect());
    // Leaves at least 14 on both sides and centres the column once it reaches its largest width. A
    // width of 400 gives 372 with margins of 14 if kMaxContentWidth allows it; the lower limit of
    // 0 covers a window narrower than 28.
    const int contentWidth = std::max(0, std::min(kMaxContentWidth, width() - 28));
    const int side = std::max(0, (width() - contentWidth) / 2);
    m_column->setContentsMargins(side, 14, side, 14);
    m_fixed = fixedLayoutFor(size());
    m_scroll->setVerticalScrollBarPolicy(m_fixed ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Fixed: the stage takes all the height left between the state and the actions.
    m_column->setStretchFactor(m_stageHolder, m_fixed ? 1 : 0);
    // The spare height goes to exactly one of the two: to the stage holder when fixed, otherwise
    // to the spacer at the end, which keeps the content at the top.
    m_column->setStretch(m_column->count() - 1, m_fixed ? 0 : 1);
    if (m_stage) {
        const double stageSize = m_fixed ? std::min(contentWidth, kMaxFixedStage) : contentWidth;
        // The order counts: sizeHint() depends on the stage size, and refresh() cuts the friend's
        // name to the width that setFixedSize() has just set.
        m_stage->setStageSize(stageSize);
        m_stage->setFixedSize(m_stage->sizeHint());
        m_stage->refresh();
    }
    // Starts from the full title in the accessible name. Cutting the shown text again would never
    // bring back the lost characters when the window grows.
    if (m_title->width() > 0 && !m_title->accessibleName().isEmpty())
        m_title->setText(petVisitTwoLines(m_title->accessibleName(), m_title->font(), m_title->width()));
}

void PetVisitCourtyard::resizeEvent(QResizeEvent *)
{
    // refresh() may have run before the widget had its real size, so the column, the stage and the
    // title are fitted again here.
    arrange();
}
