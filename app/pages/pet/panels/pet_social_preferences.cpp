/*
 * Shows one switch row per social setting and saves a pressed one through the coordinator. The
 * constructor subscribes to the coordinator, and each notification runs rebuild(), which creates
 * the rows when a home appears, deletes them when it goes and otherwise only updates them. A press
 * goes to toggle(), which copies the settings out of the current home, flips one value and hands
 * the copy to petsocial::saveSettings(). Nothing here stores the new value, so the rows follow the
 * coordinator's next notification.
 */
#include "pages/pet/panels/pet_social_preferences.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/panels/pet_social_settings_save.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"
#include "widget/custom_switch.h"
#include "widget/hud_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Must keep the order of the enum: rebuild() appends the widgets in this order but finds them by
// static_cast<int>(field), so gifts has to be entry 2 in both. Reordering only one of them would
// put values and handlers on the wrong rows.
constexpr PetSocialPreferences::Field kFields[] = {PetSocialPreferences::Field::visits, PetSocialPreferences::Field::feed,
                                                   PetSocialPreferences::Field::gifts, PetSocialPreferences::Field::notice};

// Returns a reference so that one mapping serves both reading and flipping. notice breaks out to
// the last return, which gives every path a result.
bool &valueOf(PetSocialSettings &settings, PetSocialPreferences::Field field)
{
    switch (field) {
    case PetSocialPreferences::Field::visits: return settings.allowVisits;
    case PetSocialPreferences::Field::feed: return settings.allowFeed;
    case PetSocialPreferences::Field::gifts: return settings.allowGifts;
    case PetSocialPreferences::Field::notice: break;
    }
    return settings.noticeEnabled;
}

// Takes the settings by value because valueOf() needs a non-const object, while rebuild() holds a
// const one.
bool shownValue(PetSocialSettings settings, PetSocialPreferences::Field field)
{
    return valueOf(settings, field);
}

// A row's content with the divider line under it.
class PetPreferenceRow : public QWidget {
public:
    PetPreferenceRow(bool divider, QWidget *parent = nullptr) : QWidget(parent), m_divider(divider) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_divider) return;
        QPainter p(this);
        QColor line = PetScenePalette::current().line();
        line.setAlphaF(0.6);
        // Painted inside the row, so it adds no height to the column: a row 50 px high gets its
        // line at y = 49.
        p.fillRect(QRect(0, height() - 1, width(), 1), line);
    }

private:
    bool m_divider;
};

} // namespace

PetSocialPreferences::PetSocialPreferences(QWidget *parent) : PetSocialPreferences(Services(), parent) {}

// m_coordinator is read from m_services, not from the moved-from parameter, so m_services must
// stay declared before it.
PetSocialPreferences::PetSocialPreferences(Services services, QWidget *parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_coordinator(m_services.coordinator ? m_services.coordinator : &PetCoordinatorApi::real())
{
    if (!m_services.toast)
        m_services.toast = [](const QString &text) {
            core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("PetSocialPreferences.toast"));
        };
    if (!m_services.session) m_services.session = [] { return Account::instance().sessionGeneration(); };
    const auto ready = [coordinator = m_coordinator] { return coordinator->ready(); };
    m_guard = std::make_unique<AccountRequestGuard>(m_services.session, ready);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_subscription = m_coordinator->listen([this] { rebuild(); });
    // Builds at once for a home that is already there; otherwise the widget would stay empty until
    // the next notification.
    rebuild();
}

PetSocialPreferences::~PetSocialPreferences()
{
    // A detached save can outlive this widget. It holds the coordinator, the check and the toast
    // function but no pointer to the widget, and asks the check before it says anything.
    m_guard->dispose();
}

QString PetSocialPreferences::label(Field field)
{
    switch (field) {
    case Field::visits: return QStringLiteral("允许好友串门");
    case Field::feed: return QStringLiteral("接受好友点心");
    case Field::gifts: return QStringLiteral("接受好友礼物");
    case Field::notice: break;
    }
    return QStringLiteral("显示来访提醒");
}

