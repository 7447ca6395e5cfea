/*
 * Shows the overlay switch above the social preferences and saves a change through the
 * coordinator. The switch row holds no state of its own: refresh() replaces it from the
 * coordinator's overlay mode whenever the scene notifies or a save starts or ends. m_saving locks
 * the row during a save, so one change is under way at a time.
 */
#include "pages/pet/panels/pet_settings_panel.h"

#include "core/async.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/panels/pet_social_preferences.h"
#include "widget/custom_switch.h"
#include "widget/hud_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The row's box: at least 50 px with a faint divider under it.
class PetSettingsRow final : public QWidget {
public:
    PetSettingsRow() { setMinimumHeight(50); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor divider = PetScenePalette::current().line();
        divider.setAlphaF(0.4);
        QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), divider);
    }
};

} // namespace

PetSettingsPanel::PetSettingsPanel(std::shared_ptr<PetSceneLogic> scene, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(12);
    PetSocialPreferences::Services social;
    social.coordinator = &m_scene->coordinator();
    column->addWidget(new PetSocialPreferences(social));
    column->addStretch(1);
    m_subscription = m_scene->listen([this] { refresh(); });
    refresh();
}

// The row can be pressed only for a pet that has hatched; a hatching time of 0 means it is still
// an egg.
bool PetSettingsPanel::rowEnabled() const
{
    const PetCoordinatorApi &c = m_scene->coordinator();
    return !m_saving && c.ready() && c.home() && c.home()->pet.hatchedAt >= 1;
}

void PetSettingsPanel::refresh()
{
    if (m_rowBox) {
        // A press on the row leads here through setOverlayEnabled(), so the old row may still be
        // running its tap handler. deleteLater() keeps it alive until that returns, and hiding it
        // avoids showing two rows meanwhile.
        m_rowBox->hide();
        m_rowBox->deleteLater();
    }
    const PetScenePalette palette = PetScenePalette::current();
    // Any mode other than "hidden" counts as on.
    const bool on = m_scene->coordinator().overlayMode() != QLatin1String("hidden");
    const bool enabled = rowEnabled();
    auto *box = new PetSettingsRow;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(petpanel::label(QStringLiteral("应用内浮窗"), 14, palette.ink(), QFont::Normal, false), 1);
    CustomSwitch::Params params;
    params.value = on;
    params.activeColor = palette.accent();
    params.trackColor = palette.line();
    params.thumbColor = palette.paper();
    // The switch only shows the state; the whole row takes the press.
    if (enabled) params.onChanged = [](bool) {};
    m_switch = new CustomSwitch(params);
    m_switch->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_switch->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_row = new PetPressable(box);
    m_row->setToggled(on);
    m_row->setLabel(QStringLiteral("应用内浮窗，") + (on ? QStringLiteral("已开启") : QStringLiteral("已关闭")));
    if (enabled) {
        const QPointer<PetSettingsPanel> self(this);
        // The tap carries the opposite of the state drawn: a row showing "已开启" asks for off. Each
        // refresh makes a new handler, so the value stays in step with the row.
        m_row->setOnTap([self, on] {
            if (self) self->setOverlayEnabled(!on);
        });
    }
    m_rowBox = m_row;
    // Index 0 keeps the new row above the social preferences, which stay in place across
    // refreshes.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_row);
    m_row->show();
}

void PetSettingsPanel::setOverlayEnabled(bool enabled)
{
    if (m_saving || !rowEnabled()) return;
    m_saving = true;
    // Redraws at once with the row disabled, since rowEnabled() now sees m_saving.
    refresh();
    // The lambda captures nothing and takes everything as parameters, because parameters are
    // copied into the coroutine's frame while captures would die with the lambda when this method
    // returns. The panel is held weakly and the scene strongly, so the save can finish after the
    // panel has closed.
    auto save = [](QPointer<PetSettingsPanel> self, std::shared_ptr<PetSceneLogic> scene, bool on) -> QCoro::Task<> {
        const qint64 generation = scene->sessionGeneration();
        bool failed = false;
        try {
            QCoro::Task<> saving = scene->coordinator().setOverlay(on ? QStringLiteral("shown") : QStringLiteral("hidden"));
            co_await std::move(saving);
        } catch (...) {
            failed = true;
        }
        // A failure is reported only while the panel is open and the session is the one that
        // started the save.
        if (failed && self && scene->sessionGeneration() == generation)
            core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(kSaveFailed)), QStringLiteral("PetSettingsPanel.toast"));
        if (self) {
            // Cleared after success and failure alike, or the row would stay disabled. The refresh
            // then draws the mode the coordinator holds, not the one that was asked for.
            self->m_saving = false;
            self->refresh();
        }
    };
    core::spawnDetached(save(QPointer<PetSettingsPanel>(this), m_scene, enabled), QStringLiteral("PetSettingsPanel.overlay"));
}
