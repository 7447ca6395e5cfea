/*
 * Builds the catalogue's trash page and passes its input to one shared BookMenuTrashLogic. The
 * page view creates the header button and the list, and the callback it hands to finishPage
 * refreshes the list. The list keeps no rows of its own: painting, clicks and tooltips read the
 * logic's chapters by row index at the moment they run. A left click on the header button asks for
 * the clean-up dialog, a right click on a row asks for that entry's menu, and neither acts once
 * the logic is closed.
 */
#include "pages/book/catalogue/trash/book_menu_trash_widget.h"

#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Both insets are used by paintRow to place the text and by viewportEvent to decide whether it was
// cut. The two must agree, or tooltips would appear for lines that fit.
constexpr int kBookMenuTrashTextLeft = 15;
constexpr int kBookMenuTrashRightPadding = 12;

} // namespace

// ---- the empty-trash button ----------------------------------------------------------------

BookMenuTrashClearButton::BookMenuTrashClearButton(std::function<void()> onClick, QWidget *parent)
    : QWidget(parent), m_onClick(std::move(onClick))
{
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("清空回收站"));
    setToolTip(QStringLiteral("清空回收站"));
}

// Mouse release goes through here too, so a click from code and one from the pointer take the same
// path. An empty callback makes it a no-op.
void BookMenuTrashClearButton::click()
{
    if (m_onClick) m_onClick();
}

void BookMenuTrashClearButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const BookMenuPageStyle style = BookMenuPageStyle::current();
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(style.hover);
        p.drawRoundedRect(rect(), 6, 6);
    }
    SvgAssetWidget::paint(p, QRectF(rect()), QStringLiteral("assets/svgs/clear.svg"), 16, style.title);
}

void BookMenuTrashClearButton::enterEvent(QEnterEvent *)
{
    update();
}

void BookMenuTrashClearButton::leaveEvent(QEvent *)
{
    update();
}

void BookMenuTrashClearButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on release inside the button lets the user cancel by dragging off before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

// ---- the page ------------------------------------------------------------------------------

BookTrashWidget::BookTrashWidget(QString bookId, std::shared_ptr<BookMenuEditor> editor, std::function<void()> onExit,
                                 QWidget *parent)
    : BookTrashWidget(std::make_shared<BookMenuTrashLogic>(std::move(bookId), std::move(editor), std::move(onExit)),
                      parent)
{
}

// The base class is initialised before m_logic, so it takes its copy of the pointer before the
// move empties the parameter.
BookTrashWidget::BookTrashWidget(std::shared_ptr<BookMenuTrashLogic> logic, QWidget *parent)
    : BookMenuPageView(logic, parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("BookTrashWidget"));
    header()->row()->setContentsMargins(6, 0, 12, 1);
    // The button's callback holds the logic weakly, so the button does not keep it alive, and a
    // click after closing does nothing.
    std::weak_ptr<BookMenuTrashLogic> weak = m_logic;
    m_clear = new BookMenuTrashClearButton(
        [weak] {
            if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->showCleanTrashDialog();
        },
        header());
    header()->row()->addWidget(m_clear);
    header()->row()->addStretch(1);
    m_list = new BookMenuTrashList(m_logic, this);
    // The list has to exist by now, since the refresh callback uses m_list.
    finishPage(m_list, nullptr, [this] { m_list->refresh(); });
}

// ---- the list ------------------------------------------------------------------------------

BookMenuTrashList::BookMenuTrashList(std::shared_ptr<BookMenuTrashLogic> logic, QWidget *parent)
    : BookMenuPageList(parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("BookMenuTrashList"));
    setAccessibleName(QStringLiteral("回收站"));
}

int BookMenuTrashList::rowCount() const
{
    return int(m_logic->chapters().size());
}

void BookMenuTrashList::paintRow(QPainter &p, const QRect &box, int index, bool hovered, const BookMenuPageStyle &style)
{
    const ChapterEntity &chapter = m_logic->chapters()[index];
    if (hovered) p.fillRect(box, style.hover);
    paintLines(p, box, box.left() + kBookMenuTrashTextLeft, box.right() - kBookMenuTrashRightPadding,
               m_logic->displayTitle(chapter), BookMenuTrashLogic::secondLine(chapter), style, false,
               BookMenuTrashLogic::kindLabel(chapter), 10);
}

void BookMenuTrashList::clickRow(int index, QPoint, Qt::MouseButton button, QPoint globalPos)
{
    // Only the right button does anything on a row. The index is checked again because the logic's
    // list can be shorter than when the row was laid out.
    if (button != Qt::RightButton || m_logic->isClosed() || index >= m_logic->chapters().size()) return;
    // A copy, so the record stays valid even if the logic replaces its list during the call.
    const ChapterEntity chapter = m_logic->chapters()[index];
    m_logic->showChapterMenu(chapter, this, window()->mapFromGlobal(globalPos));
}

// Handles tooltip events itself and leaves the others to the base list. It measures the hovered
// line with the same insets as paintRow and shows the text only when it is too wide.
bool BookMenuTrashList::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip) return BookMenuPageList::viewportEvent(event);
    // A line cut short shows its whole text.
    auto *help = static_cast<QHelpEvent *>(event);
    const int index = rowAtPoint(help->pos());
    if (index < 0) {
        QToolTip::hideText();
        return true;
    }
    const ChapterEntity &chapter = m_logic->chapters()[index];
    const QRect box = rowRect(index);
    const int width = box.width() - kBookMenuTrashTextLeft - kBookMenuTrashRightPadding;
    // The top 27 px of a row count as the title line, the rest as the word count line.
    const bool firstLine = help->pos().y() - box.top() < 27;
    const QString kind = BookMenuTrashLogic::kindLabel(chapter);
    const QString text = firstLine ? m_logic->displayTitle(chapter) : BookMenuTrashLogic::secondLine(chapter);
    // An outline's kind takes room from the title, plus a 6 px gap. In a row 300 px wide the text
    // has 300 - 15 - 12 = 273 px; a kind 40 px wide leaves 227 px for the title. The second line
    // has no kind, so it gets the full width.
    const int kindWidth = firstLine && !kind.isEmpty() ? QFontMetrics(ThemeUtil::uiFont(10)).horizontalAdvance(kind) + 6 : 0;
    const QFontMetrics metrics(firstLine ? ThemeUtil::uiFont(14) : ThemeUtil::uiFont(10));
    if (metrics.horizontalAdvance(text) > width - kindWidth) QToolTip::showText(help->globalPos(), PlainTextLabel::toolTip(text), viewport());
    else QToolTip::hideText();
    return true;
}
