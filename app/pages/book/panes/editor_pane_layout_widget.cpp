/*
 * Turns the manager's pane list into a row of editor views with draggable dividers between them.
 * Manager notifications run a rebuild that matches views and dividers to the list and then lays
 * the row out; a resize of the widget runs the layout alone. Divider input makes the opposite
 * trip: the handle reports a pixel delta or an equalise request through callbacks that the layout
 * installs, and the manager decides the new shares. The scroll offset is shared by the scroll bar,
 * the wheel and the animation, which go through one clamping setter.
 */
#include "pages/book/panes/editor_pane_layout_widget.h"

#include "core/locator.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/editor/editor_text_settings.h"
#include "pages/book/panes/editor_body_widget.h"
#include "utils/theme_util.h"
#include "widget/ui_animation.h"
#include "widget/ui_style.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The divider's increase and decrease actions for assistive technology.
class PaneHandleAccessible : public QAccessibleWidget {
public:
    explicit PaneHandleAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Separator) {}

    QStringList actionNames() const override
    {
        return {increaseAction(), decreaseAction(), setFocusAction()};
    }
    void doAction(const QString &name) override
    {
        // The cast holds because the factory below builds this interface for resize handles alone.
        auto *handle = static_cast<EditorPaneResizeHandle *>(widget());
        if (name == increaseAction()) handle->increase();
        else if (name == decreaseAction()) handle->decrease();
        else QAccessibleWidget::doAction(name);
    }
};

// The handle declares no Q_OBJECT, so the class name Qt passes is that of its base; the type is
// therefore tested on the object itself. Returning null lets Qt go on to other factories.
QAccessibleInterface *paneHandleAccessibleFactory(const QString &className, QObject *object)
{
    Q_UNUSED(className);
    if (auto *handle = dynamic_cast<EditorPaneResizeHandle *>(object)) return new PaneHandleAccessible(handle);
    return nullptr;
}

void installPaneHandleAccessible()
{
    // A function-local static runs its initialiser once, so the factory is registered a single
    // time however many handles are built.
    static const bool installed = [] {
        QAccessible::installFactory(paneHandleAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QColor paneHandleLineColor(bool active)
{
    if (active) return UiStyle::accentColor();
    return ThemeUtil::containerSeparatorColor();
}

// Taken off the row's height while the bar shows: a widget 600 px high leaves 590 px for the
// panes.
constexpr int kPaneScrollBarHeight = 10;

} // namespace

// ---- EditorPaneResizeHandle ------------------------------------------------------------------

EditorPaneResizeHandle::EditorPaneResizeHandle(std::function<void(double)> onResize, std::function<void()> onEqualize,
                                               QWidget *parent)
    : QWidget(parent), m_onResize(std::move(onResize)), m_onEqualize(std::move(onEqualize))
{
    installPaneHandleAccessible();
    setObjectName(QStringLiteral("EditorPaneResizeHandle"));
    setFixedWidth(kWidth);
    setCursor(Qt::SizeHorCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("编辑分栏宽度调节条"));
    setAccessibleDescription(QStringLiteral("左右拖动调整宽度，双击均分，也可聚焦后使用左右方向键"));
    // The line's colour is read at paint time, so a configuration change needs only a repaint.
    // Without a registered configuration the handle simply goes without this.
    if (Get::isRegistered<EditorConfigLogic>()) {
        connect(Get::find<EditorConfigLogic>().get(), &EditorConfigLogic::changed, this, [this] { update(); });
    }
}

void EditorPaneResizeHandle::setCallbacks(std::function<void(double)> onResize, std::function<void()> onEqualize)
{
    m_onResize = std::move(onResize);
    m_onEqualize = std::move(onEqualize);
}

void EditorPaneResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool active = isActive();
    const int line = active ? 2 : 1;
    // With the 8 px width both thicknesses start at x = 3, (8 - 2) / 2 and (8 - 1) / 2 rounded
    // down, so the line grows to the right without shifting its left edge.
    p.fillRect(QRect((width() - line) / 2, 0, line, height()), paneHandleLineColor(active));
}

void EditorPaneResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    // Global coordinates, because the handle itself moves as the panes resize; a position relative
    // to the handle would change with each layout it causes.
    m_lastDragX = event->globalPosition().x();
    update();
    event->accept();
}

void EditorPaneResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking also delivers moves with no button held; those are not a drag.
    if (!m_dragging) return QWidget::mouseMoveEvent(event);
    const double x = event->globalPosition().x();
    const double delta = x - m_lastDragX;
    // Deltas are incremental, not measured from the press: a press at 500 followed by moves to 507
    // and 505 reports +7, then -2.
    m_lastDragX = x;
    if (delta != 0 && m_onResize) m_onResize(delta);
    event->accept();
}

void EditorPaneResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        update();
    }
    event->accept();
}

// Takes the place of the second press in Qt's event sequence. The base implementation would call
// mousePressEvent and begin a drag, so it is not called.
void EditorPaneResizeHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_dragging = false;
    if (m_onEqualize) m_onEqualize();
    event->accept();
}

void EditorPaneResizeHandle::keyPressEvent(QKeyEvent *event)
{
    const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? kShiftStep : kStep;
    switch (event->key()) {
    case Qt::Key_Left:
        if (m_onResize) m_onResize(-step);
        break;
    case Qt::Key_Right:
        if (m_onResize) m_onResize(step);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_onEqualize) m_onEqualize();
        break;
    default:
        QWidget::keyPressEvent(event);
        // Returns before the accept below, so a key the handle does not use can still reach its
        // parent.
        return;
    }
    event->accept();
}

void EditorPaneResizeHandle::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void EditorPaneResizeHandle::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void EditorPaneResizeHandle::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void EditorPaneResizeHandle::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

// ---- EditorPaneLayoutWidget -------------------------------------------------------------------

EditorPaneLayoutWidget::EditorPaneLayoutWidget(std::shared_ptr<EditorBodyTabManagerLogic> manager, QWidget *parent)
    : QWidget(parent), m_manager(std::move(manager))
{
    setObjectName(QStringLiteral("EditorPaneLayoutWidget"));
    m_row = new QWidget(this);
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        // setScrollOffset writes the offset back to the bar, which signals again; by then both
        // values agree and the exchange ends here.
        if (value != m_scrollX) setScrollOffset(value);
    });
    if (m_manager) m_managerSubscription = m_manager->changes().listen([this] { rebuild(); });
    rebuild();
}

// Defined here, where UiAnimation is complete, as the header only forward-declares it and the
// unique_ptr needs the full type to delete it.
EditorPaneLayoutWidget::~EditorPaneLayoutWidget() = default;

void EditorPaneLayoutWidget::rebuild()
{
    const QList<EditorPaneSession> panes = m_manager ? m_manager->panes() : QList<EditorPaneSession>();
    // Views of panes that are gone go; the others keep their identity.
    QSet<QString> ids;
    for (const EditorPaneSession &pane : panes) ids.insert(pane.id);
    for (auto it = m_paneWidgets.begin(); it != m_paneWidgets.end();) {
        if (!ids.contains(it.key())) {
            // Deferred, so a view whose own event handler led to this notification is not
            // destroyed while that handler is still running.
            if (it.value()) it.value()->deleteLater();
            it = m_paneWidgets.erase(it);
        } else {
            ++it;
        }
    }
    for (const EditorPaneSession &pane : panes) {
        // Null both for a new pane and for one whose view was destroyed elsewhere, since the hash
        // holds QPointers; either way a view is created.
        if (!m_paneWidgets.value(pane.id)) {
            auto *view = new EditorBodyWidget(pane.id, m_row);
            view->show();
            m_paneWidgets.insert(pane.id, view);
        }
    }
    // One divider between each pair of neighbours.
    while (m_handles.size() > std::max<qsizetype>(panes.size() - 1, 0)) delete m_handles.takeLast();
    while (m_handles.size() < panes.size() - 1) {
        // Created without callbacks; layoutRow, called below, supplies them together with the
        // widths they need.
        auto *handle = new EditorPaneResizeHandle({}, {}, m_row);
        handle->show();
        m_handles.append(handle);
    }
    // May come before layoutRow because the scrolling itself waits for the next frame, when the
    // new geometry is in place.
    ensureActivePaneVisible(m_manager ? m_manager->activePaneId() : QString());
    layoutRow();
}

