#pragma once

// A text of at most `maxLines` lines ending in "…" when cut; only a cut text shows the
// whole text in a tooltip once the pointer has rested on it for 800 ms.

#include "core/clock.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class OverflowTooltipText : public QWidget {
public:
    struct Style {
        QFont font;
        QColor color{}; // default: the theme's title colour
        double lineHeight = 0;
    };
    struct Params {
        QString text;
        Style style;
        int maxLines = 1;
    };

    static constexpr int kTooltipDelayMs = 800;

    explicit OverflowTooltipText(Params params, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_params.text; }
    // Whether the text is cut at the current width (and so has a tooltip).
    bool isTruncated() const;
    // The tooltip text shown now (empty when none is shown).
    QString shownTooltip() const { return m_shownTooltip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Params m_params;
    core::TimerHandle m_tooltipTimer;
    QString m_shownTooltip;
};
