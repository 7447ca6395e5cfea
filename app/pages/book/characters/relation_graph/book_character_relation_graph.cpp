/*
 * Shows the character relation graph in a view that can be dragged and zoomed, inside a panel with
 * actions, counters and hints. The panel's refresh() turns its parameters into inputs for the
 * view, whose rebuild() updates the view state and makes a new painter. The painter's output is
 * cached as a picture, drawn on a worker by preparePicture() or directly in paintEvent(), and a
 * key tells whether a picture still fits. Fit and locate requests reach the view through the
 * shared controller, which the view listens to. Taps on characters and relations go back to the
 * owner through callbacks.
 */
#include "pages/book/characters/relation_graph/book_character_relation_graph.h"

#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// The graph view to assistive technology: a summary, with the picture's buttons as children.
class RelationGraphAccessible : public QAccessibleWidget {
public:
    explicit RelationGraphAccessible(BookCharacterRelationGraph *graph)
        : QAccessibleWidget(graph, QAccessible::Graphic)
    {
    }
    BookCharacterRelationGraph *graph() const { return static_cast<BookCharacterRelationGraph *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return graph()->accessibleSummary();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return graph()->accessibleChildren().count(); }
    QAccessibleInterface *child(int index) const override { return graph()->accessibleChildren().at(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return graph()->accessibleChildren().indexOf(child);
    }
};

QAccessibleInterface *relationGraphAccessibleFactory(const QString &, QObject *object)
{
    // Objects of other types get nullptr, which leaves them to the other accessibility factories.
    if (auto *graph = dynamic_cast<BookCharacterRelationGraph *>(object)) return new RelationGraphAccessible(graph);
    return nullptr;
}

void installRelationGraphAccessible()
{
    // The static's initialiser runs once, for the first view built; later views find it done.
    static const bool installed = [] {
        QAccessible::installFactory(relationGraphAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// A text action of the panel: the accent colour, the title colour under the pointer, the
// placeholder colour while disabled. Painted, not styled: a style sheet on each of the
// panel's ten actions made the dialog slow to open.
class RelationGraphAction final : public QAbstractButton {
public:
    RelationGraphAction(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        // The object name equals the text. refresh() keeps the two in step for the actions whose
        // text changes.
        setObjectName(text);
        setFocusPolicy(Qt::TabFocus);
        // Brings the hover events on which event() repaints; the text colour depends on the
        // pointer being over the action.
        setAttribute(Qt::WA_Hover);
        setFont(ThemeUtil::uiFont(12));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 4};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        // Disabled is tested first, so an action that cannot be used does not light up under the
        // pointer.
        p.setPen(!isEnabled() ? ThemeUtil::placeholderColor() : underMouse() ? ThemeUtil::titleColor() : QColor(0x00, 0x99, 0xFF));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
        return QAbstractButton::event(event);
    }
};

void relationGraphMutedText(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    label->setPalette(palette);
}

QAbstractButton *relationGraphAction(const QString &text, QWidget *parent)
{
    return new RelationGraphAction(text, parent);
}

// The view's picture: the background, then the graph in the given transform. The same on
// the UI thread and on a worker (a QImage, never a QPixmap, so either may draw it).
QImage relationGraphPicture(const CharacterRelationGraphPainter &graphPainter, const QTransform &transform,
                            QSize pixels, double ratio, const QColor &background)
{
    // `pixels` counts device pixels, while drawing stays in logical ones through the ratio. A view
    // of 800 by 600 at ratio 1.5 gets an image of 1200 by 900 and is still painted as 800 by 600.
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(background);
    QPainter painter(&picture);
    painter.setTransform(transform);
    graphPainter.paint(painter);
    return picture;
}

} // namespace

// ---- controller ----------------------------------------------------------------------------

void BookCharacterRelationGraphController::fitToView()
{
    // A fit and a focus request exclude each other: each call clears the other's, so listeners
    // find one of them at most. The request stays readable after notify().
    m_fitRequested = true;
    m_requestedCharacterId.clear();
    notify();
}

void BookCharacterRelationGraphController::focusCharacter(const QString &characterId)
{
    m_fitRequested = false;
    m_requestedCharacterId = characterId;
    notify();
}

int BookCharacterRelationGraphController::addListener(std::function<void()> listener)
{
    // Ids count upwards and are not handed out again, so an old id cannot remove someone else's
    // listener.
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void BookCharacterRelationGraphController::removeListener(int id) { m_listeners.erase(id); }

void BookCharacterRelationGraphController::notify()
{
    const auto listeners = m_listeners; // a listener may remove itself
    for (const auto &[id, listener] : listeners) {
        // A listener that an earlier one removed in this round is still in the copy, and is
        // skipped here. One added during the round is first called by the next notify().
        if (m_listeners.count(id)) listener();
    }
}

// ---- graph view ----------------------------------------------------------------------------

BookCharacterRelationGraph::BookCharacterRelationGraph(QWidget *parent) : QWidget(parent)
{
    installRelationGraphAccessible();
    // Move events are needed without a pressed button too, as updateCursor() shows what lies under
    // the pointer.
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

BookCharacterRelationGraph::~BookCharacterRelationGraph()
{
    // The listener captures this view, and the shared controller may live longer than the view.
    if (m_controller) m_controller->removeListener(m_listener);
}

void BookCharacterRelationGraph::setController(std::shared_ptr<BookCharacterRelationGraphController> controller)
{
    if (controller == m_controller) return;
    if (m_controller) m_controller->removeListener(m_listener);
    m_controller = std::move(controller);
    if (!m_controller) return;
    m_listener = m_controller->addListener([this] {
        // The listener only passes the request on to m_state; the rebuild() at its end runs the
        // update that works with it. An empty character id means that no focus is requested.
        if (m_controller->fitRequested()) m_state.requestFit();
        if (!m_controller->requestedCharacterId().isEmpty()) m_state.requestFocus(m_controller->requestedCharacterId());
        else m_state.clearFocusRequest();
        m_state.setReset();
        rebuild();
    });
}

void BookCharacterRelationGraph::setInputs(Inputs inputs)
{
    // Compares with the old inputs, so it must run before they are replaced. Switching interaction
    // off or changing the focused character resets the view; switching interaction on does not.
    if ((m_inputs.interactive && !inputs.interactive)
        || m_inputs.view.focusCharacterId != inputs.view.focusCharacterId) {
        m_state.setReset();
    }
    m_inputs = std::move(inputs);
    rebuild();
}

QString BookCharacterRelationGraph::accessibleSummary() const
{
    // Counts what the view was given to draw. From the panel this is the current batch, not the
    // whole scope.
    return QStringLiteral("角色关系图，共") + QString::number(m_inputs.view.characters.size()) + QStringLiteral("个角色、")
           + QString::number(m_inputs.view.relations.size())
           + QStringLiteral("条关系。可拖动和缩放，点击角色查看直接关系，点击连线或称谓编辑；关系列表保留完整文字。");
}

double BookCharacterRelationGraph::minimumScale() const
{
    const auto layout = m_state.layout();
    if (!layout) return 0.01;
    const double fit = std::min(width() / layout->size.width(), height() / layout->size.height());
    // The limit is 0.01 unless a very large graph needs less to fit. A view of 400 by 300 with a
    // layout of 80000 by 30000 fits at 0.005, which then becomes the limit; it never goes below
    // 0.001.
    return std::max(0.001, std::min(0.01, fit));
}

void BookCharacterRelationGraph::rebuild()
{
    // A view without width or height is given 360 by 300, so the state never works with an empty
    // viewport.
    const QSizeF viewport = width() > 0 && height() > 0 ? QSizeF(size()) : QSizeF(360, 300);
    m_state.update(m_inputs.view, 1, ThemeUtil::uiFontFamily(), viewport);
    if (m_state.viewerKey() != m_gestureKey) {
        // A new viewer key drops any running drag.
        m_gestureKey = m_state.viewerKey();
        // With the press point gone, the release of this gesture is ignored and cannot count as a
        // tap on a graph that arrived after the press.
        m_pressAt.reset();
        m_dragging = false;
    }
    CharacterRelationGraphPainter::Params params;
    params.layout = m_state.layout();
    params.backgroundColor = ThemeUtil::pageBgColor();
    params.nameColor = ThemeUtil::titleColor();
    params.lineColor = ThemeUtil::mutedTextColor();
    params.focusCharacterId = m_inputs.view.focusCharacterId;
    params.fontFamily = ThemeUtil::uiFontFamily();
    params.interactive = m_inputs.interactive;
    // The painter's callbacks take the same route as a mouse tap, including the reset and rebuild.
    params.onActivateCharacter = [this](const QString &id) { activateCharacter(id); };
    params.onActivateRelation = [this](const BookCharacterRelationEntity &r) { activateRelation(r); };
    params.callbackOwner = this;
    auto next = std::make_unique<CharacterRelationGraphPainter>(std::move(params));
    // Must happen while the previous painter still exists; it is destroyed when m_painter is
    // replaced below.
    if (m_painter) next->adoptTexts(*m_painter);
    if (!m_painter || next->shouldRepaint(*m_painter)) {
        // The counter is part of the picture key. A picture or job made for an earlier painter
        // therefore no longer matches, even at the same transform and size.
        ++m_drawing;
        m_picture = QImage();
    }
    // Decided before the move, because it needs both the old and the new painter.
    const bool semantics = !m_painter || next->shouldRebuildSemantics(*m_painter);
    m_painter = std::move(next);
    if (semantics) {
        m_accessible.rebuild(this, m_painter->semantics(),
                             [this](const QRectF &r) { return m_state.transform().mapRect(r); });
    }
    // The open hand returns only from the arrow, so a rebuild during a drag or over a character
    // leaves the closed or pointing hand in place.
    if (!m_inputs.interactive) setCursor(Qt::ArrowCursor);
    else if (cursor().shape() == Qt::ArrowCursor) setCursor(Qt::OpenHandCursor);
    // Runs before update(), so that the worker may already be drawing when the paint event asks
    // for the picture.
    preparePicture();
    update();
}

BookCharacterRelationGraph::PictureKey BookCharacterRelationGraph::pictureKey() const
{
    // The ratio is part of the key, so moving the window to a screen with another scaling makes a
    // new picture.
    const double ratio = devicePixelRatioF();
    return {m_drawing, m_state.transform(), size() * ratio, ratio, ThemeUtil::pageBgColor()};
}

void BookCharacterRelationGraph::preparePicture()
{
    // A new batch, focus or fit is drawn whole, every name and label laid out and rasterised
    // for the first time: on a worker, started before the window paints the rest of itself.
    // A drag or a zoom changes the transform again at once and is drawn in the paint.
    if (!m_painter || !isVisible() || width() <= 0 || height() <= 0) return;
    const PictureKey key = pictureKey();
    // Nothing is started when the held picture fits or the current job already draws this key. Any
    // other job is replaced below, and its picture is not used.
    if ((!m_picture.isNull() && m_pictureKey == key) || (m_job && m_job->key == key)) return;
    // The worker's painter lays out texts of its own, with its thread's fonts, and keeps
    // none of the view's callbacks.
    CharacterRelationGraphPainter::Params params = m_painter->params();
    params.onActivateCharacter = nullptr;
    params.onActivateRelation = nullptr;
    // The worker owns its parameters and key and captures nothing of the view, so the view may
    // take new inputs or be destroyed while it runs.
    m_job = PictureJob{key, QtConcurrent::run([params = std::move(params), key]() mutable {
                           auto graphPainter = std::make_unique<CharacterRelationGraphPainter>(std::move(params));
                           QImage picture = relationGraphPicture(*graphPainter, key.transform, key.pixels, key.ratio,
                                                                 key.background);
                           graphPainter.reset(); // its laid-out texts belong to this thread
                           return picture;
                       })};
}

void BookCharacterRelationGraph::applyTransform(QTransform transform)
{
    const auto layout = m_state.layout();
    if (!layout) return;
    // The canvas may leave the viewport, but not by more than a margin of twice the
    // longest side.
    const double margin = 2 * std::max({layout->size.width(), layout->size.height(), double(width()), double(height())});
    // The canvas point now shown in the middle of the view; the limits apply to this point. A
    // layout of 1000 by 800 in a view of 400 by 300 has a margin of 2000, so its x may run from
    // -2000 to 3000.
    const QPointF centre = transform.inverted().map(QPointF(width() / 2.0, height() / 2.0));
    const QPointF clamped(std::clamp(centre.x(), -margin, layout->size.width() + margin),
                          std::clamp(centre.y(), -margin, layout->size.height() + margin));
    if (clamped != centre) {
        const double s = CharacterRelationGraphViewState::largestScale(transform);
        // Shifts the canvas by the excess, converted to view pixels. A middle at x -2100 and scale
        // 0.5 is 100 units too far, so dx drops by 50 and the middle lands on -2000. Only scale
        // and translation are carried over, so the transform must hold no rotation or shear.
        transform = QTransform(transform.m11(), 0, 0, transform.m22(), transform.dx() - (clamped.x() - centre.x()) * s,
                               transform.dy() - (clamped.y() - centre.y()) * s);
    }
    m_state.setTransform(transform);
    // The nodes are the same, but their rectangles were mapped with the previous transform, so
    // they are mapped again after each pan or zoom.
    m_accessible.rebuild(this, m_painter ? m_painter->semantics() : QList<CharacterGraphSemanticsNode>{},
                         [this](const QRectF &r) { return m_state.transform().mapRect(r); });
    update();
}

CharacterRelationGraphLayout::Hit BookCharacterRelationGraph::hitAt(QPointF viewPoint) const
{
    const auto layout = m_state.layout();
    if (!layout) return {};
    const double scale = std::max(CharacterRelationGraphViewState::largestScale(m_state.transform()), 0.001);
    // The tolerance is 8 view pixels at any zoom: 16 canvas units at scale 0.5, 4 at scale 2. The
    // lower bound on the scale keeps the division from blowing up.
    return layout->hitTest(m_state.transform().inverted().map(viewPoint), 8 / scale);
}

void BookCharacterRelationGraph::activateCharacter(const QString &id)
{
    // The view is reset and rebuilt before the callback, so whatever inputs the callback sets come
    // last and are not overwritten.
    m_state.setReset();
    rebuild();
    // A copy: the callback may hand the view new inputs, replacing the one running.
    const auto callback = m_inputs.onCharacterTap;
    if (callback) callback(id);
}

void BookCharacterRelationGraph::activateRelation(const BookCharacterRelationEntity &relation)
{
    m_state.setReset();
    rebuild();
    // Copied for the same reason as in activateCharacter(): the owner may replace the inputs while
    // the callback runs.
    const auto callback = m_inputs.onRelationTap;
    if (callback) callback(relation);
}

void BookCharacterRelationGraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_painter) {
        painter.fillRect(rect(), ThemeUtil::pageBgColor());
        return;
    }
    // The picture is drawn once for a painter, transform, size and background: the dialog
    // around it repaints the view for many reasons that change none of them.
    const PictureKey key = pictureKey();
    if (m_picture.isNull() || m_pictureKey != key) {
        if (m_job && m_job->key == key) {
            // Waits for the worker, or draws here when no worker has begun it yet.
            m_picture = m_job->image.result();
        } else {
            m_picture = relationGraphPicture(*m_painter, key.transform, key.pixels, key.ratio, key.background);
        }
        m_pictureKey = key;
    }
    // Drops just the job whose picture is now held. A job for another key stays until that key is
    // painted or preparePicture() replaces it.
    if (m_job && m_job->key == m_pictureKey) m_job.reset();
    // The image carries its device pixel ratio, so it covers the view at its logical size without
    // being scaled here.
    painter.drawImage(0, 0, m_picture);
}

void BookCharacterRelationGraph::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0) rebuild();
}

