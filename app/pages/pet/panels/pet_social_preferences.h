#pragma once

// The four switches of the courtyard's settings with which the author decides what
// friends may do in the own courtyard. Each row is the control (its switch takes no
// pointer input of its own); a press saves the opposite value through the coordinator
// and the switch shows the new value once the coordinator's home carries it. Rows are
// enabled only while the coordinator is ready and idle and the pet has hatched; nothing
// shows while the home has no social summary. UI thread only.

#include "data/pet/pet_change_notifier.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AccountRequestGuard;
class CustomSwitch;
class PetCoordinatorApi;
class PetPressable;
struct PetSocialSettings;

class PetSocialPreferences : public QWidget {
public:
    enum class Field { visits, feed, gifts, notice };
    static constexpr int kRowHeight = 50;

    struct Services {
        PetCoordinatorApi *coordinator = nullptr;          // none: the process's coordinator
        std::function<void(const QString &)> toast;       // none: the application's toast
        std::function<qint64()> session;                  // none: the account's generation
    };

    explicit PetSocialPreferences(QWidget *parent = nullptr);
    explicit PetSocialPreferences(Services services, QWidget *parent = nullptr);
    ~PetSocialPreferences() override;

    static QString label(Field field);
    bool interactive() const;
    // The row of a field (null while nothing shows).
    PetPressable *row(Field field) const;
    CustomSwitch *switchOf(Field field) const;
    // Saves the opposite of the field's value; nothing while not interactive.
    void toggle(Field field);

private:
    void rebuild();

    Services m_services;
    PetCoordinatorApi *m_coordinator;
    std::unique_ptr<AccountRequestGuard> m_guard;
    QList<PetPressable *> m_rows;
    QList<CustomSwitch *> m_switches;
    QWidget *m_body = nullptr;
    PetChangeNotifier::Subscription m_subscription;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
