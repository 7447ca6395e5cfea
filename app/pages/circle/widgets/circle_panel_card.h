#pragma once

// Two small parts of the community home: the panel every bar and side card sits on
// (container colour, the community border, radius, the panel shadow) and a still
// progress ring of a given size and colour.

#include <QColor>
#include <QWidget>

class CirclePanelCard : public QWidget {
public:
    explicit CirclePanelCard(QWidget *parent = nullptr, double radius = 12);
    // The card's content margins keep room for the shadow below it.
    static constexpr int kShadowRoom = 0;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
};

class CircleSpinner : public QWidget {
public:
    CircleSpinner(int side, QColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
    QColor m_color;
};