void BookCharacterRelationGraph::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // preparePicture() does nothing while the view is hidden, so inputs set before it was shown
    // get their picture started here.
    rebuild();
}

void BookCharacterRelationGraph::updateCursor(QPointF at)
{
    if (!m_inputs.interactive) return;
    const Qt::CursorShape wanted = hitAt(at).isEmpty() ? Qt::OpenHandCursor : Qt::PointingHandCursor;
    if (cursor().shape() != wanted) setCursor(wanted);
}

void BookCharacterRelationGraph::mousePressEvent(QMouseEvent *event)
{
    if (!m_inputs.interactive || event->button() != Qt::LeftButton) return;
    // Only notes the press. Whether it is a tap or a drag is decided by the moves that follow, and
    // activation waits for the release.
    m_pressAt = event->position();
    m_lastDrag = event->position();
    m_dragging = false;
}

void BookCharacterRelationGraph::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_inputs.interactive) return;
    if (m_pressAt && (event->buttons() & Qt::LeftButton)) {
        // Below the system's drag distance the canvas stays still, so a slightly shaky click
        // remains a tap. m_lastDrag is still the press point when the drag begins, so the first
        // step makes up the whole distance.
        if (!m_dragging && (event->position() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
        }
        if (m_dragging) {
            const QPointF delta = event->position() - m_lastDrag;
            m_lastDrag = event->position();
            // Multiplied on the right, the translation applies after the scale, so the canvas
            // follows the pointer pixel by pixel at any zoom.
            applyTransform(m_state.transform() * QTransform::fromTranslate(delta.x(), delta.y()));
        }
        return;
    }
    updateCursor(event->position());
}

