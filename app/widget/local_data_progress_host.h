#pragma once

// Lays the local-data progress over the whole application: while a progress is set,
// a sync feedback host over a barrier covers the child, takes every click and key
// and the keyboard focus, and shows the progress card; when the progress returns to
// none the cover goes and the child can be used again.

#include "data/local/local_data_progress.h"
#include "event/event_bus.h"

#include <QPointer>
#include <QWidget>

class SyncFeedbackHost;

class LocalDataProgressHost : public QWidget {
public:
    explicit LocalDataProgressHost(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The cover while a progress is set, else null.
    SyncFeedbackHost *overlay() const { return m_overlay; }

    // Follows `progress` (what the change event carries).
    void apply(LocalDataProgress::Ptr progress);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_child;
    QPointer<SyncFeedbackHost> m_overlay;
    EventSubscription m_subscription;
};
