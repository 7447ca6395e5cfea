#pragma once

// The shared button of dialog bottom bars: 30 high, at least 76 wide, the label centred
// in the container colour on a background chosen by its style. Without `onPressed` it
// is disabled: drawn at 45 %, the arrow pointer, clicks ignored. Hovering an enabled
// button dims it to 84 %; opacity changes take 150 ms.

#include "widget/ui_animation.h"

#include <QAbstractButton>
#include <QMargins>

#include <functional>

enum class DesktopDialogActionStyle { secondary, primary, destructive };

class DesktopDialogActionButton : public QAbstractButton {
public:
    struct Params {
        QString label;
        std::function<void()> onPressed{};
        DesktopDialogActionStyle style = DesktopDialogActionStyle::primary;
        int minWidth = 76;
        int height = 30;
        QMargins labelInsets{16, 0, 16, 0};
        QString semanticLabel{};
    };

    static constexpr int kFadeMs = 150;

    explicit DesktopDialogActionButton(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    void setOnPressed(std::function<void()> fn);
    // A new label (a button whose action is under way says so).
    void setLabel(const QString &label);
    // The opacity drawn now, and the one it is moving to.
    double currentOpacity() const;
    double targetOpacity() const;
    QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();

    Params m_params;
    bool m_hover = false;
    UiAnimation m_fade;
    double m_from = 1.0;
    double m_to = 1.0;
};
