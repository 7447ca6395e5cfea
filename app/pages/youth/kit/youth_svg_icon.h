#pragma once

// A venue type's icon, drawn from the SVG text the service sends, in one tint colour.
// The text is cleaned before the renderer sees it: the renderer would follow an
// <image> or a non-local link to a file on this machine, so every <image> element and
// every href that is not a fragment ("#…") is dropped; text that is not readable XML
// draws nothing. Each distinct text is cleaned and parsed once per process.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

class YouthSvgIcon : public QWidget {
    Q_OBJECT
public:
    // The longest icon text drawn, in characters (after trimming).
    static constexpr int kMaxLength = 23999;

    YouthSvgIcon(QString svg, int size, QColor tint, QWidget *parent = nullptr);
    void setTint(QColor tint);
    // False for text that is not drawable: then the widget stays hidden.
    bool hasIcon() const { return m_drawable; }

    // Trimmed text of 1..kMaxLength characters.
    static bool isDrawable(const QString &svg);
    // The text without <image> elements and non-fragment links; empty when it is not
    // readable XML.
    static QByteArray sanitize(const QString &svg);
    // Draws the icon into `box`, tinted; nothing for text that is not drawable.
    static void paint(QPainter &p, const QRectF &box, const QString &svg, const QColor &tint);
    // How many texts were parsed so far (diagnostics and tests).
    static int parseCount();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_svg;
    QColor m_tint;
    bool m_drawable = false;
};
