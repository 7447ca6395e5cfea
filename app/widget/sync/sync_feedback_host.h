#pragma once

// The overlay host of the floating sync card: its child fills it, and the card floats
// above at the top centre (360 wide, 44 from the top, at least 24 from either side) on
// a transparent surface, so everything outside the card still reaches the child.
//
// The application wraps every page in one host without a progress (the card follows
// sync events). While a local-data progress shows, a second host is laid over the
// whole window: its child is a transparent barrier that takes every click and key and
// cannot be dismissed, and its card shows that progress.

#include "data/local/local_data_progress.h"

#include <QPointer>
#include <QWidget>

class SyncProgressFloatingWidget;

// Takes every pointer and key event and keeps the focus, so nothing below it can be
// used or focused while it shows.
class LocalDataBarrier : public QWidget {
public:
    explicit LocalDataBarrier(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
};

class SyncFeedbackHost : public QWidget {
public:
    static constexpr int kCardWidth = 360;
    static constexpr int kCardTop = 44;
    static constexpr int kSideInset = 24;

    explicit SyncFeedbackHost(QWidget *child, LocalDataProgress::Ptr progress = nullptr, QWidget *parent = nullptr);

    // A host over a barrier, showing `progress`.
    static SyncFeedbackHost *overLocalDataProgress(LocalDataProgress::Ptr progress, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    SyncProgressFloatingWidget *card() const { return m_card; }
    LocalDataProgress::Ptr progress() const;
    void setProgress(LocalDataProgress::Ptr progress);

    // Where the card sits for the host's current size.
    QRect cardGeometry() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();

    QPointer<QWidget> m_child;
    SyncProgressFloatingWidget *m_card;
};
