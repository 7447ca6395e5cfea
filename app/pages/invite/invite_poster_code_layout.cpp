/*
 * Finds by bisection the largest scale at which a code fits a width, then draws it at that scale.
 * Measuring and painting take their font from the same function, so the width tested is the width
 * drawn. Each layout built from a text and scale adds to a file-wide counter, which resolve()
 * resets after checking its argument.
 */
#include "pages/invite/invite_poster_code_layout.h"

#include "utils/theme_util.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

int g_trials = 0;

QFont codeFont(double scale)
{
    QFont font = ThemeUtil::uiFont(12, QFont::Black);
    // Pixel sizes are whole and at least 1: scale 0.5 gives 46, while 0.01 gives 0.92, which is
    // floored to 0 and raised to 1.
    font.setPixelSize(std::max(1, int(std::floor(InvitePosterCodeLayout::kFontSize * scale))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, InvitePosterCodeLayout::kLetterSpacing * scale);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

InvitePosterCodeLayout::InvitePosterCodeLayout(QString text, double scale) : m_text(std::move(text)), m_scale(scale)
{
    ++g_trials;
    m_width = widthAt(m_text, scale);
    m_height = kFontSize * scale * kLineHeight;
}

QFont InvitePosterCodeLayout::font() const
{
    return codeFont(m_scale);
}

double InvitePosterCodeLayout::widthAt(const QString &code, double scale)
{
    return QFontMetricsF(codeFont(scale)).horizontalAdvance(code);
}

int InvitePosterCodeLayout::trialsOfLastResolve()
{
    return g_trials;
}

InvitePosterCodeLayout InvitePosterCodeLayout::resolve(const QString &code, double maxWidth)
{
    if (!std::isfinite(maxWidth) || maxWidth <= 0) throw ArgumentError("must be finite and greater than zero");
    g_trials = 0;
    InvitePosterCodeLayout full(code, 1.0);
    if (full.width() <= maxWidth) return full;
    InvitePosterCodeLayout smallest(code, kMinScale);
    if (smallest.width() > maxWidth) throw ArgumentError("is too narrow to render the invite code");
    // Throughout the search low is a scale that fits and high one that does not; the first trial
    // is at 0.505.
    double low = kMinScale;
    double high = 1.0;
    InvitePosterCodeLayout best = smallest;
    for (int i = 0; i < kHalvings; ++i) {
        const double mid = (low + high) / 2;
        InvitePosterCodeLayout trial(code, mid);
        if (trial.width() <= maxWidth) {
            low = mid;
            best = trial;
        } else {
            high = mid;
        }
    }
    return best;
}

QRectF InvitePosterCodeLayout::resolveBounds(const QRectF &qrSquare)
{
    // A QR square starting at x 500 gives a box from 130 to 464.
    return QRectF(QPointF(130, 846), QPointF(qrSquare.left() - 12 - 24, 946));
}

void InvitePosterCodeLayout::paint(QPainter &p, const QRectF &box) const
{
    p.save();
    p.setFont(font());
    p.setPen(color());
    // At scale 1 the line is 99.36 high, so in a box of 100 it starts 0.32 below the top.
    const double top = box.top() + (box.height() - m_height) / 2;
    p.drawText(QRectF(box.left(), top, std::max(m_width, box.width()) + 1, m_height), Qt::AlignLeft | Qt::AlignVCenter,
               m_text);
    p.restore();
}
