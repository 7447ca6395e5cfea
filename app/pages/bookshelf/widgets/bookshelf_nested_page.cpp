/*
 * Lays out a page as a column, with a fixed-height top bar over a body, and makes the button-like
 * controls that sit in that bar. The constructor puts the back title and a stretch into the bar;
 * addTrailing appends after the stretch, so the page's controls gather at the right, and setBody
 * fills the space below. Going back runs the caller's callback or popSelf, which asks the
 * enclosing router. The controls hand a paint function and a tap to BookshelfClickable and read
 * theme colours while painting.
 */
#include "pages/bookshelf/widgets/bookshelf_nested_page.h"

#include "core/router.h"
#include "pages/bookshelf/widgets/workspace_titles.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

BookshelfNestedPage::BookshelfNestedPage(const QString &title, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
{
    // Qt does not clear the widget before painting with this set, so paintEvent has to cover the
    // whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("bookshelfNestedTopBar"));
    bar->setFixedHeight(kTopBarHeight);
    m_bar = new QHBoxLayout(bar);
    // One line 40 high (the back title's height) 26 from the top; shorter controls are
    // centred on it.
    m_bar->setContentsMargins(kSideInset, kTopBarPadding, kSideInset, kTopBarHeight - kTopBarPadding - 40);
    m_bar->setSpacing(0);
    if (!onBack) onBack = [this] { popSelf(); };
    m_back = new WorkspaceBackTitle(title, std::move(onBack));
    m_bar->addWidget(m_back, 0, Qt::AlignVCenter);
    m_bar->addStretch(1);
    m_column->addWidget(bar);
}

void BookshelfNestedPage::popSelf()
{
    core::Router *router = core::Router::enclosing(this);
    // The route's page is this one or holds it (a guard around a group's page).
    QWidget *current = router ? router->currentPage() : nullptr;
    // A repeated back call, when another page is already on top, pops nothing; nor does a page
    // outside a router.
    if (current && (current == this || current->isAncestorOf(this))) router->pop();
}

void BookshelfNestedPage::addTrailing(QWidget *control, int gap)
{
    if (gap > 0) m_bar->addSpacing(gap);
    m_bar->addWidget(control, 0, Qt::AlignVCenter);
}

void BookshelfNestedPage::setTrailingInset(int inset)
{
    const QMargins margins = m_bar->contentsMargins();
    m_bar->setContentsMargins(margins.left(), margins.top(), inset, margins.bottom());
}

void BookshelfNestedPage::setBody(QWidget *body)
{
    if (m_body) {
        m_column->removeWidget(m_body);
        // deleteLater keeps the old body alive until control is back in the event loop, so a
        // handler inside that body may call setBody.
        m_body->deleteLater();
    }
    m_body = body;
    m_column->addWidget(body, 1);
}

void BookshelfNestedPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
}

// ---- top-bar controls -----------------------------------------------------------------

BookshelfBarButton::BookshelfBarButton(QString icon, QString label, QColor (*activeColor)(),
                                       std::function<void()> onTap, QWidget *parent)
    : BookshelfClickable([this](QPainter &p, const QRect &rect, bool hovered) { paintButton(p, rect, hovered); },
                         nullptr, parent),
      m_icon(std::move(icon)), m_label(std::move(label)), m_activeColor(activeColor), m_onTap(std::move(onTap))
{
    // Reads the member, since label has been moved from by now.
    setAccessibleName(m_label);
    // As high as the back title, so both sit on one line.
    setFixedSize(QFontMetrics(ThemeUtil::uiFont(12, QFont::Medium)).horizontalAdvance(m_label) + 40, 40);
    // The base was built without a tap; this installs m_onTap by the same path that later switches
    // it.
    setActive(true);
}

void BookshelfBarButton::paintButton(QPainter &p, const QRect &rect, bool hovered) const
{
    if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(rect.adjusted(0, 4, 0, -4), 6, 6);
    }
    // The colour function is called at each paint, so a repaint after a theme change picks up the
    // new colour.
    const QColor colour = m_active ? m_activeColor() : ThemeUtil::subtitleColor();
    SvgAssetWidget::paint(p, QRectF(8, (rect.height() - 16) / 2.0, 16, 16), m_icon, 16, colour);
    p.setFont(ThemeUtil::uiFont(12, QFont::Medium));
    p.setPen(colour);
    // The 30 before the label and 10 after it are the 40 added to its width in the constructor: a
    // label 48 wide gives a button 88 wide and a text box of 54.
    p.drawText(QRect(30, 0, rect.width() - 34, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

void BookshelfBarButton::setActive(bool active)
{
    m_active = active;
    // m_onTap is copied, not moved, so that a later setActive(true) can put it back.
    setOnTap(active ? m_onTap : std::function<void()>());
    update();
}

BookshelfClickable *bookshelfMoreButton(std::function<void()> onTap)
{
    const QFont font = ThemeUtil::uiFont(14);
    auto *button = new BookshelfClickable(
        [font](QPainter &p, const QRect &rect, bool hovered) {
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::pageBgColor());
                p.drawRoundedRect(rect, 6, 6);
            }
            SvgAssetWidget::paint(p, QRectF(10, (rect.height() - 18) / 2.0, 18, 18), QStringLiteral("assets/svgs/more.svg"),
                                  18, ThemeUtil::titleColor());
            p.setFont(font);
            p.setPen(ThemeUtil::titleColor());
            p.drawText(QRect(32, 0, rect.width() - 36, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("更多操作"));
        },
        std::move(onTap));
    button->setObjectName(QStringLiteral("bookshelfMoreButton"));
    button->setAccessibleName(QStringLiteral("更多操作"));
    // 46 is the 32 before the label plus 14 after it, measured with the font the painter captured.
    button->setFixedSize(QFontMetrics(font).horizontalAdvance(QStringLiteral("更多操作")) + 46, 36);
    return button;
}
