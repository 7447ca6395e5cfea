/*
 * Builds the small widgets of the points pages: coin, badge tag, goods picture, action button,
 * label, link, top bar and scroll area. The widget classes fix their size in the constructor and
 * draw from members set there; hover in the button is the state that changes with the mouse. The
 * free functions return widgets without a parent, so the caller must place them in a layout or
 * under a parent that then owns them. Painted widgets read ThemeUtil colours at each paint, while
 * labels and scroll bars keep the colours they were built with.
 */
#include "pages/points/points_parts.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/cached_image.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/svg_asset_widget.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QColor kBadgeOrange(0xFF, 0x8A, 0x1F);

// The gift on an accent-soft square with an accent border.
class PointsGiftFallback : public QWidget {
public:
    // Takes no parent, so whoever creates one must hand it over: PointsGoodsPicture does so with
    // setParent, and its placeholder callbacks return a new one at each call.
    explicit PointsGiftFallback(int size)
    {
        setFixedSize(size, size);
        setObjectName(QStringLiteral("pointsGoodsFallback"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(UserCenterColors::accentBorder(), 1));
        p.setBrush(UserCenterColors::softFill());
        // The half-pixel inset puts the middle of the 1 px border on pixel centres; without it
        // half of the stroke would fall outside the widget and be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        SvgAssetWidget::paint(p, QRectF(rect()), QStringLiteral("assets/svgs/redeem.svg"), 28, ThemeUtil::titleColor());
    }
};

} // namespace

// Works on the caller's painter and restores its pen, brush and hints, so it can be called in the
// middle of other drawing. A box that isn't square gets a coin of its shorter side, centred: 40 x
// 32 gives a 32 px coin starting 4 px from the left.
void paintPointsCoin(QPainter &p, const QRectF &box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double d = std::min(box.width(), box.height());
    const QRectF c(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
    // The highlight sits up and left of the centre. The far edge of the disc is about 0.68 d from
    // it, just inside the 0.7 d radius, so the darkest tone falls at the lower right.
    QRadialGradient fill(c.center() - QPointF(d * 0.15, d * 0.15), d * 0.7);
    fill.setColorAt(0, QColor(0xFF, 0xE0, 0x7A));
    fill.setColorAt(1, QColor(0xF0, 0xA8, 0x1C));
    p.setPen(QPen(QColor(0xD8, 0x8C, 0x10), std::max(1.0, d / 16)));
    p.setBrush(fill);
    // The inset is half the rim's width, which keeps the stroke inside the box: at d = 32 the rim
    // is 2 px and the inset 1 px. Below d = 16 the rim stays at 1 px while the inset goes on
    // shrinking.
    p.drawEllipse(c.adjusted(d / 32, d / 32, -d / 32, -d / 32));
    p.setPen(QPen(QColor(0xC9, 0x78, 0x0A), std::max(1.0, d / 11), Qt::SolidLine, Qt::RoundCap));
    // The sign on the coin is three strokes measured from the centre, all scaled by s. At d = 32,
    // s is 6.4: the upper bar lies 4.48 px above the centre, the lower one 1.28 px below it, and
    // the stem ends 7.04 px below.
    const QPointF o = c.center();
    const double s = d * 0.2;
    p.drawLine(o + QPointF(-s, -s * 0.7), o + QPointF(s, -s * 0.7));
    p.drawLine(o + QPointF(0, -s * 0.7), o + QPointF(0, s * 1.1));
    p.drawLine(o + QPointF(-s * 0.75, s * 0.2), o + QPointF(s * 0.75, s * 0.2));
    p.restore();
}

PointsCoin::PointsCoin(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
}

void PointsCoin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPointsCoin(p, QRectF(rect()));
}

PointsBadgeTag::PointsBadgeTag(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("pointsBadgeTag"));
    // m_text must be set before this, as the width is measured from it once; the tag doesn't
    // resize itself afterwards.
    setFixedSize(sizeHint());
}

// Text width plus 5 px on each side, capped at 80: a 62 px text gives 72, a 100 px text gives 80
// and is elided to 70 when painted. The font here must match the one in paintEvent, or short texts
// would be cut or sit loosely.
QSize PointsBadgeTag::sizeHint() const
{
    const QFontMetrics metrics(ThemeUtil::uiFont(10, QFont::Medium));
    return QSize(std::min(80, metrics.horizontalAdvance(m_text) + 10), 16);
}

void PointsBadgeTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBadgeOrange);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(ThemeUtil::uiFont(10, QFont::Medium));
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(5, 0, -5, 0), Qt::AlignCenter,
               QFontMetrics(p.font()).elidedText(m_text, Qt::ElideRight, width() - 10));
}