void BookCharacterRelationGraph::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_inputs.interactive || event->button() != Qt::LeftButton || !m_pressAt) return;
    const bool tap = !m_dragging;
    // The gesture is closed before anything is activated, as the owner's callback may come back
    // into the view.
    m_pressAt.reset();
    m_dragging = false;
    updateCursor(event->position());
    if (!tap) return;
    const auto hit = hitAt(event->position());
    // A character wins over a relation at the same spot; a tap on empty canvas does nothing.
    if (!hit.characterId.isEmpty()) activateCharacter(hit.characterId);
    else if (hit.relation) activateRelation(*hit.relation);
}

void BookCharacterRelationGraph::wheelEvent(QWheelEvent *event)
{
    if (!m_inputs.interactive || !m_state.layout()) return;
    // One wheel notch reports 120, so it is one step; finer devices give fractions, such as 0.5
    // for 60. A purely sideways scroll gives 0 and is left out.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const double current = CharacterRelationGraphViewState::largestScale(m_state.transform());
    // Each step multiplies the scale by 1.1: two steps up from 1.0 give 1.21. The factor is taken
    // after the clamp, so at a limit it becomes 1 and the canvas stays put.
    const double wanted = std::clamp(current * std::pow(1.1, steps), minimumScale(), kMaxScale);
    const double factor = wanted / current;
    const QPointF at = event->position();
    // Zoom around the pointer: the canvas point under it stays under it.
    applyTransform(m_state.transform() * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(factor, factor)
                   * QTransform::fromTranslate(at.x(), at.y()));
    event->accept();
}

