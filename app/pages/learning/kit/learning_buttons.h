#pragma once

// The learning centre's three buttons: a square icon button (with a progress ring while
// its action runs), a filled primary button and an outlined plain one. Each is enabled
// only with an action (and, where it has one, while not loading); a disabled button
// shows the arrow pointer and ignores clicks. One accessible button each.

#include "widget/mouse_hover.h"

#include <QFont>
#include <QString>

#include <functional>

class QPainter;

namespace learning_paint {
// A progress ring `diameter` across with `stroke`, centred in `box`.
void progressRing(QPainter &p, const QRectF &box, double diameter, double stroke, const QColor &color);
// The UI face at `px` device-independent pixels, fractions included (a pixel size is
// whole, so a fraction goes through the point size at the layout's 96 dpi).
QFont font(double px, QFont::Weight weight = QFont::Normal);
// `text` elided to `width` in `font`.
QString elided(const QString &text, const QFont &font, int width);
// A box rounded by `radius` just inside `rect`, filled with `fill` and outlined in the border colour.
void outlinedBox(QPainter &p, const QRect &rect, double radius, const QColor &fill);
// A list row of `size`: the hover fill (else the container colour), a separator along its
// foot and a chevron at its right end.
void listRow(QPainter &p, QSize size, bool hovering);
} // namespace learning_paint

// A clickable element's parameters: the pointing hand, and a click runs `onTap` when there is one.
MouseHover::Params learningTapParams(std::function<void()> onTap);

class LearningIconButton : public MouseHover {
public:
    static constexpr int kSize = 34;
    static constexpr int kIconSize = 18;
    static constexpr int kRingSize = 14;

    struct Params {
        QString icon; // asset path, "assets/svgs/close.svg"
        QString label;
        std::function<void()> onTap{};
        bool loading = false;
    };

    explicit LearningIconButton(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    bool isActive() const { return m_params.onTap && !m_params.loading; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};

class LearningPrimaryButton : public MouseHover {
public:
    static constexpr int kHeight = 34;

    struct Params {
        QString text;
        std::function<void()> onPressed{};
        bool loading = false;
    };

    explicit LearningPrimaryButton(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    bool isActive() const { return m_params.onPressed && !m_params.loading; }
    QColor fillColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};

class LearningPlainButton : public MouseHover {
public:
    static constexpr int kHeight = 34;

    struct Params {
        QString text;
        std::function<void()> onPressed{};
    };

    explicit LearningPlainButton(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    bool isActive() const { return bool(m_params.onPressed); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};
