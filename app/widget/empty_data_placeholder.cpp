/*
 * Paints a picture with one line of text below it, both placed from the widget's current size at
 * each paint. textRect() hangs from imageRect(), and sizeHint() uses the same font and gap of 10,
 * so these have to change together.
 */
#include "widget/empty_data_placeholder.h"

#include "utils/theme_util.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

namespace {
QPixmap picture()
{
    QPixmap pm;
    // The cache may evict the entry at any time; a miss just loads the picture again.
    if (QPixmapCache::find(QStringLiteral("sorv-empty-placeholder"), &pm)) return pm;
    pm.load(EmptyDataPlaceholder::imagePath());
    QPixmapCache::insert(QStringLiteral("sorv-empty-placeholder"), pm);
    return pm;
}

QSize pictureSize()
{
    const QSize own = QImageReader(EmptyDataPlaceholder::imagePath()).size();
    // An unreadable image yields height 0, which also keeps the division below away from a zero
    // width. Otherwise the height follows the proportions: 600 × 400 gives 300 × 200.
    if (!own.isValid() || own.width() == 0) return {EmptyDataPlaceholder::kImageWidth, 0};
    return {EmptyDataPlaceholder::kImageWidth, EmptyDataPlaceholder::kImageWidth * own.height() / own.width()};
}
} // namespace

EmptyDataPlaceholder::EmptyDataPlaceholder(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

double EmptyDataPlaceholder::imageOpacity()
{
    return ThemeUtil::isDarkMode() ? 0.55 : 1.0;
}

QSize EmptyDataPlaceholder::sizeHint() const
{
    const QFontMetrics fm(ThemeUtil::uiFont(12));
    const QSize pic = pictureSize();
    return {std::max(pic.width(), fm.horizontalAdvance(m_text)), pic.height() + 10 + fm.height()};
}

QRect EmptyDataPlaceholder::imageRect() const
{
    QSize pic = pictureSize();
    const int textBelow = 10 + QFontMetrics(ThemeUtil::uiFont(12)).height();
    // A box too short for the whole picture shows it smaller, never the text cut: the
    // message is what the box is for.
    if (pic.height() > 0 && height() < pic.height() + textBelow)
        pic = pic.scaled(pic.width(), std::max(0, height() - textBelow), Qt::KeepAspectRatio);
    // With height 400, a 200 high picture and textBelow 30, top is (400 - 230) / 2 = 85.
    const int top = (height() - (pic.height() + textBelow)) / 2;
    return QRect((width() - pic.width()) / 2, top, pic.width(), pic.height());
}

QRect EmptyDataPlaceholder::textRect() const
{
    const QFontMetrics fm(ThemeUtil::uiFont(12));
    const QRect img = imageRect();
    const int w = fm.horizontalAdvance(m_text);
    // QRect::bottom() is the last row inside the picture, hence the + 1 before the gap.
    return QRect((width() - w) / 2, img.bottom() + 1 + 10, w, fm.height());
}

void EmptyDataPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(imageOpacity());
    p.drawPixmap(imageRect(), picture());
    // Only the picture is dimmed; the text is drawn at full opacity.
    p.setOpacity(1.0);
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(ThemeUtil::subtitleColor());
    p.drawText(textRect(), Qt::AlignCenter, m_text);
}