// Sizes the row to the widget or to the panes' minimum, whichever is larger. Three panes in 700 px
// need 3 * 280 + 2 * 8 = 856 px, so the row overflows and scrolls by up to 156 px.
void EditorPaneLayoutWidget::layoutRow()
{
    const QList<EditorPaneSession> panes = m_manager ? m_manager->panes() : QList<EditorPaneSession>();
    const qsizetype n = panes.size();
    const double available = width();
    const double dividers = std::max<qsizetype>(n - 1, 0) * double(EditorPaneResizeHandle::kWidth);
    m_contentWidth = std::max(available, n * EditorBodyTabManagerLogic::kMinPaneWidth + dividers);
    m_widths = EditorBodyTabManagerLogic::resolvePaneWidths(panes, m_contentWidth - dividers);
    m_overflowing = available < m_contentWidth;

    const int barHeight = m_overflowing ? kPaneScrollBarHeight : 0;
    const int rowHeight = std::max(0, height() - barHeight);
    m_scrollBar->setVisible(m_overflowing);
    if (m_overflowing) {
        m_scrollBar->setGeometry(0, height() - barHeight, width(), barHeight);
        // Narrowing the range can change the bar's value and call setScrollOffset at once, so the
        // content width and overflow flag must already be up to date. Rounding up keeps the last
        // fraction of a pixel reachable.
        m_scrollBar->setRange(0, int(std::ceil(m_contentWidth - available)));
        m_scrollBar->setPageStep(int(available));
    }
    const int maxScroll = m_overflowing ? int(std::ceil(m_contentWidth - available)) : 0;
    // A row that has become shorter, or fits again, pulls the old offset back into range.
    m_scrollX = std::clamp(m_scrollX, 0, maxScroll);
    m_row->setGeometry(-m_scrollX, 0, int(std::ceil(m_contentWidth)), rowHeight);

    // Pane i spans [x, x + width) of the row, then its divider.
    double x = 0;
    std::weak_ptr<EditorBodyTabManagerLogic> weak = m_manager;
    const QList<double> widths = m_widths;
    for (qsizetype i = 0; i < n; ++i) {
        // Both edges are rounded from the running sum, not the width, so errors do not add up. Two
        // panes of 333.5 px in 675 px become 0 to 334 and 342 to 675, with the divider exactly
        // between.
        const int left = int(std::lround(x));
        const int right = int(std::lround(x + m_widths[i]));
        if (EditorBodyWidget *view = m_paneWidgets.value(panes[i].id)) view->setGeometry(left, 0, right - left, rowHeight);
        x += m_widths[i];
        if (i + 1 < n) {
            EditorPaneResizeHandle *handle = m_handles[i];
            handle->setGeometry(int(std::lround(x)), 0, EditorPaneResizeHandle::kWidth, rowHeight);
            const int index = int(i);
            // Renewed at each layout, so a delta is applied to the widths now on screen. The weak
            // pointer keeps a handle from prolonging the manager's life.
            handle->setCallbacks(
                [weak, index, widths](double delta) {
                    if (auto manager = weak.lock()) manager->resizeDivider(index, widths, delta);
                },
                [weak, index, widths] {
                    if (auto manager = weak.lock()) manager->equalizeAdjacentPanes(index, widths);
                });
            x += EditorPaneResizeHandle::kWidth;
        }
    }
    if (m_scrollBar->value() != m_scrollX) m_scrollBar->setValue(m_scrollX);
}

