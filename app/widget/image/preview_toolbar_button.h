#pragma once

// An icon button of the picture preview's dark panel: round (close, paging) or rounded
// (toolbar), white icon on a translucent white ground that brightens under the
// pointer. Its label is the accessibility name and, for toolbar buttons, a tooltip
// shown after the pointer rested 800 ms on it.

#include "core/clock.h"

#include <QAbstractButton>

#include <functional>

class PreviewToolbarButton : public QAbstractButton {
public:
    static constexpr qint64 kTooltipDelayMs = 800;

    struct Params {
        QString icon;
        QString label;
        bool round = false;
        int size = 36;
        int iconSize = 20;
        bool showTooltip = true;
    };

    explicit PreviewToolbarButton(Params params, QWidget *parent = nullptr);

    void setOnClick(std::function<void()> onClick) { m_onClick = std::move(onClick); }
    void setLabel(const QString &label);
    QString label() const { return m_params.label; }
    // The compact size (30, icon 16) for narrow dialogs.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The tooltip text once the pointer rested long enough (empty otherwise).
    QString shownTooltip() const { return m_tooltipShown ? m_params.label : QString(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void applySize();

    Params m_params;
    std::function<void()> m_onClick;
    bool m_compact = false;
    bool m_hover = false;
    bool m_tooltipShown = false;
    core::TimerHandle m_tooltipTimer;
};