// ---- panel ---------------------------------------------------------------------------------

BookCharacterRelationGraphPanel::BookCharacterRelationGraphPanel(
    std::shared_ptr<BookCharacterRelationGraphController> controller, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // One row of actions; it scrolls sideways when the panel is too narrow for it.
    auto *toolbarScroll = new QScrollArea(this);
    toolbarScroll->setFrameShape(QFrame::NoFrame);
    toolbarScroll->setWidgetResizable(true);
    toolbarScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolbarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent by leaving the backgrounds unfilled: a style sheet here would restyle
    // every action through the style sheet engine.
    toolbarScroll->setAutoFillBackground(false);
    toolbarScroll->viewport()->setAutoFillBackground(false);
    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("relationGraphToolbar"));
    auto *tools = new QHBoxLayout(m_toolbar);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(14);
    const auto toolbarAction = [&](const QString &text) {
        QAbstractButton *button = relationGraphAction(text, m_toolbar);
        tools->addWidget(button);
        // The list serves action() and the cursor loop in refresh(); a button missing from it
        // would be found by neither.
        m_actions.append(button);
        return button;
    };
    m_search = toolbarAction(QStringLiteral("搜索角色"));
    m_compactShowAll = toolbarAction(QStringLiteral("返回全图"));
    m_unrelated = toolbarAction(QStringLiteral("未建立关系（0）"));
    m_fit = toolbarAction(QStringLiteral("适合窗口"));
    m_locate = toolbarAction(QStringLiteral("定位角色"));
    m_expand = toolbarAction(QStringLiteral("扩大图区域"));
    tools->addStretch(1);
    toolbarScroll->setWidget(m_toolbar);
    m_toolbar->setAutoFillBackground(false); // after setWidget, which turns it on
    // Taken after the actions were added, since the toolbar's height comes from them.
    toolbarScroll->setFixedHeight(m_toolbar->sizeHint().height() + 2);
    column->addWidget(toolbarScroll);

    m_titleRow = new QWidget(this);
    auto *titleLine = new QHBoxLayout(m_titleRow);
    titleLine->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(m_titleRow);
    PlainTextLabel::makePlain(m_title); // holds the focused character's name
    m_title->setFont(ThemeUtil::uiFont(11, QFont::Medium));
    titleLine->addWidget(m_title, 1);
    QAbstractButton *showAll = relationGraphAction(QStringLiteral("返回全图"), m_titleRow);
    titleLine->addWidget(showAll);
    m_actions.append(showAll);
    m_titleShowAll = showAll;
    column->addWidget(m_titleRow);

    auto *area = new QWidget(this);
    auto *stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    m_graph = new BookCharacterRelationGraph(area);
    m_graph->setController(m_controller);
    stack->addWidget(m_graph, 0, 0);
    m_empty = new QLabel(QStringLiteral("尚未建立角色关系\n可通过上方入口查找角色，再新增关系"), area);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(ThemeUtil::uiFont(13));
    relationGraphMutedText(m_empty);
    // Shares the graph's grid cell and so lies over it; refresh() shows it only when there are no
    // characters to draw.
    stack->addWidget(m_empty, 0, 0);
    column->addWidget(area, 1);

    auto *counterRow = new QWidget(this);
    auto *counters = new QHBoxLayout(counterRow);
    counters->setContentsMargins(0, 0, 0, 0);
    counters->setSpacing(10);
    m_counter = new QLabel(counterRow);
    m_counter->setFont(ThemeUtil::uiFont(12));
    counters->addWidget(m_counter);
    QAbstractButton *previous = relationGraphAction(QStringLiteral("上一批"), counterRow);
    m_batch = new QLabel(counterRow);
    m_batch->setFont(ThemeUtil::uiFont(12));
    QAbstractButton *next = relationGraphAction(QStringLiteral("下一批"), counterRow);
    counters->addWidget(previous);
    counters->addWidget(m_batch);
    counters->addWidget(next);
    counters->addStretch(1);
    m_actions << previous << next;
    m_previous = previous;
    m_next = next;
    column->addWidget(counterRow);

    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    m_hint->setFont(ThemeUtil::uiFont(10));
    relationGraphMutedText(m_hint);
    column->addWidget(m_hint);

    // Callbacks run from copies: each may hand the panel new parameters.
    const auto showAllTap = [this] {
        const auto callback = m_params.onShowAll;
        if (callback) callback();
    };
    // Holds a pointer to the member, not the callback itself, so the current m_params are read at
    // each click and setParams() needs no new connections.
    const auto relay = [this](std::function<void()> Params::*member) {
        return [this, member] {
            const auto callback = m_params.*member;
            if (callback) callback();
        };
    };
    connect(m_search, &QAbstractButton::clicked, this, relay(&Params::onSearch));
    connect(m_unrelated, &QAbstractButton::clicked, this, relay(&Params::onShowUnrelated));
    connect(m_expand, &QAbstractButton::clicked, this, relay(&Params::onToggleExpand));
    connect(m_compactShowAll, &QAbstractButton::clicked, this, showAllTap);
    connect(showAll, &QAbstractButton::clicked, this, showAllTap);
    connect(m_fit, &QAbstractButton::clicked, this, [this] { m_controller->fitToView(); });
    connect(m_locate, &QAbstractButton::clicked, this,
            [this] { m_controller->focusCharacter(m_params.projection.focusCharacterId); });
    connect(previous, &QAbstractButton::clicked, this, [this] {
        const auto callback = m_params.onBatchChanged;
        // The panel does not change the batch itself. It asks the owner for the neighbouring index
        // and shows it once setParams() brings it; refresh() disables the buttons at both ends.
        if (callback) callback(m_params.projection.batchIndex - 1);
    });
    connect(next, &QAbstractButton::clicked, this, [this] {
        const auto callback = m_params.onBatchChanged;
        if (callback) callback(m_params.projection.batchIndex + 1);
    });
    // Comes last, as it touches all the widgets created above.
    refresh();
}

