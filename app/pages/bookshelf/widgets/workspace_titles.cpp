/*
 * Builds the text controls at the top of a workspace page: a pair of tabs, and an arrow with a
 * title that goes back. Both wrap BookshelfClickable buttons whose paint functions draw with a
 * font captured when the button is made, and whose fixed size is measured with the same font
 * settings. The active tab is settled at construction; the back title can change, and setTitle
 * then measures and repaints its button.
 */
#include "pages/bookshelf/widgets/workspace_titles.h"

#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>

namespace {

// An active tab is its label alone (no hover, no tap); an inactive one a rounded box
// that lights up under the pointer when it can be tapped.
BookshelfClickable *workspaceTabButton(const QString &label, bool active, std::function<void()> onTap)
{
    const QFont font = ThemeUtil::uiFont(active ? WorkspaceTopTabs::kActiveSize : WorkspaceTopTabs::kInactiveSize,
                                         active ? QFont::DemiBold : QFont::Normal);
    auto *button = new BookshelfClickable(
        [label, active, font](QPainter &p, const QRect &rect, bool hovered) {
            if (!active && hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::pageBgColor());
                p.drawRoundedRect(rect, 6, 6);
            }
            p.setFont(font);
            p.setPen(active || hovered ? ThemeUtil::titleColor() : ThemeUtil::subtitleColor());
            p.drawText(rect, Qt::AlignCenter, label);
        },
        active ? std::function<void()>() : std::move(onTap));
    button->setAccessibleName(label);
    // The text is centred, so the 20 leaves 10 at each side.
    button->setFixedSize(QFontMetrics(font).horizontalAdvance(label) + 20, 40);
    return button;
}

} // namespace

WorkspaceTopTabs::WorkspaceTopTabs(WorkspaceTopTab activeTab, std::function<void()> onBookshelf,
                                   std::function<void()> onMemo, QWidget *parent)
    : QWidget(parent), m_active(activeTab)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // workspaceTabButton drops the callback of the active tab, so a tap on the current tab does
    // nothing.
    m_bookshelf = workspaceTabButton(QStringLiteral("码字台"), activeTab == WorkspaceTopTab::bookshelf, std::move(onBookshelf));
    m_memo = workspaceTabButton(QStringLiteral("备忘录"), activeTab == WorkspaceTopTab::memo, std::move(onMemo));
    m_bookshelf->setObjectName(QStringLiteral("workspaceTabBookshelf"));
    m_memo->setObjectName(QStringLiteral("workspaceTabMemo"));
    row->addWidget(m_bookshelf, 0, Qt::AlignBottom);
    row->addWidget(m_memo, 0, Qt::AlignBottom);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

WorkspaceBackTitle::WorkspaceBackTitle(QString title, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_title(std::move(title))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const QFont font = ThemeUtil::uiFont(WorkspaceTopTabs::kActiveSize, QFont::DemiBold);
    // The painter reads m_title through this, so setTitle needs no new paint function. The button
    // is laid out as a child of this widget and is destroyed with it.
    m_button = new BookshelfClickable(
        [this, font](QPainter &p, const QRect &rect, bool hovered) {
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::pageBgColor());
                p.drawRoundedRect(rect, 6, 6);
            }
            SvgAssetWidget::paint(p, QRectF(8, (rect.height() - 22) / 2.0, 22, 22),
                                  QStringLiteral("assets/svgs/arrow_left.svg"), 22, ThemeUtil::titleColor());
            p.setFont(font);
            p.setPen(ThemeUtil::titleColor());
            p.drawText(QRect(36, 0, rect.width() - 40, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
        },
        std::move(onBack));
    m_button->setObjectName(QStringLiteral("workspaceBackTitle"));
    m_button->setAccessibleName(m_title);
    // The title starts at 36, past the arrow that ends at 30, and 14 stay free after it: a title
    // 88 wide makes a button 138 wide.
    m_button->setFixedSize(QFontMetrics(font).horizontalAdvance(m_title) + 50, 40);
    row->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WorkspaceBackTitle::setTitle(const QString &title)
{
    if (title == m_title) return;
    m_title = title;
    m_button->setAccessibleName(title);
    const QFont font = ThemeUtil::uiFont(WorkspaceTopTabs::kActiveSize, QFont::DemiBold);
    // Font, padding and height have to match the constructor's, because the painter still uses the
    // font and offsets from there; otherwise a new title could be cut off.
    m_button->setFixedSize(QFontMetrics(font).horizontalAdvance(title) + 50, 40);
    // A new title of the same width leaves the size unchanged and so brings no repaint by itself.
    m_button->update();
}
