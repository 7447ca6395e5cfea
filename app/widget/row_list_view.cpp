/*
 * Builds a bare list view and the helpers for an owner that paints the rows itself. create()
 * installs the owner's filter on the viewport, not on the list, and filterViewportEvent()
 * accordingly ignores other watched objects, consumes button releases and asks for a repaint on
 * moves.
 */
#include "widget/row_list_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace row_list_view {

namespace {

class LoadingRing final : public QWidget {
public:
    LoadingRing(QWidget *parent, std::function<QColor()> colour) : QWidget(parent), m_colour(std::move(colour)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_colour(), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree, anticlockwise from three o'clock: the arc starts
        // at the top and runs three quarters round, leaving the upper right open.
        p.drawArc(QRectF(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16), 90 * 16, 270 * 16);
    }

private:
    std::function<QColor()> m_colour;
};

} // namespace

bool filterViewportEvent(QListView *list, QObject *watched, QEvent *event,
                         const std::function<void(QPoint viewportPos, Qt::MouseButton button)> &onRelease)
{
    if (watched != list->viewport()) return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        onRelease(mouse->position().toPoint(), mouse->button());
        // Taking the release keeps it from the list's own handler, so the list emits no clicked()
        // and the click reaches the owner through onRelease.
        return true;
    }
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) list->viewport()->update();
    return false;
}

QWidget *createLoadingRing(QWidget *parent, std::function<QColor()> colour)
{
    return new LoadingRing(parent, std::move(colour));
}

QListView *create(QWidget *parent, const QString &objectName, QObject *viewportEventFilter, bool uniformRowHeights)
{
    auto *list = new QListView(parent);
    list->setObjectName(objectName);
    list->setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive while a button is held, and plain hovering would repaint
    // nothing.
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(uniformRowHeights);
    // Rows of varying height are laid out in batches, so a long list shows at once.
    if (!uniformRowHeights) list->setLayoutMode(QListView::Batched);
    list->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    if (viewportEventFilter) list->viewport()->installEventFilter(viewportEventFilter);
    return list;
}

} // namespace row_list_view
