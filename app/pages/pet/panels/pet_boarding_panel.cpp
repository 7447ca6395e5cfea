/*
 * Shows the boarding state of the scene's home: the running boarding with a button to end it, or
 * the plans with a button to start one. The scene's listener and a tap on a plan both lead to
 * refresh(), which throws the content away and builds it anew, so widgets are not updated in
 * place. What survives a rebuild is the chosen plan's code. A resize only rearranges the existing
 * tiles. The buttons go through the scene's boarding logic, which does its own tests again.
 */
#include "pages/pet/panels/pet_boarding_panel.h"

#include "core/async.h"
#include "pages/pet/panels/pet_boarding_logic.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/courtyard/pet_courtyard_welcome.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/text_scale.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A plan's tile: days over the price (or "暂未开放"), drawn selected with its own fill.
class PetPlanTile final : public QWidget {
public:
    // The selection is fixed for the tile's life; choosing another plan rebuilds the tiles.
    PetPlanTile(const PetBoardingPlanEntity &plan, bool selected) : m_selected(selected)
    {
        const PetScenePalette palette = PetScenePalette::current();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(6, 10, 6, 10);
        column->setSpacing(2);
        QLabel *days = petpanel::label(QString::number(plan.days) + QStringLiteral(" 天"), 15,
                                       selected ? palette.onAccent() : palette.ink(), QFont::DemiBold, false);
        days->setAlignment(Qt::AlignCenter);
        QLabel *price = petpanel::label(plan.available ? QString::number(plan.priceGold) + QStringLiteral(" 积分")
                                                       : QStringLiteral("暂未开放"),
                                        12, selected ? palette.onAccent() : palette.mutedInk(), QFont::Normal, false);
        price->setAlignment(Qt::AlignCenter);
        column->addWidget(days);
        column->addWidget(price);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        petPaintChoiceBox(this, m_selected, PetScenePalette::current().well(), 1, 10);
    }

private:
    bool m_selected;
};

} // namespace

// Gives the chosen plan while it is available, else the first available one, else none. With a and
// c open and b closed, a choice of b gives a.
std::optional<PetBoardingPlanEntity> PetBoardingPanel::shownPlan(const QList<PetBoardingPlanEntity> &plans,
                                                                 const QString &chosen)
{
    for (const PetBoardingPlanEntity &plan : plans)
        if (!chosen.isEmpty() && plan.code == chosen && plan.available) return plan;
    for (const PetBoardingPlanEntity &plan : plans)
        if (plan.available) return plan;
    return std::nullopt;
}

QString PetBoardingPanel::startLabel(const std::optional<PetBoardingPlanEntity> &plan, qint64 gold)
{
    if (!plan) return QStringLiteral("暂未开放");
    const QString price = QString::number(plan->priceGold) + QStringLiteral(" 积分 · ");
    // The same limit as in the logic: gold equal to the price is enough.
    return price + (gold < plan->priceGold ? QStringLiteral("积分不足") : QStringLiteral("开始托管"));
}

int PetBoardingPanel::columnsFor(int width)
{
    // Three columns need both the width and a moderate text size: once size 14 scales to 21, the
    // tiles stand in one column however wide the panel is.
    return width >= kThreeColumnWidth && TextScale::scaled(14) <= 20 ? 3 : 1;
}

PetBoardingPanel::PetBoardingPanel(std::shared_ptr<PetSceneLogic> scene, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    // The callback holds a bare this, so the subscription is a member and must not outlive the
    // panel.
    m_subscription = m_scene->listen([this] { refresh(); });
    refresh();
}

void PetBoardingPanel::refresh()
{
    petpanel::retire(m_content);
    // These point into the content just retired. Clearing them keeps placeTiles() off old widgets,
    // and m_columns at 0 makes it lay out the new ones.
    m_grid = nullptr;
    m_tiles.clear();
    m_start = nullptr;
    m_end = nullptr;
    m_columns = 0;
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_content);
    build(column);
    // Shown now, not on the layout's later turn: the panel is complete when this returns.
    m_content->show();
}

