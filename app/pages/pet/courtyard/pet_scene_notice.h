#pragma once

// The notice strip of a courtyard scene: it tells that the last action is unconfirmed,
// that the pet's state is out of date, or that writing waits for the clock, and a tap
// refreshes. Shows "正在更新…" while the coordinator loads; cannot be tapped while it
// loads or acts. With nothing to tell it is a 12 px gap.

#include "data/pet/pet_change_notifier.h"

#include <QString>
#include <QWidget>

class PetCoordinator;
class PetCoordinatorApi;
class PetPressable;
class QLabel;
class SvgAssetWidget;

class PetSceneNotice : public QWidget {
public:
    static constexpr int kGap = 12;
    static constexpr int kRowHeight = 48;
    static constexpr int kRowGap = 8;

    // What the strip shows for a coordinator's flags.
    struct State {
        bool shown = false;
        QString label;          // what it reports
        QString text;           // what it shows ("正在更新…" while loading)
        bool tappable = false;
        QString accessibleText;
        bool operator==(const State &) const = default;
    };
    struct Inputs {
        bool ready = false;
        bool hasHome = false;
        bool stale = false;
        QString clockNotice;
        bool hasPendingAction = false;
        bool loading = false;
        bool acting = false;
    };
    static State decide(const Inputs &in);

    // The process's coordinator (there is only one).
    explicit PetSceneNotice(PetCoordinator &coordinator, QWidget *parent = nullptr);
    explicit PetSceneNotice(PetCoordinatorApi &coordinator, QWidget *parent = nullptr);

    const State &state() const { return m_state; }
    PetPressable *pressable() const { return m_pressable; }
    // Shows `state` (the coordinator's next change shows its own again).
    void showState(const State &state);

private:
    void rebuild();

    PetCoordinatorApi &m_coordinator;
    State m_state;
    QWidget *m_row = nullptr;
    PetPressable *m_pressable = nullptr;
    QLabel *m_text = nullptr;
    SvgAssetWidget *m_icon = nullptr;
    PetChangeNotifier::Subscription m_subscription;
};
