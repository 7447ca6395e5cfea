/*
 * Draws and lays out the pieces of the learning home page: top bar, rail entries, framed panels
 * and a grid of section cards. The clickable pieces pass their callback to MouseHover through
 * learningTapParams and paint themselves, reading theme colours and hover state on each paint.
 * Labels keep their colour in a palette instead, so the top bar sets it again when the theme
 * changes. Sizes flow from the outside in: the top bar switches its children to compact form by
 * its own width, and the card grid derives columns, cell size and height from the width it is
 * given.
 */
#include "pages/learning/home/learning_page_parts.h"

#include "pages/learning/learning_style.h"
#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/kit/learning_buttons.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/accessible_info.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Works on a copy, so the caller's colour keeps its alpha; an alpha already in the colour is
// replaced, not multiplied.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

} // namespace

// The box takes no typing: it is a button that looks like a search field, and a tap runs onTap.
LearningSearchBox::LearningSearchBox(std::function<void()> onTap, QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent)
{
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, QStringLiteral("搜索文章、书籍"));
    setFixedHeight(36);
}

void LearningSearchBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The radius of 18 is half the fixed height of 36, which gives round ends.
    learning_paint::outlinedBox(p, rect(), 18, hovering() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    SvgAssetWidget::paint(p, QRectF(12, 0, 18, height()), QStringLiteral("assets/svgs/learning_search.svg"), 16,
                          ThemeUtil::placeholderColor());
    p.setFont(ThemeUtil::uiFont(13));
    p.setPen(ThemeUtil::placeholderColor());
    // Text begins at 38, 8 px after the icon's box, which spans 12 to 30.
    p.drawText(rect().adjusted(38, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("搜索文章、书籍"));
}

LearningToolbarButton::LearningToolbarButton(QString icon, QString label, std::function<void()> onTap, QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent), m_icon(std::move(icon)), m_label(std::move(label))
{
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_label);
    setFixedSize(sizeHint());
}

void LearningToolbarButton::setCompact(bool compact)
{
    if (m_compact == compact) return;
    m_compact = compact;
    // The fixed size must be set again, because it does not follow sizeHint by itself.
    setFixedSize(sizeHint());
    update();
}

QSize LearningToolbarButton::sizeHint() const
{
    if (m_compact) return {36, 36};
    // The 48 covers the 34 px before the text and the 10 px after it, with 4 to spare: a label 52
    // px wide gives a button of 100 and a text box of 56.
    return {QFontMetrics(ThemeUtil::uiFont(13)).horizontalAdvance(m_label) + 48, 36};
}

void LearningToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    learning_paint::outlinedBox(p, rect(), 8, hovering() ? LearningStyle::hoverColor() : ThemeUtil::containerColor());
    // In compact form the icon is centred in the whole square and the label is not drawn; it
    // remains the accessible label set in the constructor.
    if (m_compact) {
        SvgAssetWidget::paint(p, QRectF(rect()), m_icon, 18, ThemeUtil::titleColor());
        return;
    }
    SvgAssetWidget::paint(p, QRectF(10, 0, 20, height()), m_icon, 18, ThemeUtil::titleColor());
    p.setFont(ThemeUtil::uiFont(13));
    p.setPen(ThemeUtil::titleColor());
    p.drawText(rect().adjusted(34, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

LearningPageTopBar::LearningPageTopBar(Actions actions, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = PlainTextLabel::create(QStringLiteral("学习成长"), ThemeUtil::uiFont(20, QFont::DemiBold),
                                     ThemeUtil::titleColor(), this);
    titles->addWidget(m_title);
    m_subtitle = PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), LearningStyle::mutedTextColor(), this);
    // With the Ignored policy a long subtitle does not widen the bar; it gets the width the other
    // children leave over.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    m_search = new LearningSearchBox(std::move(actions.onSearch), this);
    row->addWidget(m_search);
    m_favorites = new LearningToolbarButton(QStringLiteral("assets/svgs/learning_star_outline.svg"),
                                            QStringLiteral("我的收藏"), std::move(actions.onFavorites), this);
    row->addWidget(m_favorites);
    m_refresh = new LearningToolbarButton(QStringLiteral("assets/svgs/learning_refresh.svg"), QStringLiteral("刷新"),
                                          std::move(actions.onRefresh), this);
    row->addWidget(m_refresh);
    setFixedHeight(56);
    // Has to come after the search box and both buttons exist, since applyWidth uses all three.
    applyWidth(width());
    // Passing this as context ends the connection together with the bar.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this](bool) { applyTitleColours(); });
}

