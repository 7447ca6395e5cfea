/*
 * Holds the venue tiles, the flow that lays them out in rows, and the content tabs. Tiles and tabs
 * take label and click handling from `YouthDesktopAction` and add only their own painting. The
 * flow owns its tiles and uses one routine, `place`, both to position them and to work out its
 * height.
 */
#include "pages/youth/home/youth_home_sections.h"

#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_svg_icon.h"
#include "pages/youth/kit/youth_tags.h"
#include "utils/theme_util.h"

#include <QFontMetrics>
#include <QPainter>

// ---- Venue tile ------------------------------------------------------------------------------

YouthHomeVenueTile::YouthHomeVenueTile(const YouthVenueTypeEntity &type, std::function<void()> onTap, QWidget *parent)
    : YouthDesktopAction(Params{QStringLiteral("查看") + type.typeName + QStringLiteral("场所"), std::move(onTap)},
                         parent),
      m_type(type)
{
    resize(kWideWidth, kHeight);
    if (YouthSvgIcon::isDrawable(type.appIconSvg)) {
        m_icon = new YouthSvgIcon(type.appIconSvg, 20, ThemeUtil::titleColor(), this);
        // The icon is a child widget and would otherwise take the clicks that fall on it.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The tint was fixed when the icon was built, so a theme change has to set it again; the text
    // colour is read at each paint and needs only the repaint.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] {
        if (m_icon) m_icon->setTint(ThemeUtil::titleColor());
        update();
    });
}

void YouthHomeVenueTile::resizeEvent(QResizeEvent *)
{
    if (m_icon) m_icon->setGeometry(14, (height() - 20) / 2, 20, 20);
}

void YouthHomeVenueTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintYouthCardFrame(p, rect(), hovered());
    // Text starts at 42 px beside an icon and at 14 px without one. The icon figures match
    // `resizeEvent`.
    const int left = m_icon ? 14 + 20 + 8 : 14;
    const QRect textBox(left, 6, width() - left - 10, height() - 12);
    const QFont font = youth_paint::font(13, QFont::Medium);
    p.setFont(font);
    p.setPen(ThemeUtil::titleColor());
    // Two lines at most, the second cut with an ellipsis.
    const QFontMetrics metrics(font);
    QString first = m_type.typeName;
    QString second;
    if (metrics.horizontalAdvance(first) > textBox.width()) {
        // The break falls between characters, not words. If 7 of 10 characters fit, the first line
        // gets 7 and the other 3 go to the second line, elided if needed. At least one character
        // stays on the first line, however narrow the box.
        int cut = first.size();
        while (cut > 1 && metrics.horizontalAdvance(first.left(cut)) > textBox.width()) --cut;
        second = metrics.elidedText(first.mid(cut), Qt::ElideRight, textBox.width());
        first = first.left(cut);
    }
    const QString text = second.isEmpty() ? first : first + QLatin1Char('\n') + second;
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text);
}

// ---- Flow --------------------------------------------------------------------------------------

int YouthHomeTileFlow::tileWidthFor(int availableWidth)
{
    return availableWidth >= YouthHomeVenueTile::kWideFrom ? YouthHomeVenueTile::kWideWidth
                                                           : YouthHomeVenueTile::kNarrowWidth;
}

void YouthHomeTileFlow::setTiles(QList<YouthHomeVenueTile *> tiles)
{
    // The old tiles are deleted before the new list is taken, so a tile already held here must not
    // be passed in again.
    qDeleteAll(m_tiles);
    m_tiles = std::move(tiles);
    for (YouthHomeVenueTile *tile : m_tiles) {
        tile->setParent(this);
        // `setParent` hides a widget, so each tile has to be shown again.
        tile->show();
    }
    // New tiles need not change the flow's own size, so they are placed now instead of waiting for
    // a resize; `updateGeometry` then makes the layout ask for the new height.
    place(width(), true);
    updateGeometry();
}

QSize YouthHomeTileFlow::sizeHint() const { return {YouthHomeVenueTile::kWideFrom, place(std::max(width(), 300), false)}; }

int YouthHomeTileFlow::place(int width, bool apply) const
{
    const QSize tile(tileWidthFor(width), YouthHomeVenueTile::kHeight);
    return youthPlaceInRows(m_tiles, width, 10, 10, [tile](const YouthHomeVenueTile *) { return tile; }, apply);
}

// ---- Content tab ---------------------------------------------------------------------------------

YouthHomeContentTab::YouthHomeContentTab(QString contentType, QString title, QWidget *parent)
    : YouthDesktopAction(Params{title}, parent), m_contentType(std::move(contentType))
{
    setFixedHeight(40);
}

QSize YouthHomeContentTab::sizeHint() const
{
    // Measured in one weight whether selected or not, so neighbouring tabs do not shift when the
    // selection changes.
    return {QFontMetrics(youth_paint::font(15, QFont::DemiBold)).horizontalAdvance(actionParams().label) + 4, 40};
}

void YouthHomeContentTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool selected = actionParams().selected;
    p.setFont(youth_paint::font(15, selected ? QFont::Bold : QFont::Medium));
    p.setPen(selected ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
    // In the 40 px tab the text box ends at 36 and the underline fills 38 to 40, so they never
    // touch.
    p.drawText(rect().adjusted(0, 0, 0, -4), Qt::AlignCenter, actionParams().label);
    if (selected) p.fillRect(QRect(0, height() - 2, width(), 2), youth_paint::accent());
}
