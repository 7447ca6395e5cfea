#pragma once

// A red count badge: nothing below 1; a circle of 16 (1-9), 20 (10-99) or 24 (100 and
// more) with a 1-pixel border, showing the number or "99+". Clicks pass through it.

#include <QColor>
#include <QWidget>

#include <optional>

class CountBadge : public QWidget {
public:
    struct Params {
        int badgeCount = 0;
        std::optional<QColor> borderColor{}; // default: the theme's container colour
    };

    explicit CountBadge(Params params, QWidget *parent = nullptr);

    void setBadgeCount(int count);
    // The ring's colour; none for the theme's container colour.
    void setBorderColor(std::optional<QColor> color);
    int badgeCount() const { return m_params.badgeCount; }

    // 0 when nothing is shown.
    static int diameterFor(int count);
    // "" when nothing is shown, the number below 100, else "99+".
    static QString textFor(int count);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};
