#pragma once

// The root wrapper that drives behaviour analytics: it watches the main window (shown,
// not minimised, focused), the network, the account session and the main page's tab,
// and pulses the coordinator every 5 s, re-checking the window every 30 s. A window
// answer that arrives after a later check or hide is dropped (generation counter), so a
// late "focused" cannot override a minimise.
//
// BehaviorPanel reports a feature as on screen while it is shown (the speech panel for
// reading, the pet dialog for the pet).

#include "data/analytics/behavior_record.h"
#include "event/event_bus.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace core {
class TimerHandle;
}

class BehaviorScope : public QWidget {
public:
    static constexpr qint64 kTickMs = 5'000;
    static constexpr qint64 kWindowCheckMs = 30'000;

    explicit BehaviorScope(QWidget *child, QWidget *parent = nullptr);
    ~BehaviorScope() override;

    QWidget *child() const { return m_child; }
    int checkGeneration() const { return m_generation; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void begin();
    void checkWindow();
    void markHidden();
    void onWindowChanged();
    void applyNetwork();

    QWidget *m_child;
    bool m_begun = false;
    int m_generation = 0;
    qint64 m_lastCheckAt = 0;
    std::unique_ptr<core::TimerHandle> m_timer;
    std::vector<EventSubscription> m_subscriptions;
    std::vector<QMetaObject::Connection> m_connections;
};

class BehaviorPanel : public QWidget {
public:
    BehaviorPanel(BehaviorFeature feature, QWidget *child, QWidget *parent = nullptr);
    ~BehaviorPanel() override;

    BehaviorFeature feature() const { return m_feature; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    BehaviorFeature m_feature;
    bool m_open = false;
};
