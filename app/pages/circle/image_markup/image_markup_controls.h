#pragma once

// The controls of the image markup editor's dark panel, all one painted button: the
// title bar's plain and prominent buttons, the tool and action buttons (a disc with an
// icon above a label), the colour swatches and the crop bar's chips. A disabled control
// is dimmed, does nothing and shows the plain pointer.

#include <QAbstractButton>
#include <QColor>

class ImageMarkupButton : public QAbstractButton {
public:
    enum class Kind {
        plain,     // "取消"
        prominent, // "完成": white with dark text
        tool,      // disc with an icon above a short label
        swatch,    // a colour disc, ringed when current
        chip,      // a ratio chip of the crop bar
        apply,     // the crop bar's apply button
    };

    ImageMarkupButton(Kind kind, const QString &label, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setIcon(const QString &assetPath) { m_icon = assetPath; update(); }
    QString iconPath() const { return m_icon; }
    void setColor(const QColor &color) { m_color = color; update(); }
    QColor color() const { return m_color; }
    // The current tool, colour or chip (drawn inverted or ringed).
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Enables or disables, with the matching pointer.
    void setUsable(bool usable);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    Kind m_kind;
    QString m_icon;
    QColor m_color;
    bool m_active = false;
    bool m_hover = false;
};