void LearningPageTopBar::applyTitleColours()
{
    for (const auto &[label, colour] : {std::pair{m_title, ThemeUtil::titleColor()},
                                        std::pair{m_subtitle, LearningStyle::mutedTextColor()}}) {
        // The label's own palette is copied and one role changed, so its other colours stay as
        // they were.
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, colour);
        label->setPalette(pal);
    }
}

void LearningPageTopBar::setSubtitle(const QString &text)
{
    m_subtitle->setText(text);
}

QString LearningPageTopBar::subtitle() const
{
    return m_subtitle->text();
}

void LearningPageTopBar::applyWidth(int width)
{
    // One decision drives all three children, so they change form together. Repeated calls during
    // a resize cost little, as setCompact returns early when nothing changes.
    m_compact = isCompactWidth(width);
    m_search->setFixedWidth(m_compact ? kCompactSearchWidth : kSearchWidth);
    m_favorites->setCompact(m_compact);
    m_refresh->setCompact(m_compact);
}

void LearningPageTopBar::resizeEvent(QResizeEvent *)
{
    applyWidth(width());
}

LearningRailItem::LearningRailItem(QString icon, QString label, QColor accent, bool selected, std::function<void()> onTap,
                                   QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent), m_icon(std::move(icon)), m_label(std::move(label)),
      m_accent(accent), m_selected(selected)
{
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_label);
    AccessibleInfo::setSelected(this, m_selected);
    setFixedHeight(42);
}

QColor LearningRailItem::backgroundColor() const
{
    // Selection is tested before hover, so a selected entry looks the same under the pointer. The
    // tint is stronger in dark mode, 0.18 against 0.10.
    if (m_selected) return withAlpha(m_accent, ThemeUtil::isDarkMode() ? 0.18 : 0.10);
    if (hovering()) return LearningStyle::hoverColor();
    return Qt::transparent;
}

void LearningRailItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    SvgAssetWidget::paint(p, QRectF(12, 0, 20, height()), m_icon, 18,
                          m_selected ? m_accent : ThemeUtil::subtitleColor());
    // The same font is used for drawing and for shortening the label, as the heavier face of a
    // selected entry takes more room.
    const QFont f = ThemeUtil::uiFont(14, m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(m_selected ? ThemeUtil::titleColor() : ThemeUtil::subtitleColor());
    // Text starts 10 px after the icon's box, which ends at 32.
    const QRect text = rect().adjusted(42, 0, -10, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, learning_paint::elided(m_label, f, text.width()));
}

LearningPanel::LearningPanel(const QString &title, const QString &actionText, std::function<void()> onAction,
                             QWidget *parent)
    : QWidget(parent), m_hasHeader(!title.isNull())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_hasHeader) {
        auto *header = new QWidget(this);
        header->setFixedHeight(50);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(18, 0, 12, 0);
        auto *label = PlainTextLabel::create(title, ThemeUtil::uiFont(15, QFont::DemiBold), ThemeUtil::titleColor(), header);
        // Lets a long title be squeezed instead of forcing the panel wider or pushing the action
        // button out.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(label, 1);
        if (!actionText.isNull()) {
            m_action = new LearningPlainButton({actionText, std::move(onAction)}, header);
            row->addWidget(m_action);
        }
        column->addWidget(header);
    }
    // Nested in the column layout, so widgets added to it become children of the panel.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(12, 10, 12, 12);
    m_body->setSpacing(4);
    column->addLayout(m_body);
}

void LearningPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(LearningStyle::borderColor(), 1));
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // The rule sits directly below the 50 px header, inside the body's 10 px top margin, so it
    // covers no content.
    if (m_hasHeader) p.fillRect(QRectF(0, 50, width(), 1), LearningStyle::borderColor());
}

LearningSectionCard::LearningSectionCard(const LearningSectionEntity &section, QColor accent, std::function<void()> onTap,
                                         QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent), m_name(section.sectionName.value_or(QString())),
      m_subtitle(learningSectionEntrySubtitle(section)), m_icon(learningSectionIconAsset(section)), m_accent(accent)
{
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_name);
}