QAbstractButton *BookCharacterRelationGraphPanel::action(const QString &text) const
{
    // The compact toolbar's "返回全图" and the title row's share a text; the visible one answers.
    for (QAbstractButton *button : m_actions) {
        // Visibility is judged relative to the panel, so the right button is found even while the
        // panel itself is not on screen.
        if (button->text() == text && button->isVisibleTo(const_cast<BookCharacterRelationGraphPanel *>(this))) return button;
    }
    // With no visible match a hidden button answers; a text that no action has gives nullptr.
    for (QAbstractButton *button : m_actions) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// 279 is compact and 280 is not. A height of 0 does not count as compact.
bool BookCharacterRelationGraphPanel::isCompact() const { return height() > 0 && height() < 280; }

QString BookCharacterRelationGraphPanel::counterText() const
{
    const CharacterRelationGraphProjection &p = m_params.projection;
    return QStringLiteral("角色 %1/%2 · 关系 %3/%4")
        .arg(p.characters.size())
        .arg(p.scopeCharacterCount)
        .arg(p.relations.size())
        .arg(p.scopeRelationCount);
}

QString BookCharacterRelationGraphPanel::hintText() const
{
    const CharacterRelationGraphProjection &p = m_params.projection;
    // A focused character without relations is the most specific case and goes first. The batch
    // hint follows when fewer characters or relations are drawn than the scope holds, for example
    // 40 of 120.
    if (!p.focusCharacterId.isEmpty() && p.scopeRelations.isEmpty()) {
        return QStringLiteral("该角色尚未建立关系，可在关系列表中新增");
    }
    if (p.characters.size() < p.scopeCharacterCount || p.relations.size() < p.scopeRelationCount) {
        return QStringLiteral("图中分批展示，关系列表保留全部关系。点击角色聚焦查看。");
    }
    return QStringLiteral("拖动、缩放查看；点击角色聚焦，点击连线或关系列表编辑。");
}

void BookCharacterRelationGraphPanel::setParams(Params params)
{
    m_params = std::move(params);
    refresh();
}

void BookCharacterRelationGraphPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The new height may cross the compact limit, which changes the visible rows.
    refresh();
}

