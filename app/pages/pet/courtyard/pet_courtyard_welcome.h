#pragma once

// Two small parts of the pet scene. The welcome card stands in for the courtyard while
// no home is loaded: logged out (with "去登录"), opening, or not connected (with the
// error and "重试"). The sync notice tops several panels: it tells that the last action
// is unconfirmed, the state is out of date or writing waits for the clock, with a button
// that refreshes.

#include "data/pet/pet_change_notifier.h"

#include <QWidget>

#include <memory>

class PetCoordinatorApi;
class PetGameButton;
class PetSceneLogic;
class QBoxLayout;
class QLabel;

class PetCourtyardWelcome : public QWidget {
public:
    struct State {
        QString title;
        QString message; // empty: none
        QString button;  // empty: none
        bool operator==(const State &) const = default;
    };
    // What the card says: logged in or not, the coordinator refreshing, its error text.
    static State decide(bool loggedIn, bool refreshing, const QString &errorText);

    PetCourtyardWelcome(std::shared_ptr<PetSceneLogic> scene, QWidget *parent = nullptr);
    void refresh();
    const State &state() const { return m_state; }
    PetGameButton *button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<PetSceneLogic> m_scene;
    State m_state;
    QBoxLayout *m_layout = nullptr;
    QWidget *m_picture = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    PetGameButton *m_button = nullptr;
};

class PetSyncNotice : public QWidget {
public:
    struct State {
        bool shown = false;
        QString text;
        QString button;
        bool enabled = false;
        bool operator==(const State &) const = default;
    };
    static State decide(const PetCoordinatorApi &coordinator);

    explicit PetSyncNotice(PetCoordinatorApi &coordinator, QWidget *parent = nullptr);
    void refresh();
    const State &state() const { return m_state; }
    PetGameButton *button() const { return m_button; }

private:
    PetCoordinatorApi &m_coordinator;
    State m_state;
    QLabel *m_text = nullptr;
    PetGameButton *m_button = nullptr;
    PetChangeNotifier::Subscription m_subscription;
};
