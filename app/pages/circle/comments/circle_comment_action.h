#pragma once

// The small text-or-icon action of the comment views: an icon (tinted) and/or a label,
// the accent colour while active, the placeholder colour when disabled (no tap), the
// page background behind it while active or hovered. A button for accessibility, named
// by its label, selected while active. An expander also draws a small chevron after its
// label, pointing to where the list goes (down: more comes, up: it folds).

#include "pages/circle/kit/circle_hover.h"

#include <QAbstractButton>

#include <functional>

class CircleCommentAction : public CircleHoverButton {
    Q_OBJECT
public:
    enum class Chevron { none, down, up };
    struct Params {
        QString label;
        QString icon; // SVG asset, or empty
        std::function<void()> onTap; // none: disabled
        bool active = false;
        bool showLabel = false;
        Chevron chevron = Chevron::none;
    };
    explicit CircleCommentAction(Params params, QWidget *parent = nullptr);

    void setParams(Params params);
    const Params &params() const { return m_params; }
    QColor colour() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool showsLabel() const { return m_params.icon.isEmpty() || m_params.showLabel; }

    Params m_params;
};
