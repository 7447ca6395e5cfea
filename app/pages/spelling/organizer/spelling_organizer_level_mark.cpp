/*
 * Paints an organizer level as two small widgets, both coloured by the level's band. The badge
 * owns a mark as its child and paints only the pill and the name; the child then draws its square
 * on top. Level and name are set at construction and have no setters, so another level needs a new
 * widget. Both widgets let mouse events through to what lies beneath them.
 */
#include "pages/spelling/organizer/spelling_organizer_level_mark.h"

#include "pages/spelling/organizer/spelling_organizer_info.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

SpellingOrganizerLevelMark::SpellingOrganizerLevelMark(qint64 level, int side, QWidget *parent)
    : QWidget(parent), m_level(level), m_side(side)
{
    setObjectName(QStringLiteral("spellingOrganizerLevelMark"));
    setFixedSize(side, side);
    // One node for assistive technology; the digits inside are not read on their own.
    setAccessibleName(accessibleText(level));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString SpellingOrganizerLevelMark::accessibleText(qint64 level)
{
    return QStringLiteral("主理等级 ") + QString::number(level) + QStringLiteral(" 级");
}

// Starts at 70% of the side and steps down until the digits fit with 2 pixels free on each side: a
// side of 16 starts at 11 and must fit 12. The search stops at 6 even if a long number is still
// wider.
int SpellingOrganizerLevelMark::numberPixelSize(qint64 level, int side)
{
    // Fixed pixel sizes: the system text size does not grow the mark.
    const QString text = QString::number(level);
    const int inner = std::max(4, side - 4);
    int px = std::max(6, int(side * 0.7));
    while (px > 6) {
        const QFontMetrics metrics(ThemeUtil::uiFont(px, QFont::Bold));
        if (metrics.horizontalAdvance(text) <= inner && metrics.capHeight() <= inner) break;
        --px;
    }
    return px;
}

QSize SpellingOrganizerLevelMark::sizeHint() const
{
    return {m_side, m_side};
}

void SpellingOrganizerLevelMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SpellingOrganizerBand band = SpellingOrganizerBand::forLevel(m_level);
    // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole outline inside
    // the widget and on full pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.setBrush(band.gradientEnd.darker(115));
    p.drawRoundedRect(box, 3.5, 3.5);
    p.setPen(Qt::white);
    p.setFont(ThemeUtil::uiFont(numberPixelSize(m_level, m_side), QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_level));
}

SpellingOrganizerBadge::SpellingOrganizerBadge(qint64 level, const QString &levelName, QWidget *parent)
    : QWidget(parent), m_level(level), m_name(levelName)
{
    setObjectName(QStringLiteral("spellingOrganizerBadge"));
    m_mark = new SpellingOrganizerLevelMark(level, 14, this);
    // (20 - 14) / 2 = 3, the same gap above, below and to the left.
    m_mark->move(3, (kHeight - 14) / 2);
    // The level name is the service's text: shown as typed, never as markup.
    setToolTip(PlainTextLabel::toolTip(levelName));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SpellingOrganizerBadge::sizeHint() const
{
    const QFontMetrics metrics(ThemeUtil::uiFont(11, QFont::Medium));
    const int text = m_name.isEmpty() ? 0 : metrics.horizontalAdvance(m_name) + 6;
    // The 3 + 14 + 4 before the name is repeated in paintEvent, and the two must change together.
    // A name 40 wide gives 21 + 46 + 2 = 69; painting then has 69 - 21 - 6 = 42 for it, so it is
    // not cut. Past kMaxWidth the name is elided.
    return {std::min(kMaxWidth, 3 + 14 + 4 + text + 2), kHeight};
}

void SpellingOrganizerBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SpellingOrganizerBand band = SpellingOrganizerBand::forLevel(m_level);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The band's shadow as a soft outline, then the gradient body and its border.
    p.setPen(QPen(band.badgeShadow, 2));
    p.setBrush(Qt::NoBrush);
    // Drawn before the body, which then covers the inner part of this stroke. A radius of half the
    // height makes the ends full half circles.
    p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), box.height() / 2, box.height() / 2);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, band.gradientStart);
    gradient.setColorAt(1, band.gradientEnd);
    p.setBrush(gradient);
    p.setPen(QPen(band.badgeBorder, 1));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (m_name.isEmpty()) return;
    const QFont font = ThemeUtil::uiFont(11, QFont::Medium);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRect textRect(3 + 14 + 4, 0, width() - (3 + 14 + 4) - 6, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(m_name, Qt::ElideRight, textRect.width()));
}
