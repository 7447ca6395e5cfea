#pragma once

// Root wrapper that keeps text at its nominal size. Qt widgets already ignore the
// platform's text-size setting for fonts sized in pixels, which is how every text of the
// application is sized, so this only holds the child and the scale it promises (1.0).

#include <QWidget>

class MaxScaleTextWidget : public QWidget {
public:
    MaxScaleTextWidget(double maxScale, QWidget *child, QWidget *parent = nullptr);

    double maxScale() const { return m_maxScale; }
    QWidget *child() const { return m_child; }

private:
    double m_maxScale;
    QWidget *m_child;
};
