/*
 * Lays out and paints two page headers and the buttons in them. The region and toolbar buttons
 * turn their parameters into a label and tap callback for the YouthDesktopAction base, then fix
 * their own size from the text, so the title gets the width that is left over. The home header
 * sets the state of its controls in one method, reached from the constructor, new parameters, a
 * resize and a theme change. The venue header sets its controls up once, and later changes go
 * through its accessors. Tap callbacks come from the owner.
 */
#include "pages/youth/home/youth_top_bars.h"

#include "pages/learning/learning_style.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_tags.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/plain_text_label.h"
#include "widget/red_dot_widget.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Shared by the search box and by the icon button that takes its place in a small header.
const char *kYouthSearchIcon = "assets/svgs/full_search.svg";

// The shared look of the header controls.
void paintYouthControlDecoration(QPainter &p, const QRect &rect, bool hovered, double radius = 8)
{
    // Leaves antialiasing and the border pen set on the painter, so callers run it first and
    // choose their own pen afterwards. The painter's brush has to be the default empty one, or
    // drawing the border would fill over the background.
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel of inset puts the one-pixel border wholly inside the widget: at a height of 36
    // the stroke is centred on 0.5 and 35.5 and covers the first and last pixel rows, instead of
    // being cut in half at the edges.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, hovered ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    p.setPen(QPen(LearningStyle::borderColor(), 1));
    p.drawPath(path);
}

// A map pin drawn in `colour`, `size` high, centred in `box`.
void paintYouthPin(QPainter &p, const QRectF &box, double size, const QColor &colour)
{
    // The pen, brush and antialiasing changed below are put back at the end, so the caller's later
    // drawing keeps its own settings.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Distance of the outer control points from the axis. The curves reach about 0.64 of it, so a
    // size of 14 gives 10.08 here and a pin roughly 13 wide, which fits the 16 wide box of the
    // region button.
    const double w = size * 0.72;
    const QPointF top(box.center().x(), box.center().y() - size / 2);
    QPainterPath pin;
    pin.moveTo(box.center().x(), box.center().y() + size / 2);
    // Two mirrored curves: from the tip at the bottom up the left side to the top, then down the
    // right side to the tip again. A factor changed on one side has to change on the other, or the
    // pin becomes lopsided.
    pin.cubicTo(top.x() - w, top.y() + size * 0.55, top.x() - w * 0.7, top.y(), top.x(), top.y());
    pin.cubicTo(top.x() + w * 0.7, top.y(), top.x() + w, top.y() + size * 0.55, box.center().x(),
                box.center().y() + size / 2);
    p.setPen(QPen(colour, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pin);
    // For a size of 14 the circle's centre is 5.04 below the top and its radius is 1.82.
    p.drawEllipse(QPointF(top.x(), top.y() + size * 0.36), size * 0.13, size * 0.13);
    p.restore();
}

// Draws an arrow and a short name, while the longer label given to the base says where the tap
// leads. Without hover it paints no background, so the bar behind it shows through.
class YouthBackControl : public YouthDesktopAction {
public:
    YouthBackControl(std::function<void()> onTap, QWidget *parent)
        : YouthDesktopAction(YouthDesktopAction::Params{QStringLiteral("返回青年之家首页"), std::move(onTap)}, parent)
    {
        // Set before the size, which is measured with font().
        setFont(youth_paint::font(13, QFont::Medium));
        // Left padding, arrow, gap, text and right padding: a text 52 wide gives 90. The same 8 +
        // 16 + 6 is the text's left edge in paintEvent, so the two have to change together.
        setFixedSize(8 + 16 + 6 + QFontMetrics(font()).horizontalAdvance(QStringLiteral("青年之家")) + 8, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 7, 7);
            p.fillPath(path, LearningStyle::hoverColor());
        }
        SvgAssetWidget::paint(p, QRectF(8, (height() - 16) / 2.0, 16, 16), QStringLiteral("assets/svgs/arrow_left.svg"),
                              16, ThemeUtil::titleColor());
        p.setFont(font());
        p.setPen(ThemeUtil::titleColor());
        p.drawText(rect().adjusted(8 + 16 + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("青年之家"));
    }
};

} // namespace

// ---- YouthRegionControl -----------------------------------------------------

YouthRegionControl::YouthRegionControl(Params params, QWidget *parent)
    : YouthDesktopAction(YouthDesktopAction::Params{}, parent)
{
    // Has to be the font that widthFor measures with, because shownName cuts the name with font()
    // at the width that widthFor chose.
    setFont(youth_paint::font(13, QFont::Medium));
    setParams(std::move(params));
}