void PetBoardingPanel::build(QVBoxLayout *column)
{
    const PetScenePalette palette = PetScenePalette::current();
    // Added before the test for a home, so the notice is there even when nothing else can be
    // shown.
    column->addWidget(new PetSyncNotice(m_scene->coordinator()));
    const std::optional<PetHomeEntity> &home = m_scene->home();
    if (!home) return;
    const PetHomeEntity &h = *home;
    PetBoardingLogic &logic = m_scene->boarding();
    // The button callbacks hold the scene weakly, so a button does not keep it alive.
    const std::weak_ptr<PetSceneLogic> weak = m_scene;

    if (h.boarding.active) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(petpanel::label(QStringLiteral("托管中"), 16, palette.ink(), QFont::DemiBold, false));
        line->addStretch(1);
        QLabel *time = petpanel::label(petBoardingTime(h.boarding), 13, palette.mutedInk());
        time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(time, 1);
        column->addWidget(row);
        column->addWidget(petpanel::label(QStringLiteral("属性保持，码字照常记录。\n照料奖励、陪玩和投喂暂停。"), 13,
                                          palette.mutedInk()));
        // Stays empty when the boarding cannot be ended now, and the button then gets no action.
        std::function<void()> end;
        if (logic.canEnd())
            end = [weak] {
                // Tested again at the tap, since the scene may be gone or its state changed since
                // the button was built.
                const auto s = weak.lock();
                if (s && s->boarding().canEnd()) core::spawnDetached(s->boarding().end(), QStringLiteral("PetBoardingPanel.end"));
            };
        m_end = new PetGameButton(QStringLiteral("提前结束"), end, false);
        column->addWidget(m_end);
        column->addStretch(1);
        // m_grid stays null on this path, so a later resize finds no tiles to place.
        return;
    }

    column->addWidget(petpanel::label(QStringLiteral("可用积分 ") + QString::number(h.gold), 15, palette.ink(), QFont::DemiBold));
    column->addWidget(petpanel::label(QStringLiteral("保持当前健康、饱食和心情"), 13, palette.mutedInk()));
    // A pet without a hatch time gets the hatching hint whatever its status, because this test
    // asks for a hatch time first.
    if (h.pet.hatchedAt != 0 && h.status == QLatin1String("dead"))
        column->addWidget(petpanel::label(QStringLiteral("复活后可托管"), 13, palette.alert()));
    else if (h.pet.hatchedAt == 0)
        column->addWidget(petpanel::label(QStringLiteral("孵化后可托管"), 13, palette.alert()));

    // Worked out at every build. If the chosen plan closes, another is shown, but m_chosen is
    // kept, so the choice returns when the plan opens again.
    const std::optional<PetBoardingPlanEntity> shown = shownPlan(h.boardingPlans, m_chosen);
    auto *grid = new QWidget;
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kGap);
    // Becomes null when the panel is destroyed, which the tap callbacks test before they use it.
    const QPointer<PetBoardingPanel> self(this);
    for (const PetBoardingPlanEntity &plan : h.boardingPlans) {
        auto *tile = new PetPressable(new PetPlanTile(plan, shown && shown->code == plan.code));
        QString label = QString::number(plan.days) + QStringLiteral(" 天，") + QString::number(plan.priceGold)
                        + QStringLiteral(" 积分");
        if (!plan.available) label += QStringLiteral("，暂未开放");
        tile->setLabel(label);
        tile->setSelected(shown && shown->code == plan.code);
        // A tile without a callback is disabled and faded, which covers closed plans and the time
        // an operation runs.
        if (plan.available && !logic.busy()) {
            // Copied because the loop variable refers into the home's list, which may be replaced
            // before the tap.
            const QString code = plan.code;
            tile->setOnTap([self, code] {
                if (!self || self->m_scene->boarding().busy()) return;
                self->m_chosen = code;
                // Retires the very tile whose tap is running, so it has to stay the last step
                // here.
                self->refresh();
            });
        }
        m_tiles << tile;
    }
    placeTiles();
    column->addWidget(grid);
    column->addWidget(petpanel::label(QStringLiteral("每天 24 小时，不自动续费。\n暂停属性恢复、陪玩和投喂；写作仍计成长与约定。\n提前结束不退积分。"),
                                      12, palette.mutedInk()));
    std::function<void()> start;
    // Mirrors the conditions of PetBoardingLogic::start(), so the button does not offer a start
    // that would return silently.
    if (shown && logic.canStart() && h.gold >= shown->priceGold) {
        // The callback keeps the plan by value: a tap starts the plan and price written on the
        // button, even if the list has changed since.
        const PetBoardingPlanEntity plan = *shown;
        start = [weak, plan] {
            const auto s = weak.lock();
            if (s && s->boarding().canStart())
                core::spawnDetached(s->boarding().start(plan), QStringLiteral("PetBoardingPanel.start"));
        };
    }
    m_start = new PetGameButton(startLabel(shown, h.gold), start, true);
    column->addWidget(m_start);
    column->addStretch(1);
}

// Puts the tiles into one or three columns. Called by build() for new tiles and by resizeEvent()
// for those already there.
void PetBoardingPanel::placeTiles()
{
    if (!m_grid) return;
    // Takes off the layout's side margins, 16 + 16.
    const int width = contentsRect().width() - 32;
    // A panel without a usable width yet counts as wide enough, so the text size alone decides.
    const int columns = columnsFor(width > 0 ? width : kThreeColumnWidth);
    // Spares the work on resizes that keep the count. New tiles get past it because refresh() sets
    // m_columns to 0, which columnsFor() never gives.
    if (columns == m_columns) return;
    m_columns = columns;
    // Taken out first, so that a tile does not keep its old cell along with the new one.
    for (PetPressable *tile : m_tiles) m_grid->removeWidget(tile);
    // Fills row by row: in three columns the fifth tile, i = 4, goes to row 1, column 1.
    for (int i = 0; i < m_tiles.size(); ++i) m_grid->addWidget(m_tiles[i], i / columns, i % columns);
    // Goes over all three columns, so that after a change from three to one the two empty ones
    // lose their stretch and leave the width to the first.
    for (int c = 0; c < 3; ++c) m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void PetBoardingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTiles();
}