// Moves the row without laying it out again. Out-of-range values are clamped, and a row that fits
// stays at 0.
void EditorPaneLayoutWidget::setScrollOffset(int x)
{
    const int maxScroll = m_overflowing ? int(std::ceil(m_contentWidth - width())) : 0;
    m_scrollX = std::clamp(x, 0, maxScroll);
    m_row->move(-m_scrollX, 0);
    if (m_scrollBar->value() != m_scrollX) m_scrollBar->setValue(m_scrollX);
}

EditorBodyWidget *EditorPaneLayoutWidget::paneWidget(const QString &paneId) const
{
    return m_paneWidgets.value(paneId);
}

QRect EditorPaneLayoutWidget::paneBox(const QString &paneId) const
{
    const EditorBodyWidget *view = m_paneWidgets.value(paneId);
    return view ? view->geometry() : QRect();
}

void EditorPaneLayoutWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRow();
}

void EditorPaneLayoutWidget::wheelEvent(QWheelEvent *event)
{
    if (!m_overflowing) return QWidget::wheelEvent(event);
    const QPoint delta = event->angleDelta();
    // A horizontal delta wins; a vertical one counts only with Shift, otherwise the event goes to
    // the base class.
    const int step = delta.x() != 0 ? delta.x() : (event->modifiers().testFlag(Qt::ShiftModifier) ? delta.y() : 0);
    if (step == 0) return QWidget::wheelEvent(event);
    // Half the angle delta in pixels: a usual notch of 120 moves the row 60 px, towards the start
    // when positive.
    setScrollOffset(m_scrollX - step / 2);
    event->accept();
}

void EditorPaneLayoutWidget::ensureActivePaneVisible(const QString &activePaneId)
{
    // Rebuilds that leave the active pane unchanged must not undo the user's own scrolling. The
    // flag lets the first call through even when the id is empty.
    if (m_hasSeenActivePane && activePaneId == m_lastActivePaneId) return;
    m_hasSeenActivePane = true;
    m_lastActivePaneId = activePaneId;
    QPointer<EditorPaneLayoutWidget> self(this);
    core::Scheduler::instance().nextFrame(
        [self, activePaneId] {
            // The widget may be gone or hidden by the time the frame comes.
            if (self && self->isVisible()) self->scrollPaneIntoView(activePaneId);
        },
        this);
}

void EditorPaneLayoutWidget::scrollPaneIntoView(const QString &paneId)
{
    const QRect box = paneBox(paneId);
    if (box.isNull() || !m_overflowing) return;
    // Keep visible at the end: only a pane whose right edge is cut off on the right moves.
    const int visibleRight = m_scrollX + width();
    if (box.right() + 1 <= visibleRight) return;
    // QRect::right() is the last pixel inside, hence the + 1. A pane ending at 856 in a 700 px
    // view gives a target of 156.
    const int target = box.right() + 1 - width();
    bool reduced = false;
    if (m_manager) reduced = m_manager->textSettings().disableAnimations;
    if (reduced) {
        setScrollOffset(target);
        return;
    }
    if (!m_scrollAnimation) {
        m_scrollAnimation = std::make_unique<UiAnimation>(kActivePaneScrollMs, this);
        m_scrollAnimation->setCurve(QEasingCurve(QEasingCurve::OutCubic));
        // Reads the end points at each step, so one animation serves later scrolls too. From 0 to
        // 156, a curved value of 0.5 gives 78.
        m_scrollAnimation->onChanged = [this] {
            setScrollOffset(int(std::lround(m_scrollFrom + (m_scrollTo - m_scrollFrom) * m_scrollAnimation->curved())));
        };
    }
    // Stopped before the end points change, then restarted from the current offset, so a scroll
    // interrupted midway continues from where the row stands.
    m_scrollAnimation->stop();
    m_scrollFrom = m_scrollX;
    m_scrollTo = target;
    m_scrollAnimation->setValue(0);
    m_scrollAnimation->forward();
}
