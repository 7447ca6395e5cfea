/*
 * Draws the kind chips by hand and stacks them above the outline list. One function works out the
 * chip boxes for a width, and the height, the painting and the hit test all take their boxes from
 * it, so they agree as long as none computes its own. The chosen chip is not stored here: a click
 * hands its index to the shared logic, and painting reads it back from there.
 */
#include "pages/book/catalogue/list/book_menu_outline_list_widget.h"

#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/list/book_menu_list_widget.h"
#include "utils/theme_util.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

BookMenuOutlineChips::BookMenuOutlineChips(std::shared_ptr<BookMenuLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("BookMenuOutlineChips"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<QRect> BookMenuOutlineChips::chipRects(int width) const
{
    const QFontMetrics metrics(ThemeUtil::uiFont(12));
    QList<QRect> rects;
    int x = kPadding;
    int y = kPadding / 2 + 4;
    for (const QString &label : BookMenuLogic::outlineTypes()) {
        const int w = metrics.horizontalAdvance(label) + 20;
        // The first test keeps a chip wider than the whole line where it stands, since a wrap
        // would only leave an empty line above it.
        if (x > kPadding && x + w > width - kPadding) {
            x = kPadding;
            y += kChipHeight + kSpacing;
        }
        rects.append(QRect(x, y, w, kChipHeight));
        x += w + kSpacing;
    }
    return rects;
}

int BookMenuOutlineChips::heightForWidth(int width) const
{
    const QList<QRect> rects = chipRects(width);
    // bottom() is the last pixel inside the box, hence the + 1. One line of chips gives 10 + 26 +
    // 10 = 46 and two give 80; the end margin mirrors the start offset in chipRects.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1 + kPadding / 2 + 4;
}

QSize BookMenuOutlineChips::sizeHint() const
{
    const int w = std::max(width(), 250);
    return QSize(w, heightForWidth(w));
}

void BookMenuOutlineChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int wanted = heightForWidth(width());
    // Setting the height brings another resize event; the comparison ends the round, because the
    // same width then asks for the height already set.
    if (wanted != height()) setFixedHeight(wanted);
}

void BookMenuOutlineChips::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const BookMenuRowWidget::Style style = BookMenuRowWidget::currentStyle();
    const QList<QRect> rects = chipRects(width());
    p.setFont(ThemeUtil::uiFont(12));
    const int selected = m_logic ? m_logic->outlineSelectedIndex() : 0;
    for (int i = 0; i < rects.size(); ++i) {
        const bool isSelected = i == selected;
        p.setPen(Qt::NoPen);
        p.setBrush(isSelected ? ThemeUtil::titleColor() : style.hover);
        p.drawRoundedRect(rects[i], kChipHeight / 2.0, kChipHeight / 2.0);
        p.setPen(isSelected ? ThemeUtil::containerColor() : style.secondaryText);
        p.drawText(rects[i], Qt::AlignCenter, BookMenuLogic::outlineTypes().at(i));
    }
}

void BookMenuOutlineChips::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_logic || m_logic->isClosed()) return;
    const QList<QRect> rects = chipRects(width());
    for (int i = 0; i < rects.size(); ++i) {
        // A release in the gap between chips matches no box and leaves the choice as it was.
        if (rects[i].contains(event->position().toPoint())) {
            m_logic->setOutlineSelectedIndex(i);
            return;
        }
    }
}

BookMenuOutlineListWidget::BookMenuOutlineListWidget(std::shared_ptr<BookMenuLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("BookMenuOutlineListWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_chips = new BookMenuOutlineChips(m_logic, this);
    column->addWidget(m_chips);
    m_list = new BookMenuListWidget(m_logic, BookMenuListWidget::Kind::outlines, this);
    column->addWidget(m_list, 1);
}

void BookMenuOutlineListWidget::rebuild()
{
    m_chips->update();
    m_list->rebuild();
}
