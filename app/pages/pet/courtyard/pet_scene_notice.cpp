/*
 * Turns the coordinator's flags into a one-line strip with a single tap target. A change the
 * coordinator announces runs rebuild(), which copies the flags into plain inputs, lets the static
 * decide() pick the wording and hands the result to showState(), which writes it to the widgets.
 * The choice rests on the inputs alone, so a state put in through showState() lasts only until the
 * next rebuild(). A tap just starts the coordinator's refresh; the strip itself changes when the
 * coordinator reports back.
 */
#include "pages/pet/courtyard/pet_scene_notice.h"

#include "pages/pet/coordinator/pet_coordinator_api.h"

#include "core/async.h"
#include "pages/pet/coordinator/pet_coordinator.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PetSceneNotice::State PetSceneNotice::decide(const Inputs &in)
{
    State s;
    // A pending action counts only while nothing acts or loads, so one still under way is not
    // reported as unconfirmed.
    const bool pending = in.hasPendingAction && !in.acting && !in.loading;
    if (!in.ready || !in.hasHome || (!in.stale && in.clockNotice.isEmpty() && !pending)) return s;
    s.shown = true;
    // The order is the priority: with a pending action and a stale state both set while idle, the
    // strip names the pending action, and the clock is named only when neither applies.
    if (pending) s.label = QStringLiteral("上次操作待确认");
    else if (in.stale) s.label = QStringLiteral("状态待更新");
    else s.label = QStringLiteral("码字时间待校准");
    s.tappable = !in.loading && !in.acting;
    s.text = in.loading ? QStringLiteral("正在更新…") : s.label;
    if (s.tappable) s.accessibleText = s.label + QStringLiteral("，点击重新连接");
    else if (in.loading) s.accessibleText = QStringLiteral("正在更新");
    else s.accessibleText = s.label;
    return s;
}

// The argument only selects this overload; the strip always listens to the one that real()
// returns.
PetSceneNotice::PetSceneNotice(PetCoordinator &, QWidget *parent) : PetSceneNotice(PetCoordinatorApi::real(), parent) {}

PetSceneNotice::PetSceneNotice(PetCoordinatorApi &coordinator, QWidget *parent) : QWidget(parent), m_coordinator(coordinator)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, kRowGap, 0, 0);
    row->setSpacing(0);

    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    m_icon = new SvgAssetWidget({QStringLiteral("assets/svgs/notice.svg"), 13.0, QColor()});
    m_icon->setFixedSize(13, 13);
    m_text = new QLabel;
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(ThemeUtil::uiFont(12));
    line->addWidget(m_icon);
    line->addWidget(m_text);

    auto *paper = new PetPaper(content, QMargins(12, 6, 12, 6), 14, true);
    m_pressable = new PetPressable(paper);
    m_pressable->setFadeWhenDisabled(false);
    row->addStretch(1);
    row->addWidget(m_pressable, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_row->setMinimumHeight(kRowGap + kRowHeight);
    outer->addWidget(m_row);

    // Subscribing comes after the widgets are built because rebuild() writes to them; the direct
    // call fills the strip without waiting for a first change.
    m_subscription = m_coordinator.listen([this] { rebuild(); });
    rebuild();
}

void PetSceneNotice::rebuild()
{
    Inputs in;
    in.ready = m_coordinator.ready();
    in.hasHome = m_coordinator.home().has_value();
    in.stale = m_coordinator.stale();
    in.clockNotice = m_coordinator.clockNotice();
    in.hasPendingAction = m_coordinator.hasPendingAction();
    in.loading = m_coordinator.loading();
    in.acting = m_coordinator.acting();
    showState(decide(in));
}

void PetSceneNotice::showState(const State &state)
{
    m_state = state;
    m_row->setVisible(m_state.shown);
    // Hidden, the strip keeps 12 px as spacing. Shown, it takes at least 8 + 48 = 56 px and grows
    // when the row asks for more, as with enlarged text.
    setFixedHeight(m_state.shown ? std::max(kRowGap + kRowHeight, m_row->sizeHint().height()) : kGap);
    if (!m_state.shown) {
        m_pressable->setOnTap({});
        return;
    }
    const PetScenePalette palette = PetScenePalette::current();
    const QColor color = palette.dark ? palette.ink() : palette.mutedInk();
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, color);
    m_text->setPalette(textPalette);
    m_text->setText(m_state.text);
    m_icon->setColor(color);
    m_pressable->setLabel(m_state.accessibleText);
    // The handler holds the coordinator and not the strip, so the detached refresh does not depend
    // on this widget living on.
    PetCoordinatorApi *coordinator = &m_coordinator;
    if (m_state.tappable)
        m_pressable->setOnTap([coordinator] { core::spawnDetached(coordinator->refresh(), QStringLiteral("PetSceneNotice.tap")); });
    else m_pressable->setOnTap({});
}