// The 70 covers the 66 that shownName reserves for pin, arrow and gaps, and 4 to spare. In compact
// form a name 60 wide gives 130, one of 20 is raised to 112, and one of 150 is held at 176, which
// leaves 110 for the name, so it is cut.
int YouthRegionControl::widthFor(const QString &regionName, bool compact)
{
    const int text = QFontMetrics(youth_paint::font(13, QFont::Medium)).horizontalAdvance(regionName);
    return compact ? std::clamp(text + 70, 112, 176) : std::clamp(text + 70, 120, 196);
}

void YouthRegionControl::setParams(Params params)
{
    m_params = std::move(params);
    YouthDesktopAction::Params action;
    action.label = m_params.busy ? QStringLiteral("正在切换地区")
                                 : QStringLiteral("切换地区，当前") + m_params.regionName;
    // While busy the action gets no callback, so a tap has nothing to run.
    if (!m_params.busy) action.onTap = m_params.onTap;
    setActionParams(std::move(action));
    setFixedSize(widthFor(m_params.regionName, m_params.compact), 36);
}

QString YouthRegionControl::shownName() const
{
    // Pin and its gap at the left (12 + 16 + 6), the arrow at the right (6 + 14 + 12).
    return youth_paint::elided(m_params.regionName, font(), width() - 34 - 32);
}

void YouthRegionControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintYouthControlDecoration(p, rect(), hovered());
    // Busy is tested by itself because it goes without a callback: the name keeps the title colour
    // during a change instead of being greyed.
    const QColor colour = m_params.busy || isActionEnabled() ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor();
    paintYouthPin(p, QRectF(12, (height() - 16) / 2.0, 16, 16), 14, colour);
    p.setFont(font());
    p.setPen(colour);
    p.drawText(QRect(34, 0, width() - 34 - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, shownName());
    // The ring and the arrow share this box, so the name stays where it is when busy changes.
    const QRectF end(width() - 12 - 14, (height() - 14) / 2.0, 14, 14);
    if (m_params.busy) youth_paint::ring(p, end, 12, 1.6, ThemeUtil::mutedTextColor());
    else SvgAssetWidget::paint(p, end, QStringLiteral("assets/svgs/arrow_down.svg"), 14, colour);
}

// ---- YouthToolbarControl ----------------------------------------------------

YouthToolbarControl::YouthToolbarControl(Params params, QWidget *parent)
    : YouthDesktopAction(YouthDesktopAction::Params{}, parent)
{
    setFont(youth_paint::font(13, QFont::Medium));
    // The font and the dot have to exist before setParams, which measures the text and then shows
    // and places the dot.
    m_dot = new RedDotWidget(6, this);
    setParams(std::move(params));
}

void YouthToolbarControl::setParams(Params params)
{
    m_params = std::move(params);
    YouthDesktopAction::Params action;
    action.label = m_params.label;
    if (!m_params.busy) action.onTap = m_params.onTap;
    setActionParams(std::move(action));
    m_dot->setVisible(m_params.showDot);
    setFixedSize(sizeHint());
    // Placed here as well as in resizeEvent, because an unchanged size brings no resize event.
    placeDot();
}

QSize YouthToolbarControl::sizeHint() const
{
    if (!m_params.showLabel) return {36, 36};
    // The short label is drawn, or the full one when it is empty; paintEvent has to choose in the
    // same way. A text 26 wide gives 11 + 18 + 6 + 26 + 11 = 72.
    const QString text = m_params.shortLabel.isEmpty() ? m_params.label : m_params.shortLabel;
    return {std::max(36, 11 + 18 + 6 + QFontMetrics(font()).horizontalAdvance(text) + 11), 36};
}

void YouthToolbarControl::placeDot()
{
    // With the dot 6 wide, its left edge is at 25 in a 36 wide icon button and at 59 in a 72 wide
    // labelled one.
    const int right = m_params.showLabel ? 7 : 5;
    m_dot->move(width() - right - 6, 5);
    m_dot->raise();
}

void YouthToolbarControl::resizeEvent(QResizeEvent *)
{
    placeDot();
}

void YouthToolbarControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintYouthControlDecoration(p, rect(), hovered());
    const QColor colour = isActionEnabled() || m_params.busy ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor();
    const QString text = m_params.shortLabel.isEmpty() ? m_params.label : m_params.shortLabel;
    const int textWidth = m_params.showLabel ? QFontMetrics(font()).horizontalAdvance(text) : 0;
    const int content = 18 + (m_params.showLabel ? 6 + textWidth : 0);
    // Icon and text are centred as one group: with a text 26 wide the group is 50, so in the 72
    // wide button it begins at 11, the padding counted in sizeHint. Without a label the icon
    // begins at 9.
    const double x = (width() - content) / 2.0;
    const QRectF icon(x, (height() - 18) / 2.0, 18, 18);
    if (m_params.busy) youth_paint::ring(p, icon, 14, 1.6, ThemeUtil::mutedTextColor());
    else SvgAssetWidget::paint(p, icon, m_params.icon, 18, colour);
    if (m_params.showLabel) {
        p.setFont(font());
        p.setPen(colour);
        p.drawText(QRectF(x + 18 + 6, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

// ---- YouthSearchControl -----------------------------------------------------

YouthSearchControl::YouthSearchControl(int width, std::function<void()> onTap, QWidget *parent)
    : YouthDesktopAction(YouthDesktopAction::Params{QStringLiteral("搜索青年之家"), std::move(onTap)}, parent)
{
    setFont(youth_paint::font(13));
    setBoxWidth(width);
}

void YouthSearchControl::setBoxWidth(int width)
{
    setFixedSize(width, 36);
}

void YouthSearchControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintYouthControlDecoration(p, rect(), hovered());
    SvgAssetWidget::paint(p, QRectF(12, (height() - 18) / 2.0, 18, 18), QString::fromLatin1(kYouthSearchIcon), 18,
                          ThemeUtil::placeholderColor());
    p.setFont(font());
    p.setPen(ThemeUtil::placeholderColor());
    // The icon side takes 38 and the right padding 12, which leaves 220 for the hint in a box of
    // 270 and 160 in one of 210.
    const QRect hint(12 + 18 + 8, 0, width() - 12 - 18 - 8 - 12, height());
    p.drawText(hint, Qt::AlignVCenter | Qt::AlignLeft,
               youth_paint::elided(QStringLiteral("搜索场所、服务或活动"), font(), hint.width()));
}

// ---- YouthHomeTopBar --------------------------------------------------------

YouthHomeTopBar::YouthHomeTopBar(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    // The side margins of 25 are the 50 that apply() takes off the width before comparing it with
    // the breakpoints.
    auto *row = youthRow(this, {25, 44, 25, 18});
    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(7);
    m_title = PlainTextLabel::create(QStringLiteral("青年之家"), youth_paint::font(24, QFont::DemiBold),
                                     ThemeUtil::titleColor(), this);
    m_title->setAccessibleDescription(QStringLiteral("标题"));
    // Ignored with a minimum of 0 lets the title block give up its width, so its text doesn't push
    // the fixed-size buttons out of a small bar. The slogan below is treated alike.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setMinimumWidth(0);
    titleBlock->addWidget(m_title);
    m_slogan = PlainTextLabel::create({}, youth_paint::font(13), ThemeUtil::mutedTextColor(), this);
    m_slogan->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_slogan->setMinimumWidth(0);
    titleBlock->addWidget(m_slogan);
    row->addLayout(titleBlock, 1);
    row->addSpacing(18);
    m_region = new YouthRegionControl(YouthRegionControl::Params{}, this);
    row->addWidget(m_region);
    row->addSpacing(8);
    // The box and the icon button after it share one slot, and apply() shows exactly one of them.
    m_searchBox = new YouthSearchControl(270, {}, this);
    row->addWidget(m_searchBox);
    m_searchIcon = new YouthToolbarControl(YouthToolbarControl::Params{QString::fromLatin1(kYouthSearchIcon), QStringLiteral("搜索")}, this);
    row->addWidget(m_searchIcon);
    row->addSpacing(12);
    m_follows = new YouthToolbarControl({}, this);
    m_rights = new YouthToolbarControl({}, this);
    m_notifications = new YouthToolbarControl({}, this);
    m_refresh = new YouthToolbarControl({}, this);
    const QList<YouthToolbarControl *> controls = toolbar();
    // The gap goes between buttons only, since the first one already has the 12 added above.
    for (int i = 0; i < controls.size(); ++i) {
        if (i > 0) row->addSpacing(8);
        row->addWidget(controls[i]);
    }
    // The labels hold the colours set on them, so a theme change has to set them again. With the
    // bar as context, the connection ends when the bar is destroyed.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { apply(); });
    apply();
}

void YouthHomeTopBar::setParams(Params params)
{
    m_params = std::move(params);
    apply();
}

// The breakpoints depend on the width, and the constructor ran apply() with the width the bar had
// before it was laid out.
void YouthHomeTopBar::resizeEvent(QResizeEvent *)
{
    apply();
}

// Brings the controls in line with m_params and the current width. A bar 1000 wide has 950
// available: it shows the slogan, a compact region button, a search box of 210 and toolbar icons
// without text. At 800, the 750 left is too little for the box, so the search icon appears. At
// 1290, the 1240 left is just enough for toolbar text.
void YouthHomeTopBar::apply()
{
    const int available = width() - 50;
    const bool narrow = available < kNarrowBelow;
    const bool wide = available >= kWideFrom;
    youthSetTextColour(m_title, ThemeUtil::titleColor());
    youthSetTextColour(m_slogan, ThemeUtil::mutedTextColor());
    m_slogan->setText(m_params.slogan);
    m_slogan->setVisible(available >= kSloganFrom);
    m_region->setParams(YouthRegionControl::Params{m_params.regionName, m_params.regionBusy, narrow, m_params.onRegion});
    const bool box = available >= kSearchBoxFrom;
    m_searchBox->setVisible(box);
    // The box shows from 760 and narrow ends at 980, so the 210 applies to the visible box from
    // 760 to 979.
    m_searchBox->setBoxWidth(narrow ? 210 : 270);
    m_searchBox->setActionParams(YouthDesktopAction::Params{QStringLiteral("搜索青年之家"), m_params.onSearch});
    m_searchIcon->setVisible(!box);
    m_searchIcon->setParams(YouthToolbarControl::Params{QString::fromLatin1(kYouthSearchIcon), QStringLiteral("搜索"), {},
                                                        false, false, false, m_params.onSearch});
    m_follows->setParams(YouthToolbarControl::Params{QStringLiteral("assets/svgs/reference_bookmark.svg"),
                                                     QStringLiteral("关注场所"), {}, wide, false, false,
                                                     m_params.onFollows});
    m_rights->setParams(YouthToolbarControl::Params{QStringLiteral("assets/svgs/redeem.svg"), QStringLiteral("我的权益"),
                                                    {}, wide, false, false, m_params.onRights});
    // The label carries the unread state, while the short label keeps the drawn text, and with it
    // the button's width, the same in both states.
    m_notifications->setParams(YouthToolbarControl::Params{
        QStringLiteral("assets/svgs/notice.svg"),
        m_params.hasUnread ? QStringLiteral("通知，有未读消息") : QStringLiteral("通知"), QStringLiteral("通知"), wide,
        false, m_params.hasUnread, m_params.onNotifications});
    // Refreshing is passed on as busy, so the ring replaces the icon and the callback is dropped
    // until the owner passes refreshing as false.
    m_refresh->setParams(YouthToolbarControl::Params{
        QStringLiteral("assets/svgs/reference_refresh.svg"),
        m_params.refreshing ? QStringLiteral("刷新，请稍候") : QStringLiteral("刷新"), QStringLiteral("刷新"), wide,
        m_params.refreshing, false, m_params.onRefresh});
    update();
}

void YouthHomeTopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

// ---- YouthVenueTopBar -------------------------------------------------------

YouthVenueTopBar::YouthVenueTopBar(Params params, QWidget *parent) : QWidget(parent)
{
    // The bottom margin of 1 keeps the bar clear of the row where paintEvent draws the separator.
    auto *column = youthColumn(this, {0, 26, 0, 1});
    auto *bar = new QWidget(this);
    bar->setFixedHeight(58);
    auto *row = youthRow(bar, {22, 0, 22, 0});
    m_back = new YouthBackControl(params.onBack, bar);
    row->addWidget(m_back);
    row->addSpacing(12);
    auto *rule = new YouthFill(&ThemeUtil::containerSeparatorColor, bar);
    rule->setFixedSize(1, 18);
    row->addWidget(rule);
    row->addSpacing(14);
    m_title = PlainTextLabel::create(params.title, youth_paint::font(18, QFont::DemiBold), ThemeUtil::titleColor(), bar);
    m_title->setAccessibleDescription(QStringLiteral("标题"));
    // The title takes the leftover width and may shrink to nothing, so the back and region buttons
    // keep their fixed sizes.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setMinimumWidth(0);
    row->addWidget(m_title, 1);
    row->addSpacing(12);
    // Compact at every width, unlike in the home header. The parameters aren't stored, so a new
    // region name or busy state has to be set through regionControl().
    m_region = new YouthRegionControl(YouthRegionControl::Params{params.regionName, params.regionBusy, true,
                                                                 params.onRegion},
                                      bar);
    row->addWidget(m_region);
    column->addWidget(bar);
    // The label needs its colour set again, while the bar's background and line pick up the new
    // theme when repainted.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] {
        youthSetTextColour(m_title, ThemeUtil::titleColor());
        update();
    });
}

void YouthVenueTopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}
