#pragma once

// The outlined footer button of community lists: "加载更多" while more can be loaded,
// a disabled "没有更多了" (or "评论加载中") otherwise. The box (34 high, at least 104
// wide, 16 of inner space each side, radius 6) is centred in the width it is given;
// only the box reacts. Disabled: 55 % opacity, the arrow cursor, taps ignored. One
// accessible button with the label as its text.

#include <QAbstractButton>

#include <functional>

class CircleLoadMoreButton : public QAbstractButton {
public:
    static constexpr int kHeight = 34;
    static constexpr int kMinWidth = 104;
    static constexpr int kPadding = 16;
    static constexpr double kDisabledOpacity = 0.55;

    // Enabled exactly when `onTap` is given.
    explicit CircleLoadMoreButton(const QString &label, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setState(const QString &label, std::function<void()> onTap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The box within the widget.
    QRect boxRect() const;
    bool isHovering() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void updateCursor(const QPoint &pos);

    std::function<void()> m_onTap;
    bool m_hover = false;
};
