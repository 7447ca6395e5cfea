#pragma once

// The invitation code on the poster: one line at the largest size that fits its box.
// At scale s the style is 92·s pixels, weight 900, letter spacing 4·s, line height
// 1.08; scale 1 is tried first, then 0.01, then exactly 16 halvings between them keep
// the largest scale found to fit (at most 18 trials, only the best one kept).

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <stdexcept>

class QPainter;

class InvitePosterCodeLayout {
public:
    static constexpr double kFontSize = 92;
    static constexpr double kLetterSpacing = 4;
    static constexpr double kLineHeight = 1.08;
    static constexpr int kHalvings = 16;
    static constexpr double kMinScale = 0.01;
    static QColor color() { return QColor::fromRgba(0xFF20242A); }

    // A bad maxWidth: "must be finite and greater than zero", or "is too narrow to
    // render the invite code".
    class ArgumentError : public std::invalid_argument {
    public:
        explicit ArgumentError(const char *message) : std::invalid_argument(message) {}
    };

    // Throws ArgumentError.
    static InvitePosterCodeLayout resolve(const QString &code, double maxWidth);
    // The code's box beside the QR square: from x 130, y 846 to 12 + 24 left of the
    // square, 100 high.
    static QRectF resolveBounds(const QRectF &qrSquare);

    QString text() const { return m_text; }
    double scale() const { return m_scale; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    QFont font() const;
    // Left edge at the box's left, vertically centred in it.
    void paint(QPainter &p, const QRectF &box) const;

    // The width of `code` on one line at `scale`, letter spacing included.
    static double widthAt(const QString &code, double scale);
    // Layouts made while fitting (for checks of the search).
    static int trialsOfLastResolve();

private:
    InvitePosterCodeLayout(QString text, double scale);

    QString m_text;
    double m_scale = 1;
    double m_width = 0;
    double m_height = 0;
};
