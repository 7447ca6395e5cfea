#pragma once

// The unsynced-content tip of the bookshelf and memo top bars, left of the sync button:
// a guest with local content is invited to log in ("登录后，可备份数据到云端"); a
// logged-in author with changes waiting for upload sees "有内容未云备份", which opens
// the data sync dialog; otherwise nothing.

#include "event/event_bus.h"

#include <QWidget>

#include <vector>

class GuestLoginTip;
class MouseHover;

class DirtyTipWidget : public QWidget {
public:
    enum class Mode { none, guest, dirty };

    explicit DirtyTipWidget(QWidget *parent = nullptr);
    ~DirtyTipWidget() override;

    Mode mode() const { return m_mode; }
    // The text shown ("" for nothing).
    QString text() const;
    // The link or the guest tip while shown.
    QWidget *tip() const;

private:
    void rebuild();

    Mode m_mode = Mode::none;
    GuestLoginTip *m_guestTip = nullptr;
    MouseHover *m_dirtyLink = nullptr;
    std::vector<EventSubscription> m_subscriptions;
};