void LearningSectionCard::paintEvent(QPaintEvent *)
{
    const bool dark = ThemeUtil::isDarkMode();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(m_accent, dark ? 0.22 : 0.14), 1));
    p.setBrush(hovering() ? withAlpha(m_accent, dark ? 0.14 : 0.08) : LearningStyle::softBackgroundColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // The tile shrinks with low cards to keep 12 px free above and below: a height of 60 gives 36,
    // while anything from 68 up gives the full 44.
    const int tile = std::min(44, height() - 24);
    const QRectF tileBox(14, (height() - tile) / 2.0, tile, tile);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(m_accent, 0.12));
    p.drawRoundedRect(tileBox, 9, 9);
    SvgAssetWidget::paint(p, tileBox, m_icon, tile * 0.5, m_accent);
    // With a tile of 44 its right edge is at 58, so text starts at 70. The 34 px on the right hold
    // the chevron's box, which begins 30 px from the edge.
    const QRect text = rect().adjusted(int(tileBox.right()) + 12, 0, -34, 0);
    const QFont nameFont = ThemeUtil::uiFont(15, QFont::DemiBold);
    const QFont subFont = ThemeUtil::uiFont(12);
    p.setFont(nameFont);
    p.setPen(ThemeUtil::titleColor());
    // The name rests on the card's middle line and the subtitle hangs 3 px below it, so the pair
    // stays together at any height.
    p.drawText(QRect(text.x(), height() / 2 - 22, text.width(), 22), Qt::AlignLeft | Qt::AlignBottom,
               learning_paint::elided(m_name, nameFont, text.width()));
    p.setFont(subFont);
    p.setPen(LearningStyle::mutedTextColor());
    p.drawText(QRect(text.x(), height() / 2 + 3, text.width(), 20), Qt::AlignLeft | Qt::AlignTop,
               learning_paint::elided(m_subtitle, subFont, text.width()));
    SvgAssetWidget::paint(p, QRectF(width() - 30, 0, 18, height()), QStringLiteral("assets/svgs/learning_chevron_right.svg"),
                          16, m_accent);
}

LearningSectionCardGrid::LearningSectionCardGrid(const QList<LearningSectionEntity> &sections,
                                                 std::function<void(const LearningSectionEntity &)> onSelect,
                                                 QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth, as the height depends on the number of columns.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < sections.size(); ++i) {
        // A copy goes into the card's callback, which outlives the list passed in. The index is
        // also handed to the accent colour helper.
        const LearningSectionEntity section = sections.at(i);
        m_cards.append(new LearningSectionCard(section, learningSectionAccentColor(section, i), [onSelect, section] {
            if (onSelect) onSelect(section);
        }, this));
    }
}

int LearningSectionCardGrid::columnsFor(int width)
{
    // Whole division, then held to 2…4: 500 gives 1 and becomes 2, 800 gives 3, and 1300 gives 5
    // and becomes 4.
    return std::clamp(width / 260, 2, 4);
}

int LearningSectionCardGrid::heightForWidth(int width) const
{
    if (m_cards.isEmpty()) return 0;
    const int columns = columnsFor(width);
    // The gaps between columns are taken off before the width is shared out; there is none at the
    // outer edges.
    const double cell = (width - kGap * (columns - 1)) / double(columns);
    // Rounds up, so a partly filled row counts: 5 cards in 4 columns make (5 + 3) ÷ 4 = 2 rows.
    const int rows = int((m_cards.size() + columns - 1) / columns);
    return int(std::lround(rows * cell / kCellRatio + (rows - 1) * kGap));
}

void LearningSectionCardGrid::resizeEvent(QResizeEvent *)
{
    // Columns and cell size must follow the same formulas as heightForWidth, or the last row would
    // not end at the widget's bottom edge.
    const int columns = columnsFor(width());
    const double cellW = (width() - kGap * (columns - 1)) / double(columns);
    const double cellH = cellW / kCellRatio;
    for (int i = 0; i < m_cards.size(); ++i) {
        // Cards fill row by row: in 3 columns, card 5 lands in row 1, column 2, both counted from
        // 0.
        const int r = i / columns;
        const int c = i % columns;
        // Each box is computed in fractions and rounded at the end, so rounding errors do not add
        // up across the grid.
        m_cards[i]->setGeometry(QRectF(c * (cellW + kGap), r * (cellH + kGap), cellW, cellH).toRect());
    }
}
