#pragma once

// The one click-through layer over the window that paints every bullet comment and
// entry notice of SpellingDanmakuManager where it is at this moment. It never takes the
// pointer or the keyboard focus.

#include <QWidget>

class SpellingDanmakuCanvas : public QWidget {
public:
    explicit SpellingDanmakuCanvas(QWidget *parent = nullptr);
    ~SpellingDanmakuCanvas() override;

    // As large as the layer allows: it covers the whole window.
    QSize sizeHint() const override { return {100000, 100000}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
