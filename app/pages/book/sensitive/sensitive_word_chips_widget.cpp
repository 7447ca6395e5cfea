#include "pages/book/sensitive/sensitive_word_chips_widget.h"

#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSensitiveChipPadding = 10;
constexpr int kSensitiveMarkSize = 10;
constexpr int kSensitiveMarkGap = 6;
constexpr int kSensitiveChipFontSize = 13;

} // namespace

SensitiveWordChipsWidget::SensitiveWordChipsWidget(std::function<void(int)> onDelete, QWidget *parent)
    : QWidget(parent), m_onDelete(std::move(onDelete))
{
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SensitiveWordChipsWidget::setWords(const QStringList &words)
{
    if (words == m_words) return;
    m_words = words;
    m_rects = layoutChips(width());
    updateGeometry();
    update();
}

QList<QRect> SensitiveWordChipsWidget::layoutChips(int width) const
{
    QList<QRect> rects;
    rects.reserve(m_words.size());
    const QFontMetrics metrics(ThemeUtil::uiFont(kSensitiveChipFontSize));
    const int usable = std::max(width, 60);
    int x = 0;
    int y = 0;
    for (const QString &word : m_words) {
        const int textWidth = std::min(metrics.horizontalAdvance(word), usable - 2 * kSensitiveChipPadding - kSensitiveMarkSize - kSensitiveMarkGap);
        const int w = textWidth + 2 * kSensitiveChipPadding + kSensitiveMarkSize + kSensitiveMarkGap;
        if (x > 0 && x + w > usable) {
            x = 0;
            y += kChipHeight + kSpacing;
        }
        rects.append(QRect(x, y, w, kChipHeight));
        x += w + kSpacing;
    }
    return rects;
}

int SensitiveWordChipsWidget::heightForWidth(int width) const
{
    const QList<QRect> rects = layoutChips(width);
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

QSize SensitiveWordChipsWidget::sizeHint() const
{
    return QSize(300, heightForWidth(width() > 0 ? width() : 300));
}

QRect SensitiveWordChipsWidget::deleteMarkRect(int chip) const
{
    if (chip < 0 || chip >= m_rects.size()) return {};
    const QRect r = m_rects[chip];
    return QRect(r.right() - kSensitiveChipPadding - kSensitiveMarkSize + 1, r.top() + (r.height() - kSensitiveMarkSize) / 2, kSensitiveMarkSize, kSensitiveMarkSize);
}

void SensitiveWordChipsWidget::tapDelete(int chip)
{
    if (chip >= 0 && chip < m_words.size() && m_onDelete) m_onDelete(chip);
}

void SensitiveWordChipsWidget::resizeEvent(QResizeEvent *)
{
    m_rects = layoutChips(width());
}

void SensitiveWordChipsWidget::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(ThemeUtil::uiFont(kSensitiveChipFontSize));
    const QFontMetrics metrics(p.font());
    const QColor fill = ThemeUtil::pageBgColor();
    for (int i = 0; i < m_rects.size() && i < m_words.size(); ++i) {
        const QRect r = m_rects[i];
        if (!r.intersects(event->rect())) continue;
        QPainterPath path;
        path.addRoundedRect(QRectF(r), kChipHeight / 2.0, kChipHeight / 2.0);
        p.fillPath(path, fill);
        const QRect textRect(r.left() + kSensitiveChipPadding, r.top(), r.width() - 2 * kSensitiveChipPadding - kSensitiveMarkSize - kSensitiveMarkGap,
                             r.height());
        p.setPen(ThemeUtil::titleColor());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(m_words[i], Qt::ElideRight, textRect.width()));
        SvgAssetWidget::paint(p, QRectF(deleteMarkRect(i)), QStringLiteral("assets/svgs/close.svg"), kSensitiveMarkSize,
                              ThemeUtil::mutedTextColor());
    }
}

void SensitiveWordChipsWidget::mouseMoveEvent(QMouseEvent *event)
{
    bool overMark = false;
    for (int i = 0; i < m_rects.size() && !overMark; ++i)
        overMark = deleteMarkRect(i).adjusted(-4, -4, 4, 4).contains(event->position().toPoint());
    setCursor(overMark ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SensitiveWordChipsWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < m_rects.size(); ++i) {
        if (deleteMarkRect(i).adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
            tapDelete(i);
            return;
        }
    }
}