// The widget is 8 px larger than the picture both ways. The picture sits at the lower left, and
// the extra strip at the top and right lets the badge stick out over its corner.
PointsGoodsPicture::PointsGoodsPicture(const PointsGoodsEntity &goods, int size, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pointsGoodsPicture"));
    setFixedSize(size + 8, size + 8);
    // A missing address and one of blanks only both end up empty here and get the gift directly,
    // with no image load.
    const QString url = goods.iconUrl.value_or(QString()).trimmed();
    if (url.isEmpty()) {
        m_image = new PointsGiftFallback(size);
        m_image->setParent(this);
    } else {
        m_image = new CachedImage(
            {.url = url, .width = double(size), .height = double(size), .fit = ImageFit::cover,
             .placeholder = [size]() -> QWidget * { return new PointsGiftFallback(size); },
             .errorPlaceholder = [size]() -> QWidget * { return new PointsGiftFallback(size); }},
            this);
        m_image->setFixedSize(size, size);
    }
    m_image->move(0, 8);
    const QString badge = goods.badge.value_or(QString());
    if (!badge.isEmpty()) {
        m_badge = new PointsBadgeTag(badge, this);
        // Comes to x = size + 8 - badge width and y = 0, flush with the widget's right edge. For
        // size 64 and a 40 px badge, x is 32 and the badge ends at 72; its lower 8 px cover the
        // picture.
        m_badge->move(size + 4 - m_badge->width() + 4, 4 - 4 + 0);
        m_badge->raise();
    }
}

// The look is chosen once and decides both behaviour and colours. Tappable and framed run onTap;
// done stays enabled but has no handler and keeps the arrow cursor; inactive is disabled.
PointsActionButton::PointsActionButton(const QString &label, QSize size, Look look, std::function<void()> onTap,
                                       QWidget *parent)
    : QAbstractButton(parent), m_look(look)
{
    setText(label);
    setAccessibleName(label);
    setFixedSize(size);
    setFocusPolicy(Qt::NoFocus);
    const bool reacts = look == Look::tappable || (look == Look::framed);
    setEnabled(reacts || look == Look::done);
    setCursor(reacts ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // An empty onTap is not connected, since calling an empty std::function throws. With the
    // button as context, the connection ends when the button is destroyed.
    if (reacts && onTap) QObject::connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

// Colours follow m_look and not isEnabled(), so disabling a button later doesn't change how it is
// drawn. Hover matters for tappable and framed only.
void PointsActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    QColor label = ThemeUtil::titleColor();
    switch (m_look) {
    case Look::tappable:
        fill = m_hover ? UserCenterColors::buttonHover() : ThemeUtil::titleColor();
        label = ThemeUtil::containerColor();
        break;
    case Look::framed:
        fill = m_hover ? UserCenterColors::softFill() : QColor(Qt::transparent);
        border = ThemeUtil::titleColor();
        break;
    case Look::done:
        fill = UserCenterColors::softFill();
        border = UserCenterColors::accentBorder();
        break;
    case Look::inactive:
        fill = ThemeUtil::containerSeparatorColor();
        border = ThemeUtil::containerSeparatorColor();
        label = ThemeUtil::subtitleColor();
        break;
    }
    // A border left transparent means no pen at all, as for the tappable look, which is fill only.
    p.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(r, height() / 2.0, height() / 2.0);
    p.setPen(label);
    p.setFont(ThemeUtil::uiFont(12, QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, width() - 8));
}

void PointsActionButton::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void PointsActionButton::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

QLabel *pointsLabel(const QString &text, int pixelSize, QFont::Weight weight, QColor color)
{
    auto *label = new QLabel(text);
    // By default QLabel guesses the format and would render text that looks like markup; this
    // shows it literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeUtil::uiFont(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The tap widget holds the callback and the label only shows the text, so role and name are set on
// the outer widget for screen readers to announce one button.
QWidget *pointsLink(const QString &text, const QString &objectName, std::function<void()> onTap)
{
    auto *link = new UserCenterTapWidget(std::move(onTap));
    link->setObjectName(objectName);
    AccessibleInfo::setRole(link, QAccessible::Button);
    AccessibleInfo::setLabel(link, text);
    auto *row = new QHBoxLayout(link);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(pointsLabel(text, 13, QFont::Medium, ThemeUtil::titleColor()));
    return link;
}

QWidget *pointsTopBar(const QString &title, std::function<void()> onClose, QList<QWidget *> links)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("pointsTopBar"));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch(1);
    auto *close = new DialogCloseButton(34, std::move(onClose), DialogCard::kRadius);
    close->setObjectName(QStringLiteral("pointsClose"));
    top->addWidget(close);
    // The close button gets its parent here: top belonged to no widget until now, and joining the
    // bar's layout hands its widgets to bar. The same goes for the title row and the links below.
    column->addLayout(top);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(24, 0, 24, 8);
    line->setSpacing(8);
    auto *heading = pointsLabel(title, 16, QFont::Medium, ThemeUtil::titleColor());
    heading->setObjectName(QStringLiteral("pointsTitle"));
    line->addWidget(heading);
    line->addStretch(1);
    for (QWidget *link : links) line->addWidget(link);
    column->addLayout(line);
    return bar;
}

// Takes ownership of inner through setWidget. Inner is resized to the viewport's width and there
// is no horizontal bar, so content whose minimum width is larger is cut off at the side.
QScrollArea *pointsScrollArea(QWidget *inner)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stylePointsScroll(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inner);
    // setWidget fills the inner widget with the window colour; the card shows through.
    inner->setAutoFillBackground(false);
    return scroll;
}

// The sheet is set on the scroll bar alone so that it doesn't cascade into the area's content.
// Calling it again replaces the sheet, which is how a changed theme colour gets in.
void stylePointsScroll(QAbstractScrollArea *area)
{
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 4px; background: transparent; margin: 2px 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 20px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(ThemeUtil::subtitleColor().name(QColor::HexArgb)));
}
