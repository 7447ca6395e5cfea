#pragma once

// The community page's painted buttons: the toolbar's primary and outlined buttons
// (glyph and label, or the glyph alone when compact), the tab chips, the square icon
// buttons, the side cards' wide filled buttons and the small text actions. One
// accessible button each, labelled with its text (or its accessible name).

#include <QAbstractButton>
#include <QColor>
#include <QString>

class CircleActionButton : public QAbstractButton {
public:
    enum class Kind {
        primary,  // filled with the title colour, glyph and label in the container colour
        outline,  // bordered, the hover colour as fill under the pointer
        chip,     // a tab chip; checked = selected (filled, semi-bold)
        icon,     // a square bordered glyph button
        wide,     // a side card's filled button (34 high); disabled: page background, muted label
        text,     // a 12.5 px text action, accent blue under the pointer
    };

    CircleActionButton(Kind kind, const QString &label, const QString &glyph = {}, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setCompact(bool compact);
    bool compact() const { return m_compact; }
    void setGlyph(const QString &glyph);
    const QString &glyph() const { return m_glyph; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;

    Kind m_kind;
    QString m_glyph;
    bool m_compact = false;
    bool m_hover = false;
};