void BookCharacterRelationGraphPanel::refresh()
{
    const CharacterRelationGraphProjection &p = m_params.projection;
    const bool enabled = m_params.enabled;
    const bool focused = !p.focusCharacterId.isEmpty();
    const bool hasCharacters = !p.characters.isEmpty();
    const bool compact = isCompact();

    m_search->setEnabled(enabled);
    // The action that returns to the whole graph exists twice: in the toolbar when compact,
    // otherwise in the title row, which is hidden in compact mode.
    m_compactShowAll->setVisible(compact);
    m_compactShowAll->setEnabled(enabled && focused);
    const auto unrelated = p.unrelatedCharacters.size();
    m_unrelated->setText(QStringLiteral("未建立关系（%1）").arg(unrelated));
    // Follows the text just set, so with three unrelated characters both read 未建立关系（3）.
    m_unrelated->setObjectName(m_unrelated->text());
    m_unrelated->setEnabled(enabled && unrelated > 0);
    m_fit->setEnabled(enabled && hasCharacters);
    m_locate->setEnabled(enabled && focused);
    m_expand->setVisible(m_params.showExpandToggle);
    m_expand->setText(m_params.expanded ? QStringLiteral("恢复关系列表") : QStringLiteral("扩大图区域"));
    m_expand->setObjectName(m_expand->text());
    m_expand->setEnabled(enabled);
    m_titleRow->setVisible(!compact);
    m_titleShowAll->setEnabled(enabled && focused);
    m_title->setText(focused ? m_params.focusName + QStringLiteral("的直接关系") : QStringLiteral("全部角色关系"));
    m_previous->setEnabled(enabled && p.batchIndex > 0);
    // The index counts from 0: of three batches, index 2 is the last and disables this action.
    // With one batch or none, both directions are disabled.
    m_next->setEnabled(enabled && p.batchIndex < p.batchCount - 1);
    m_counter->setText(counterText());
    // Shown counting from 1, so index 0 of 3 reads 1/3.
    m_batch->setText(QStringLiteral("%1/%2").arg(p.batchIndex + 1).arg(p.batchCount));
    m_hint->setVisible(!compact);
    m_hint->setText(hintText());
    m_empty->setVisible(!hasCharacters);
    // Runs after the enabled states above are settled, because the cursor follows them.
    for (QAbstractButton *button : m_actions) button->setCursor(button->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);

    BookCharacterRelationGraph::Inputs inputs;
    inputs.view.characters = p.characters;
    inputs.view.relations = p.relations;
    inputs.view.focusCharacterId = p.focusCharacterId;
    // Joins focus and batch, so each combination has its own key: ":0" is the first batch without
    // a focus.
    inputs.view.viewKey = p.focusCharacterId + QStringLiteral(":") + QString::number(p.batchIndex);
    inputs.view.loadGeneration = m_params.loadGeneration;
    // Without characters the view ignores the mouse and shows the arrow cursor.
    inputs.interactive = enabled && hasCharacters;
    inputs.onCharacterTap = m_params.onCharacterTap;
    inputs.onRelationTap = m_params.onRelationTap;
    m_graph->setInputs(std::move(inputs));
}