bool PetSocialPreferences::interactive() const
{
    const PetCoordinatorApi &c = *m_coordinator;
    // The test of home() must come before the one that dereferences it. toggle() relies on this
    // result for its own dereference. A hatchedAt of 0 counts as not hatched.
    return c.ready() && !c.acting() && !c.loading() && !c.hasPendingAction() && c.home()
           && c.home()->pet.hatchedAt > 0;
}

PetPressable *PetSocialPreferences::row(Field field) const
{
    const int index = static_cast<int>(field);
    // With no rows built the lists are empty, so even visits (0 < 0 is false) gives null.
    return index < m_rows.size() ? m_rows[index] : nullptr;
}

CustomSwitch *PetSocialPreferences::switchOf(Field field) const
{
    const int index = static_cast<int>(field);
    return index < m_switches.size() ? m_switches[index] : nullptr;
}

void PetSocialPreferences::toggle(Field field)
{
    // Tested again at the press, since this method is public and can be called without going
    // through a row's handler.
    if (!interactive()) return;
    // Every value but the pressed one is taken from the home as it is now.
    PetSocialSettings settings = PetSocialSettings::of(m_coordinator->home()->social);
    bool &value = valueOf(settings, field);
    value = !value;
    // Taken at the press, before the save starts, so that the check belongs to the session in
    // which the user chose the value.
    const AccountRequestGuard::Check check = m_guard->start();
    core::spawnDetached(petsocial::saveSettings(m_coordinator, settings, check, m_services.toast),
                        QStringLiteral("PetSocialPreferences.save"));
}

void PetSocialPreferences::rebuild()
{
    const bool shown = m_coordinator->ready() && m_coordinator->home();
    if (!shown) {
        // Deleting the body deletes its rows and switches too. The lists hold plain pointers to
        // them and must be emptied with it, or row() and switchOf() would return dangling ones.
        delete m_body;
        m_body = nullptr;
        m_rows.clear();
        m_switches.clear();
        return;
    }
    const PetSocialSettings settings = PetSocialSettings::of(m_coordinator->home()->social);
    const bool enabled = interactive();
    if (!m_body) {
        m_body = new QWidget(this);
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const Field field : kFields) {
            auto *content = new PetPreferenceRow(field != Field::notice);
            content->setMinimumHeight(kRowHeight);
            auto *line = new QHBoxLayout(content);
            line->setContentsMargins(4, 0, 4, 0);
            auto *text = new QLabel(label(field));
            text->setFont(ThemeUtil::uiFont(14));
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, PetScenePalette::current().ink());
            text->setPalette(palette);
            line->addWidget(text, 1);
            // Made with the value it shows: a panel (re)filled does not slide from off.
            auto *toggleSwitch = new CustomSwitch({.value = shownValue(settings, field)});
            // The row is the control: presses on the switch reach the row.
            toggleSwitch->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(toggleSwitch);
            auto *row = new PetPressable(content);
            column->addWidget(row);
            m_rows.append(row);
            m_switches.append(toggleSwitch);
        }
        layout()->addWidget(m_body);
    }
    // Runs after a first build as well, so values, labels and handlers are set in this one place
    // for new and existing rows.
    for (const Field field : kFields) {
        const int index = static_cast<int>(field);
        const bool value = shownValue(settings, field);
        m_switches[index]->setValue(value);
        // Drawn disabled while its row does nothing (before hatching, while busy).
        m_switches[index]->setOnChanged(enabled ? std::function<void(bool)>([this, field](bool) { toggle(field); })
                                                : std::function<void(bool)>());
        PetPressable *row = m_rows[index];
        // The spoken state is part of the label: visits switched on reads "允许好友串门，已开启".
        row->setLabel(label(field) + (value ? QStringLiteral("，已开启") : QStringLiteral("，已关闭")));
        row->setToggled(value);
        row->setOnTap(enabled ? std::function<void()>([this, field] { toggle(field); }) : std::function<void()>());
    }
}
