/*
 * Keeps a pixmap of what lies beneath a transparent widget, so that repainting the widget need not
 * redraw its surroundings. paint() asks picture(), which compares a stamp of the target's root,
 * offset, size, pixel ratio and the global generation with the stored one, and calls build() when
 * they differ. A change in the look of the widgets beneath is not part of the stamp, so it must be
 * announced through invalidateAll().
 */
#include "pages/book/appearance/editor_backdrop.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

// Part of each stamp: raising it makes the pictures of all backdrops outdated at once.
quint64 g_backdropGeneration = 1;

// Never destroyed: a field that outlives static destruction still leaves it safely.
std::vector<EditorBackdrop *> &liveBackdrops()
{
    static auto *backdrops = new std::vector<EditorBackdrop *>;
    return *backdrops;
}

// Where Qt stops drawing beneath a transparent widget: the first ancestor that covers
// itself whole, else the window.
QWidget *backdropRoot(QWidget *target)
{
    // Starts at the parent, since the target itself is not part of its backdrop. Without a parent
    // the result is null, and build() leaves just the base colour.
    QWidget *w = target ? target->parentWidget() : nullptr;
    while (w) {
        if (w->isWindow() || w->testAttribute(Qt::WA_OpaquePaintEvent)) return w;
        if (w->autoFillBackground() && w->palette().brush(w->backgroundRole()).isOpaque()) return w;
        w = w->parentWidget();
    }
    return nullptr;
}

} // namespace

EditorBackdrop::EditorBackdrop(QWidget *target) : m_target(target)
{
    liveBackdrops().push_back(this);
}

EditorBackdrop::~EditorBackdrop()
{
    auto &backdrops = liveBackdrops();
    // Needed because invalidateAll() follows these raw pointers.
    backdrops.erase(std::remove(backdrops.begin(), backdrops.end(), this), backdrops.end());
}

void EditorBackdrop::invalidateAll()
{
    ++g_backdropGeneration;
    // update() only schedules a repaint; the new picture is built when the target next asks for
    // it.
    for (EditorBackdrop *backdrop : liveBackdrops())
        if (backdrop->m_target) backdrop->m_target->update();
}

EditorBackdrop::Stamp EditorBackdrop::currentStamp() const
{
    Stamp stamp;
    QWidget *target = m_target;
    // With no target the stamp keeps its default values, and build() turns it into a null pixmap.
    if (!target) return stamp;
    stamp.root = backdropRoot(target);
    if (stamp.root) stamp.offset = target->mapTo(stamp.root, QPoint(0, 0));
    stamp.size = target->size();
    stamp.dpr = target->devicePixelRatioF();
    stamp.generation = g_backdropGeneration;
    return stamp;
}

const QPixmap &EditorBackdrop::picture()
{
    const Stamp now = currentStamp();
    // m_valid forces the first build, when m_stamp does not yet describe a picture.
    if (!m_valid || !(now == m_stamp)) build(now);
    return m_picture;
}

void EditorBackdrop::paint(QPainter &painter, const QRect &exposed)
{
    const QPixmap &backdrop = picture();
    // Must follow picture(), which may have just renewed m_stamp; the clip keeps the source
    // rectangle inside the pixmap.
    const QRect area = exposed & QRect(QPoint(0, 0), m_stamp.size);
    if (backdrop.isNull() || area.isEmpty()) return;
    const qreal dpr = backdrop.devicePixelRatio();
    // The source is in device pixels, the position in logical ones: at ratio 2, an area at (10, 0)
    // of 50x20 reads (20, 0) of 100x40.
    painter.drawPixmap(QPointF(area.topLeft()), backdrop,
                       QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr));
}

void EditorBackdrop::build(const Stamp &stamp)
{
    m_stamp = stamp;
    // Set for an empty target too, so that an unchanged empty stamp does not lead to a build on
    // every call.
    m_valid = true;
    ++m_builds;
    QWidget *target = m_target;
    if (!target || stamp.size.isEmpty()) {
        m_picture = QPixmap();
        return;
    }
    // A 300x50 target at ratio 1.5 needs 450x75 pixels. A pixmap that already fits is reused and
    // painted over.
    const QSize pixels = (QSizeF(stamp.size) * stamp.dpr).toSize();
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != stamp.dpr) {
        m_picture = QPixmap(pixels);
        m_picture.setDevicePixelRatio(stamp.dpr);
    }
    // Beneath everything: what the window's own background would be (a window root draws
    // it; an opaque root covers it).
    QColor base = target->window()->palette().color(QPalette::Window);
    // An opaque base leaves no trace of the previous picture when the pixmap is reused.
    base.setAlpha(255);
    m_picture.fill(base);
    QWidget *root = stamp.root;
    if (!root) return;

    QPainter painter(&m_picture);
    const QRect area(stamp.offset, stamp.size); // in root coordinates
    // Draws the part of w that falls under the target. With the target at (40, 100), size 300x50,
    // and w at (60, 110), size 100x30, the source is all of w and it lands at (20, 10) in the
    // picture.
    auto renderPiece = [&](QWidget *w, QWidget::RenderFlags flags) {
        const QPoint at = w == root ? QPoint(0, 0) : w->mapTo(root, QPoint(0, 0));
        const QRect source = QRect(area.topLeft() - at, area.size()) & w->rect();
        if (source.isEmpty()) return;
        w->render(&painter, source.topLeft() + at - area.topLeft(), QRegion(source), flags);
    };

    // The path from the root down to the target.
    std::vector<QWidget *> path;
    // For a target inside A inside the root, this gives root, A, target after the reversal.
    for (QWidget *w = target; w && w != root; w = w->parentWidget()) path.push_back(w);
    path.push_back(root);
    std::reverse(path.begin(), path.end());

    // Only a window that does not paint itself opaque needs Qt to draw its window background.
    const bool rootCovers = !root->isWindow() || root->testAttribute(Qt::WA_OpaquePaintEvent);
    // Neither set of flags includes DrawChildren, so the root is drawn alone and its children
    // follow in stacking order.
    renderPiece(root, rootCovers ? QWidget::RenderFlags() : QWidget::RenderFlags(QWidget::DrawWindowBackground));
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        QWidget *level = path[i];
        QWidget *next = path[i + 1];
        // Children are listed bottom to top: those before the path's lie beneath it.
        for (QObject *child : level->children()) {
            // Siblings from here on lie above the path and so do not belong in the backdrop.
            if (child == next) break;
            auto *sibling = qobject_cast<QWidget *>(child);
            if (!sibling || sibling->isWindow() || sibling->isHidden()) continue;
            // A sibling beneath the path is drawn with its whole subtree, as the loop does not
            // descend into it.
            renderPiece(sibling, QWidget::DrawChildren);
        }
        // Drawn without children, because the next round handles those beneath the path. The
        // target is left out: the picture shows what is under it.
        if (next != target) renderPiece(next, QWidget::RenderFlags());
    }
}
