#pragma once

// The youth home's desktop controls. Every one is mouse-driven (hover and click, the
// hand cursor only while usable, never keyboard focus) and is one accessible button
// whose label names its action. A control without a tap action is disabled. Colours
// are read at paint time and repainted when the theme changes.

#include "widget/mouse_hover.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QPainter;

namespace youth_paint {
inline QColor accent() { return QColor::fromRgb(0x0099FF); }
QColor withAlpha(QColor colour, double alpha);
// `dark` in the dark theme, else `light`.
double pick(double dark, double light);
QFont font(double px, QFont::Weight weight = QFont::Normal);
QString elided(const QString &text, const QFont &font, int width);
void ring(QPainter &p, const QRectF &box, double diameter, double stroke, const QColor &colour);
// Clips `widget` (a picture, say) to a rounded rectangle of its own size; call on resize.
void roundCorners(QWidget *widget, double radius);
} // namespace youth_paint

// Shows `text` in the window's toast.
void youthToast(const QString &text);

// The base of every youth control: hover, click, cursor and the accessible node.
class YouthDesktopAction : public MouseHover {
    Q_OBJECT
public:
    struct Params {
        QString label;
        std::function<void()> onTap{};
        bool selected = false;
        bool isImage = false;
    };

    explicit YouthDesktopAction(Params params, QWidget *parent = nullptr);

    const Params &actionParams() const { return m_action; }
    // Replaces the label, action and flags; without an action the hover is gone at once.
    void setActionParams(Params params);
    bool isActionEnabled() const { return bool(m_action.onTap); }
    // The pointer is over an enabled control.
    bool hovered() const { return isActionEnabled() && hovering(); }
    QString accessibleLabel() const { return m_action.label; }
    // Runs the action when there is one.
    void activate();

private:
    void applyAction();

    Params m_action;
};

// A text button; while loading a ring follows the text and it is disabled.
class YouthTextAction : public YouthDesktopAction {
    Q_OBJECT
public:
    struct Params {
        QString label;
        std::function<void()> onTap{};
        bool selected = false;
        bool loading = false;
        // 12 × 8 by default; 8 × 5 for the small actions inside details.
        bool small = false;
    };

    explicit YouthTextAction(Params params, QWidget *parent = nullptr);
    const Params &params() const { return m_params; }
    void setParams(Params params);
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};

// A square icon button (34 by default).
class YouthIconAction : public YouthDesktopAction {
    Q_OBJECT
public:
    struct Params {
        QString icon; // asset path
        QString label;
        std::function<void()> onTap{};
        int size = 34;
    };

    explicit YouthIconAction(Params params, QWidget *parent = nullptr);
    const Params &params() const { return m_params; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};

// A filter button showing the current choice and a down arrow; 34 high.
class YouthFilterAction : public YouthDesktopAction {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    struct Params {
        QString label;
        std::function<void()> onTap{};
        bool selected = false;
    };

    explicit YouthFilterAction(Params params, QWidget *parent = nullptr);
    const Params &params() const { return m_params; }
    void setParams(Params params);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};

// The filled main action: 36 high, at least 84 wide, as wide as its label. While busy
// it keeps its width and active look, hides the label under a ring and is disabled.
class YouthPrimaryButton : public YouthDesktopAction {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 84;
    struct Params {
        QString label;
        std::function<void()> onTap{};
        bool busy = false;
        int height = 36;
    };

    explicit YouthPrimaryButton(Params params, QWidget *parent = nullptr);
    const Params &params() const { return m_params; }
    void setParams(Params params);
    // Enabled or busy.
    bool hasActiveLook() const { return bool(m_params.onTap) || m_params.busy; }
    QColor fillColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};
