#pragma once

// Two small parts of the community home: the panel every bar and side card sits on
// (container colour, the community border, radius, the panel shadow) and the progress
// ring of a given size and colour that turns while it is shown.

#include "core/clock.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class CirclePanelCard : public QWidget {
public:
    explicit CirclePanelCard(QWidget *parent = nullptr, double radius = 12);
    ~CirclePanelCard() override;

    double radius() const { return m_radius; }
    // The shadow reaches beyond the card, so the parent draws it below the card while
    // painting itself (it is clipped to the parent, as a drop shadow on a page is).
    bool shadowHostInstalled() const { return m_host != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachToParent();
    void paintShadowOn(QWidget *host);

    double m_radius;
    QPointer<QWidget> m_host;
};

class CircleSpinner : public QWidget {
public:
    // One turn of the arc, in milliseconds.
    static constexpr int kPeriodMs = 1000;

    CircleSpinner(int side, QColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(m_side, m_side); }

    // The arc's start in degrees (clockwise from the top) at this moment.
    double angle() const;
    // Whether the ring turns now (it is shown and motion is not to be reduced).
    bool isTurning() const { return m_tick.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    QColor m_color;
    qint64 m_started = 0;
    core::TimerHandle m_tick;
};
