// The detail's painted controls and its modules: tag label, small action button, bottom
// bar button, module panel, soft notice, the poll, the red packet and the interaction
// summary.

#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"

#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"
#include "pages/circle/feed/circle_post_card_model.h"
#include "pages/circle/post_detail/circle_post_detail_rules.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Paints the post detail's small controls by hand and assembles them into module widgets for the
// poll, the red packet and the interaction summary. Each control measures its text with the same
// font and paddings that its paint code uses, so a changed size or gap has to be changed in both
// places. The builders read the logic and the entity once, while building: the widgets keep copies
// of what they show, and later changes appear only in newly built ones. Clicks go back to the
// logic through weak pointers, so a widget that outlives the logic simply does nothing.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// fromRgba reads the value as alpha, red, green, blue: FF is full opacity, then red 0, green 153
// and blue 255. Washes and borders take their transparency from withAlpha on a copy, so this
// constant stays opaque.
const QColor kBrandBlue = QColor::fromRgba(0xFF0099FF);


// The soft notice: its text on the page background, radius 8.
class CircleDetailSoftNotice : public QWidget {
public:
    // Takes no parent, so the layout or widget that receives the notice becomes its owner. The
    // accessible name is set because the text is painted by hand and would otherwise be missing
    // for assistive tools.
    explicit CircleDetailSoftNotice(const QString &text) : m_text(text)
    {
        setAccessibleName(text);
        setFixedHeight(34);
    }
    QSize sizeHint() const override
    {
        // The 28 is the 14 of padding that paintEvent leaves on each side. Only the height is
        // fixed, so a layout may make the notice wider; the text then stays at the left on a
        // single line.
        return QSize(int(TextBlock::advance(circle_detail::font(12.5), m_text)) + 28, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setFont(circle_detail::font(12.5));
        p.setPen(CircleStyle::secondaryTextColor());
        p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
};

} // namespace

// The half-pixel inset puts the centre of the 1 px pen on pixel centres, so the border stays sharp
// and inside the widget instead of being cut at its edge. The other bordered controls here inset
// their box the same way.
void CircleDetailPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.setBrush(ThemeUtil::pageBgColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- small pieces ----------------------------------------------------------------------

QFont circle_detail::font(double px, QFont::Weight weight)
{
    // The pixel size is truncated here, so 12.5 first gives a 12 px font. The next step replaces
    // that with 12.5 * 0.75 = 9.375 points, while a whole size such as 13 keeps its pixel size.
    QFont f = ThemeUtil::uiFont(int(px), weight);
    // Half sizes have no pixel size: the point size that gives them at 96 dpi.
    if (px != std::floor(px)) f.setPointSizeF(px * 0.75);
    return f;
}

// Returned without a parent; the layout it is added to takes it over. Without `wrap` the text
// stays on one line and its full width counts towards the minimum width of whatever holds it.
QWidget *circle_detail::label(const QString &text, double px, QFont::Weight weight, const QColor &color, bool wrap)
{
    QLabel *l = PlainTextLabel::create(text, font(px, weight), color);
    l->setWordWrap(wrap);
    return l;
}

CircleDetailTagLabel::CircleDetailTagLabel(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setAccessibleName(text);
    // The size is fixed from the text once. There is no setter for the text, so another text needs
    // a new label.
    setFixedSize(sizeHint());
}

QSize CircleDetailTagLabel::sizeHint() const
{
    // Rounds the text width up before adding 7 of padding per side, so the last glyph is not cut:
    // an advance of 23.2 gives 24 + 14 = 38.
    return QSize(int(std::ceil(TextBlock::advance(circle_detail::font(11.5, QFont::Medium), m_text))) + 14, 22);
}

void CircleDetailTagLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(m_color, 0.11));
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    p.setFont(circle_detail::font(11.5, QFont::Medium));
    p.setPen(m_color);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

CircleDetailMiniButton::CircleDetailMiniButton(const QString &iconAsset, const QString &label, bool enabled,
                                               std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(iconAsset)
{
    // The text has to be set before setFixedSize, because sizeHint measures text().
    setText(label);
    setAccessibleName(label);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedSize(sizeHint());
    // An empty function is not connected, since calling one would throw. The button is the
    // connection's context object, so the callback goes away with it; a disabled button gets no
    // clicks from the user.
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

QSize CircleDetailMiniButton::sizeHint() const
{
    // Icon 16, gap 5 and 12 of padding on each side. The label therefore starts at 12 + 16 + 5 =
    // 33, which is the offset used when painting.
    return QSize(int(std::ceil(TextBlock::advance(circle_detail::font(12.5, QFont::DemiBold), text()))) + 16 + 5 + 24, 32);
}

void CircleDetailMiniButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fg;
    // The enabled state inverts the theme: the title colour becomes the fill and the container
    // colour the text, so the contrast holds when the theme changes both. The icon is tinted with
    // the same colour as the label.
    if (isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::titleColor());
        fg = ThemeUtil::containerColor();
    } else {
        p.setPen(QPen(CircleStyle::borderColor(), 1));
        p.setBrush(ThemeUtil::pageBgColor());
        fg = CircleStyle::mutedTextColor();
    }
    p.drawRoundedRect(box, 8, 8);
    SvgAssetWidget::paint(p, QRectF(12, (height() - 16) / 2.0, 16, 16), m_icon, 16, fg);
    p.setFont(circle_detail::font(12.5, QFont::DemiBold));
    p.setPen(fg);
    p.drawText(QRect(12 + 16 + 5, 0, width() - 33, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

CircleDetailActionButton::CircleDetailActionButton(QWidget *parent) : CircleHoverButton(parent)
{
    setFixedHeight(36);
    // A provisional spinner; setState replaces it with one in the button's current colour.
    m_spinner = new CircleSpinner(16, kBrandBlue, this);
    m_spinner->hide();
}

// Sets the whole state in one go, and the order matters. The label must be in place before the
// width is computed, and both `active` and the enabled flag before foreground() picks the
// spinner's colour. The width follows the label, so the button can grow or shrink with each call.
void CircleDetailActionButton::setState(bool enabled, const QString &iconAsset, const QString &label, bool busy, bool active)
{
    m_icon = iconAsset;
    m_busy = busy;
    m_active = active;
    setText(label);
    setAccessibleName(label);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedWidth(sizeHint().width());
    // The spinner's colour follows the button's.
    delete m_spinner;
    // The new spinner is placed by hand because resizeEvent does not run when the width stays the
    // same. It also needs the explicit setVisible: a child created under an already visible parent
    // stays hidden until shown.
    m_spinner = new CircleSpinner(16, foreground(), this);
    m_spinner->setGeometry(14, 10, 16, 16);
    m_spinner->setVisible(busy);
    update();
}

// Disabled wins over active, so an active button that is disabled turns muted. paintEvent uses
// this for icon and label and setState for the spinner, which keeps the three in one colour.
QColor CircleDetailActionButton::foreground() const
{
    if (!isEnabled()) return CircleStyle::mutedTextColor();
    return m_active ? kBrandBlue : ThemeUtil::titleColor();
}

QSize CircleDetailActionButton::sizeHint() const
{
    // Padding 14, icon 18, gap 6 and padding 14 again; the label starts at 14 + 18 + 6 = 38.
    return QSize(int(std::ceil(TextBlock::advance(circle_detail::font(13, QFont::Medium), text()))) + 18 + 6 + 28, 36);
}

void CircleDetailActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fg = foreground();
    if (isEnabled() && m_active) {
        p.setPen(QPen(withAlpha(kBrandBlue, 0.25), 1));
        p.setBrush(withAlpha(kBrandBlue, 0.10));
    } else {
        p.setPen(QPen(CircleStyle::borderColor(), 1));
        p.setBrush(isEnabled() && hovered() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    }
    p.drawRoundedRect(box, 8, 8);
    // While busy the icon is left out because the spinner child occupies its place. Both are
    // centred on the same point: the icon at 13 + 9 = 22 and 9 + 9 = 18, the spinner at 14 + 8 =
    // 22 and 10 + 8 = 18.
    if (!m_busy) SvgAssetWidget::paint(p, QRectF(13, 9, 18, 18), m_icon, 18, fg);
    p.setFont(circle_detail::font(13, QFont::Medium));
    p.setPen(fg);
    p.drawText(QRect(14 + 18 + 6, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void CircleDetailActionButton::resizeEvent(QResizeEvent *)
{
    // The pointer is null until the constructor has created the spinner, hence the check.
    if (m_spinner) m_spinner->setGeometry(14, 10, 16, 16);
}

// Wraps a ready body in the common panel with its header row. The panel comes back without a
// parent, so the caller has to place it; `body` and `trailing` become part of it and must not be
// reused elsewhere. An invalid `color` falls back to the brand blue for the icon. The title takes
// the spare width, which pushes `trailing` to the right edge.
QWidget *circle_detail::moduleWidget(QWidget *body, const QString &title, const QColor &color, const QString &iconAsset,
                                     QWidget *trailing)
{
    auto *panel = new CircleDetailPanel;
    QVBoxLayout *column = circleColumn(panel, QMargins(14, 14, 14, 14), 12);
    auto *head = new QHBoxLayout;
    head->setSpacing(7);
    auto *icon = CircleSvgIcon::squared(iconAsset, 18, color.isValid() ? color : kBrandBlue);
    head->addWidget(icon);
    head->addWidget(label(title, 14.5, QFont::DemiBold, ThemeUtil::titleColor()), 1);
    if (trailing) {
        head->addSpacing(1);
        head->addWidget(trailing);
    }
    column->addLayout(head);
    column->addWidget(body);
    return panel;
}

QWidget *circle_detail::softNotice(const QString &text)
{
    return new CircleDetailSoftNotice(text);
}

// ---- the poll --------------------------------------------------------------------------

CircleDetailPollOptionRow::CircleDetailPollOptionRow(const CirclePollOptionEntity &option, bool chosen, bool showResults,
                                                     double fraction, bool clickable, QWidget *parent)
    : CircleHoverButton(parent)
    , m_text(option.optionText.value_or(QString()))
    , m_votes(option.voteCount.value_or(0))
    , m_chosen(chosen)
    , m_results(showResults)
    , m_fraction(fraction)
{
    setText(m_text);
    setAccessibleName(m_text);
    // The chosen mark comes from the constructor argument, not from the button's own checked
    // state. A click therefore does not change the row by itself; a new choice shows once a new
    // row is built.
    setCheckable(false);
    setEnabled(clickable);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The text may wrap, so the height depends on the width. With this flag and the fixed vertical
    // policy, a layout asks heightForWidth for the width it really gives and uses exactly that
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString CircleDetailPollOptionRow::countText() const
{
    return m_results ? QString::number(m_votes) + QStringLiteral("票") : QString();
}

int CircleDetailPollOptionRow::heightForWidth(int width) const
{
    // Must match the text width used in paintEvent, or the wrapped lines would not fit the height.
    // The parts are left padding 12, mark 20, gap 10, right padding 12 and, with results, 60 for
    // the count: a width of 300 leaves 186. The 40 keeps the text block usable in a very narrow
    // row.
    const double room = std::max(40, width - 12 - 20 - 10 - 12 - (m_results ? 60 : 0));
    const TextBlock text(m_text, room, {circle_detail::font(13.5), 1.4, 0, true});
    // The text area is at least as high as the 20 px mark, with 10 above and below. Results add a
    // 6 gap and the 5 high bar, so a single-line option is 40 high without results and 51 with
    // them.
    return int(std::ceil(std::max(20.0, text.height()))) + 20 + (m_results ? 11 : 0);
}

QSize CircleDetailPollOptionRow::sizeHint() const
{
    // The 300 is only a nominal width to measure against; layouts use heightForWidth for the real
    // one.
    return QSize(300, heightForWidth(300));
}

void CircleDetailPollOptionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_chosen) {
        p.setPen(QPen(withAlpha(kBrandBlue, 0.55), 1));
        p.setBrush(withAlpha(kBrandBlue, 0.08));
    } else {
        p.setPen(QPen(CircleStyle::borderColor(), 1));
        p.setBrush(hovered() && isEnabled() ? LearningStyle::hoverColor() : ThemeUtil::containerColor());
    }
    p.drawRoundedRect(box, 8, 8);

    // The mark: a filled check when chosen, an empty circle otherwise.
    const QRectF mark(12, 10, 20, 20);
    if (m_chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBrandBlue);
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        QPen tick(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF o = mark.topLeft();
        p.drawPolyline(QPolygonF{o + QPointF(6, 10.3), o + QPointF(8.8, 13), o + QPointF(14, 7.6)});
    } else {
        p.setPen(QPen(CircleStyle::mutedTextColor(), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark.adjusted(2, 2, -2, -2));
    }

    const double left = 12 + 20 + 10;
    const double right = width() - 12.0;
    double textRight = right;
    if (m_results) {
        const QString count = countText();
        p.setFont(circle_detail::font(12.5, QFont::Medium));
        p.setPen(m_chosen ? kBrandBlue : CircleStyle::secondaryTextColor());
        const double w = TextBlock::advance(p.font(), count);
        p.drawText(QRectF(right - w, 10, w + 1, 20), Qt::AlignVCenter | Qt::AlignRight, count);
        // Keeps a fixed 60 free for the count however wide it is, so the text wraps the same way
        // in every row and as heightForWidth assumed. At width 300 the text runs from 42 to 228.
        textRight = right - 60;
    }
    const TextBlock text(m_text, std::max(40.0, textRight - left), {circle_detail::font(13.5), 1.4, 0, true});
    text.paint(p, QRectF(left, 10, textRight - left, text.height()), ThemeUtil::titleColor());
    if (m_results) {
        // Measured from the bottom, so the bar stays below the text however many lines it has. In
        // a 51 high row it starts at 36, which is 6 below the 20 px text area ending at 30.
        const double y = height() - 10 - 5;
        const QRectF track(left, y, right - left, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(CircleStyle::mutedTextColor(), 0.18));
        p.drawRoundedRect(track, 2.5, 2.5);
        if (m_fraction > 0) {
            p.setBrush(m_chosen ? kBrandBlue : CircleStyle::mutedTextColor());
            // The track shows even with no votes, but a fill is drawn only above zero. It is at
            // least 5 wide, the size at which its two 2.5 radius ends form a full circle: on a 246
            // wide track a fraction of 0.01 would be 2.46 and is drawn as 5, while 0.5 gives 123.
            p.drawRoundedRect(QRectF(track.left(), y, std::max(5.0, track.width() * m_fraction), 5), 2.5, 2.5);
        }
    }
}

// Before the vote the rows can be picked and a vote button sits in the footer; after it the rows
// are inert and show counts and bars, and the button is gone. `logic` is used by reference only
// during the build.
QWidget *circle_detail::pollWidget(CirclePostDetailLogic &logic, const CirclePollEntity &poll)
{
    const bool voted = poll.voted.value_or(false);
    const bool interact = logic.canInteract();
    const qint64 denominator = CirclePostDetailRules::pollDenominator(poll);
    auto *body = new QWidget;
    QVBoxLayout *column = circleColumn(body, QMargins(0, 0, 0, 0), 8);
    // The click handlers hold a weak pointer so that the widgets neither keep the logic alive nor
    // call it after it is gone. It is empty unless the logic is owned by a shared_ptr, and the
    // clicks would then do nothing.
    std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
    for (const CirclePollOptionEntity &option : poll.optionList) {
        // An option without an id cannot be reported to the logic, so it is shown but stays
        // disabled, as are all options once the user has voted or may not interact.
        const bool clickable = interact && !voted && option.id.has_value();
        auto *row = new CircleDetailPollOptionRow(option, logic.isPollOptionChosen(poll, option), voted,
                                                  CirclePostDetailRules::pollBarFraction(option, denominator), clickable);
        if (clickable) {
            // Copied into the handler by value, because `option` refers to the poll passed in,
            // which need not live as long as the row.
            const qint64 id = *option.id;
            QObject::connect(row, &QAbstractButton::clicked, row, [weak, id] {
                if (auto l = weak.lock()) l->togglePollOption(id);
            });
        }
        column->addWidget(row);
    }
    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    auto *line = new QLabel;
    PlainTextLabel::makePlain(line);
    line->setFont(font(12.5));
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, CircleStyle::secondaryTextColor());
    line->setPalette(palette);
    line->setMinimumWidth(40);
    const QString footerText = CirclePostDetailRules::pollFooter(poll);
    line->setText(footerText);
    line->setAccessibleName(footerText);
    // Ignoring the label's own width hint keeps a long footer from widening the whole module. The
    // label takes what the vote button leaves, but no less than the 40 set above.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footer->addWidget(line, 1);
    if (!voted) {
        // Read once at build time: a footer built during a running vote has a disabled button with
        // the busy label.
        const bool voting = logic.state().votingPoll;
        auto *vote = new CircleDetailMiniButton(QStringLiteral("assets/svgs/circle_detail_poll.svg"),
                                                voting ? QStringLiteral("投票中") : QStringLiteral("投票"), interact && !voting,
                                                [weak] {
                                                    if (auto l = weak.lock()) l->submitPollVote();
                                                });
        footer->addWidget(vote);
    }
    column->addLayout(footer);
    // A title that is missing or only spaces falls back to the generic poll title.
    const QString title = poll.title.value_or(QString()).trimmed();
    return moduleWidget(body, title.isEmpty() ? QStringLiteral("投票") : title, kBrandBlue,
                        QStringLiteral("assets/svgs/circle_detail_poll.svg"),
                        new CircleDetailTagLabel(poll.multipleChoice.value_or(false) ? QStringLiteral("多选") : QStringLiteral("单选"),
                                                 CirclePostCardModel::orangeAccent()));
}

// ---- the wrap ------------------------------------------------------------------------

CircleDetailWrap::CircleDetailWrap(int hGap, int vGap) : m_h(hGap), m_v(vGap)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The wrap becomes the item's parent and so its owner. The raw pointer stays in m_items for good,
// so an item must not be deleted while the wrap is still in use. updateGeometry has the
// surrounding layout ask for the height again; positions are set in resizeEvent.
void CircleDetailWrap::add(QWidget *item)
{
    item->setParent(this);
    m_items.append(item);
    updateGeometry();
}

// Breaks the items into lines and returns the total height; with `place` it also moves them.
// Measuring and placing share this code so that the height given to the layout always matches the
// real lines. Without items it returns 0, and a hidden item still takes its place.
int CircleDetailWrap::arrange(int width, bool place) const
{
    struct Line {
        QList<QWidget *> items;
        int height = 0;
    };
    QList<Line> lines;
    int x = 0;
    for (QWidget *item : m_items) {
        const QSize size = item->sizeHint();
        // `x` already includes the gap after the previous item. With width 200, gap 8 and items
        // 90, 90 and 60 wide, the second ends at 98 + 90 = 188 and fits, while the third would end
        // at 196 + 60 = 256 and opens a new line.
        if (lines.isEmpty() || (x > 0 && x + size.width() > width)) {
            lines.append(Line());
            x = 0;
        }
        lines.last().items.append(item);
        lines.last().height = std::max(lines.last().height, size.height());
        x += size.width() + m_h;
    }
    int y = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (place) {
            int left = 0;
            for (QWidget *item : lines[i].items) {
                const QSize size = item->sizeHint();
                // An item wider than the whole wrap has a line to itself and is narrowed to the
                // available width.
                const int w = std::min(size.width(), width);
                item->setGeometry(left, y + (lines[i].height - size.height()) / 2, w, size.height());
                left += w + m_h;
            }
        }
        // The vertical gap goes only between lines: two lines of 22 with a gap of 6 give 50, not
        // 56.
        y += lines[i].height + (i + 1 < lines.size() ? m_v : 0);
    }
    return y;
}

// ---- the red packet --------------------------------------------------------------------

QWidget *circle_detail::redPacketWidget(const CircleRedPacketEntity &redPacket)
{
    // Display only: it takes no logic and connects nothing, so the red packet module has no clicks
    // of its own. Both texts may wrap.
    auto *body = new QWidget;
    QVBoxLayout *column = circleColumn(body, QMargins(0, 0, 0, 0), 6);
    column->addWidget(label(CirclePostDetailRules::redPacketHeadline(redPacket), 13.5, QFont::Medium, ThemeUtil::titleColor(), true));
    column->addWidget(label(CirclePostDetailRules::redPacketTotals(redPacket), 12.5, QFont::Normal, CircleStyle::secondaryTextColor(), true));
    return moduleWidget(body, QStringLiteral("积分红包"), CirclePostCardModel::redAccent(), QString::fromLatin1(CircleSvgIcon::kRedPacket));
}

// ---- the interaction summary -----------------------------------------------------------

CircleDetailSummaryTile::CircleDetailSummaryTile(const QString &iconAsset, const QString &label, qint64 count, bool clickable,
                                                 QWidget *parent)
    : CircleHoverButton(parent)
    , m_icon(iconAsset)
    , m_label(label)
    , m_count(CircleStyle::formatCount(count))
{
    setText(label);
    // The count is painted by hand and is not part of text(), so it is added to the accessible
    // name here, for example "点赞 12".
    setAccessibleName(label + QLatin1Char(' ') + m_count);
    setEnabled(clickable);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedHeight(58);
    setMinimumWidth(80);
}

void CircleDetailSummaryTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    // Only the hover fill depends on the enabled state. A tile that cannot be clicked keeps its
    // normal colours, so its count stays as readable as the others.
    p.setBrush(hovered() && isEnabled() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    SvgAssetWidget::paint(p, QRectF(14, (height() - 18) / 2.0, 18, 18), m_icon, 18, CircleStyle::actionColor());
    p.setFont(circle_detail::font(13, QFont::Medium));
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(14 + 18 + 8, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    p.setFont(circle_detail::font(15, QFont::DemiBold));
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(0, 0, width() - 14, height()), Qt::AlignVCenter | Qt::AlignRight, m_count);
}

QWidget *circle_detail::interactionSummaryWidget(CirclePostDetailLogic &logic, const CirclePostEntity &post)
{
    auto *row = new QWidget;
    QHBoxLayout *layout = circleRow(row, QMargins(0, 0, 0, 0), 12);
    // A post without an id or not yet published has nothing to open, so its likes and shares tiles
    // are disabled too. Favourites and comments are passed false below and have no handler: they
    // only show their counts.
    const bool clickable = post.id.has_value() && post.isPublished();
    std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
    auto *likes = new CircleDetailSummaryTile(QString::fromLatin1(CircleSvgIcon::kLike), QStringLiteral("点赞"),
                                              post.likeCount.value_or(0), clickable);
    QObject::connect(likes, &QAbstractButton::clicked, likes, [weak] {
        if (auto l = weak.lock()) l->showPostLikeUserList();
    });
    auto *favourites = new CircleDetailSummaryTile(QString::fromLatin1(CircleSvgIcon::kFavorite), QStringLiteral("收藏"),
                                                   post.favoriteCount.value_or(0), false);
    auto *comments = new CircleDetailSummaryTile(QString::fromLatin1(CircleSvgIcon::kComment), QStringLiteral("评论"),
                                                 post.commentCount.value_or(0), false);
    auto *shares = new CircleDetailSummaryTile(QString::fromLatin1(CircleSvgIcon::kShare), QStringLiteral("分享"),
                                               post.shareCount.value_or(0), clickable);
    QObject::connect(shares, &QAbstractButton::clicked, shares, [weak] {
        if (auto l = weak.lock()) l->sharePost();
    });
    for (QWidget *tile : {static_cast<QWidget *>(likes), static_cast<QWidget *>(favourites), static_cast<QWidget *>(comments),
                          static_cast<QWidget *>(shares)})
        layout->addWidget(tile, 1);
    return row;
}
