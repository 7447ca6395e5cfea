/*
 * Builds the list in which the visible toolbar tools are put in order, and stores each new order
 * as soon as it is made. The up and down actions, the drop of a dragged grip and the reset all end
 * in save, which shows the new order at once, stores it in a detached coroutine and puts the
 * previous order back if storing fails. m_order holds all ids, hidden ones included, while rows,
 * drag indexes and move arguments count visible ids. Rows are not updated in place: rebuild
 * replaces the whole column from m_order and the drag state, so those must be set before it runs.
 */
#include "pages/memo/settings/memo_toolbar_order_settings.h"

#include "core/async.h"
#include "pages/memo/toolbar/memo_toolbar_config.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Changes one role in a copy of the label's palette, so its other colours stay as they were.
void memoOrderColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The grip of a row: a press starts the row's drag at once; the drag follows the pointer
// until it is released (a drop), Escape is pressed, or the grip loses focus (cancelled).
class MemoOrderHandle : public QWidget {
public:
    MemoOrderHandle(MemoToolbarOrderSettings *page, int index, const QString &label, QWidget *parent)
        : QWidget(parent), m_page(page), m_index(index)
    {
        setFixedSize(44, 44);
        setFocusPolicy(Qt::ClickFocus);
        setAccessibleName(QStringLiteral("拖动调整") + label + QStringLiteral("顺序"));
        // The cursor is chosen once, here; a change in canDrag shows when rebuild makes new grips.
        setCursor(page->canDrag() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        SvgAssetWidget::paint(p, QRectF(12, 12, 20, 20), QStringLiteral("assets/svgs/toolbar_drag.svg"), 20,
                              m_page && m_page->canDrag() ? ThemeUtil::subtitleColor() : ThemeUtil::placeholderColor());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_page || !m_page->canDrag()) return;
        // Remembers that this grip began the drag; release, Escape and focus loss act on it, and
        // do nothing for a grip that was merely clicked while dragging was off.
        m_active = true;
        // Escape reaches keyPressEvent only while the grip has focus, and losing that focus is
        // what cancels the drag.
        setFocus(Qt::MouseFocusReason);
        m_page->startDrag(m_index);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_active || !m_page) return;
        // Cleared before the drop, because dropAt may replace the rows and take the focus from
        // this grip; the focus loss must then find no drag to cancel.
        m_active = false;
        m_page->dropAt(m_page->insertionAt(int(event->globalPosition().y())));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_active && event->key() == Qt::Key_Escape) {
            // Returning without the base call leaves the event accepted, so this Escape does not
            // travel on to the parent widgets.
            cancel();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        cancel();
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::UngrabMouse) cancel();
        return QWidget::event(event);
    }

private:
    // Several events can report the end of one drag; the first clears m_active and the later ones
    // return here, so the page is told once.
    void cancel()
    {
        if (!m_active) return;
        m_active = false;
        if (m_page) m_page->cancelDrag();
    }

    // Becomes null when the page is destroyed, which the handlers check before using it.
    QPointer<MemoToolbarOrderSettings> m_page;
    // Position among the visible rows when this grip was built, not an index into the full order.
    int m_index;
    bool m_active = false;
};

} // namespace

// ---- MemoSettingsTextAction ----------------------------------------------------------

MemoSettingsTextAction::MemoSettingsTextAction(const QString &text, const QString &accessibleLabel,
                                               std::function<void()> onTap, QWidget *parent)
    : MouseHover(Params{.cursor = onTap ? Qt::PointingHandCursor : Qt::ArrowCursor}, parent), m_text(text),
      m_onTap(std::move(onTap))
{
    // An empty onTap makes an action with an arrow cursor. The base class tests onTap before it is
    // moved into m_onTap, since bases are initialized first.
    setFixedSize(44, 44);
    // Rows pass a longer label here, because the short text is the same in each row.
    setAccessibleName(accessibleLabel.isEmpty() ? text : accessibleLabel);
    setEnabled(isInteractive());
    setOnTap([this](MouseHover *, QPoint) { trigger(); });
}

void MemoSettingsTextAction::trigger()
{
    if (m_onTap) m_onTap();
}

void MemoSettingsTextAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(isInteractive() ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

// ---- MemoToolbarOrderSettings --------------------------------------------------------

MemoToolbarOrderSettings::MemoToolbarOrderSettings(std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_onDone(std::move(onDone)), m_order(MemoToolbarConfig::orderedIds())
{
    setObjectName(QStringLiteral("memoToolbarOrderSettings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleRow = new QWidget(this);
    titleRow->setObjectName(QStringLiteral("memoToolbarOrderTitle"));
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(20, 0, 12, 0);
    auto *title = new QLabel(QStringLiteral("调整顺序"), titleRow);
    title->setFont(ThemeUtil::uiFont(13, QFont::DemiBold));
    memoOrderColor(title, ThemeUtil::titleColor());
    titleLayout->addWidget(title, 1);
    column->addWidget(titleRow);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("memoToolbarOrderList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    column->addWidget(m_scroll, 1);
    rebuild();
}

// Keeps the sequence of m_order and asks the config for visibility on each call. With m_order a,
// b, c and b hidden the result is a, c, so row 1 stands for c.
QStringList MemoToolbarOrderSettings::visibleIds() const
{
    QStringList ids;
    for (const QString &id : m_order)
        if (MemoToolbarConfig::isVisible(id)) ids << id;
    return ids;
}

// With fewer than two visible rows there is no other place to drop on.
bool MemoToolbarOrderSettings::canDrag() const
{
    return !isLocked() && visibleIds().size() >= 2;
}

QList<MemoSettingsNote *> MemoToolbarOrderSettings::notes() const
{
    QList<MemoSettingsNote *> notes;
    if (!m_column) return notes;
    // (no meta-object of its own: findChildren<MemoSettingsNote *> would take every label)
    for (QLabel *label : m_column->findChildren<QLabel *>())
        if (auto *note = dynamic_cast<MemoSettingsNote *>(label)) notes << note;
    return notes;
}

void MemoToolbarOrderSettings::rebuild()
{
    // The title row's "完成".
    QWidget *titleRow = findChild<QWidget *>(QStringLiteral("memoToolbarOrderTitle"));
    // The action's callback is fixed when it is made, so a change of the lock state needs a new
    // one. It sits in the title row, outside the column replaced below.
    delete m_done;
    QPointer<MemoToolbarOrderSettings> self(this);
    m_done = new MemoSettingsTextAction(QStringLiteral("完成"), QString(),
                                        isLocked() ? std::function<void()>() : [self] {
                                            if (self && self->m_onDone) self->m_onDone();
                                        },
                                        titleRow);
    titleRow->layout()->addWidget(m_done);

    // Read before the column is replaced, and set again at the end so the list does not jump to
    // the top.
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // These lists point into the old column, so they are emptied before new rows are added.
    m_rows.clear();
    m_up.clear();
    m_down.clear();
    m_handles.clear();
    m_reset = nullptr;
    // Made without a parent; the scroll area takes ownership in setWidget.
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(m_column);
    rows->setContentsMargins(0, 0, 0, 24);
    rows->setSpacing(0);
    rows->addWidget(new MemoSettingsNote(
        QStringLiteral("拖动右侧手柄或使用上移、下移。修改会自动保存，隐藏的工具保留位置。"), m_column));
    QHash<QString, QString> labels;
    for (const MemoToolbarItem &item : MemoToolbarConfig::catalogue()) labels.insert(item.id, item.label);
    const QStringList shown = visibleIds();
    const bool locked = isLocked();
    for (int i = 0; i < shown.size(); ++i) {
        const QString label = labels.value(shown[i]);
        auto *row = new QWidget(m_column);
        row->setObjectName(QStringLiteral("memoToolbarOrderRow_") + shown[i]);
        row->setFixedHeight(kRowHeight);
        // Repeats the highlight that startDrag puts on an existing row, since the rows here are
        // new.
        if (m_dragging && m_dragIndex == i) {
            row->setAutoFillBackground(true);
            QPalette palette = row->palette();
            palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
            row->setPalette(palette);
        }
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(20, 0, 20, 0);
        line->setSpacing(0);
        auto *number = new QLabel(QString::number(i + 1), row);
        number->setFixedWidth(28);
        number->setFont(ThemeUtil::uiFont(12));
        memoOrderColor(number, ThemeUtil::subtitleColor());
        line->addWidget(number);
        auto *name = new QLabel(label, row);
        name->setFont(ThemeUtil::uiFont(13, QFont::Medium));
        memoOrderColor(name, ThemeUtil::titleColor());
        name->setMinimumWidth(0);
        line->addWidget(name, 1);
        // The first row gets an empty callback here, as the last row does for moving down, so a
        // move past either end can't be asked for.
        auto *up = new MemoSettingsTextAction(QStringLiteral("上移"), QStringLiteral("上移") + label,
                                              (!locked && i > 0) ? std::function<void()>([self, i] {
                                                  if (self) self->move(i, i - 1);
                                              })
                                                                 : std::function<void()>(),
                                              row);
        auto *down = new MemoSettingsTextAction(
            QStringLiteral("下移"), QStringLiteral("下移") + label,
            (!locked && i + 1 < shown.size()) ? std::function<void()>([self, i] {
                if (self) self->move(i, i + 1);
            })
                                              : std::function<void()>(),
            row);
        auto *handle = new MemoOrderHandle(this, i, label, row);
        line->addWidget(up);
        line->addWidget(down);
        line->addWidget(handle);
        rows->addWidget(row);
        m_rows << row;
        m_up << up;
        m_down << down;
        m_handles << handle;
    }
    if (shown.isEmpty())
        rows->addWidget(new MemoSettingsNote(QStringLiteral("请先在工具栏设置中开启需要的工具。"), m_column));
    // Compares the full order, so a hidden tool out of its default place also enables the reset.
    const bool atDefault = m_order == MemoToolbarConfig::defaultOrder();
    m_reset = new MemoSettingsReset(QStringLiteral("恢复默认顺序"),
                                    (locked || atDefault) ? std::function<void()>() : [self] {
                                        if (self) self->save(MemoToolbarConfig::defaultOrder(), true);
                                    },
                                    m_column);
    rows->addWidget(m_reset);
    rows->addStretch(1);
    // setWidget would delete the current column at once. Taking it out first and deleting it later
    // lets a tap or release handler of one of its rows, which may have led to this rebuild, return
    // while its widget still exists.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(m_column);
    if (old) old->deleteLater();
    m_scroll->verticalScrollBar()->setValue(scroll);
}

// Both indexes count visible rows, so moveVisible gets the full order together with the visible
// set. An unchanged result is not stored; it just ends a drag, if one is running.
void MemoToolbarOrderSettings::move(int from, int to)
{
    if (m_saving) return;
    const QStringList shown = visibleIds();
    const QSet<QString> visible(shown.cbegin(), shown.cend());
    const QStringList result = MemoToolbarOrder::moveVisible(m_order, visible, from, to);
    if (result == m_order) {
        finishDrag();
        return;
    }
    save(result);
}

// One store runs at a time, and a call during it is dropped. With reset set, order is what the
// page shows meanwhile, while resetOrder does the storing.
void MemoToolbarOrderSettings::save(const QStringList &order, bool reset)
{
    if (m_saving) return;
    const QStringList previous = m_order;
    m_saving = true;
    m_order = order;
    rebuild();
    QPointer<MemoToolbarOrderSettings> self(this);
    // The lambda captures nothing and takes its values as parameters, because these are copied
    // into the coroutine frame, while captures would be gone with the lambda after the first
    // suspension.
    core::spawnDetached(
        [](QPointer<MemoToolbarOrderSettings> self, QStringList order, QStringList previous,
           bool reset) -> QCoro::Task<> {
            bool failed = false;
            try {
                // The call is inside the try as well, so an exception thrown before the await also
                // counts as a failed store.
                QCoro::Task<> storing = reset ? MemoToolbarConfig::resetOrder() : MemoToolbarConfig::setOrder(order);
                co_await storing;
            } catch (...) {
                failed = true;
            }
            if (failed) {
                // The page may have closed during the store; the order is then left alone, but the
                // toast is still shown.
                if (self) self->m_order = previous;
                core::spawnDetached(HUDUtil::showToast(QStringLiteral("保存顺序失败，请重试")),
                                    QStringLiteral("MemoToolbarOrderSettings.toast"));
            }
            if (!self) co_return;
            // Cleared after success and failure alike, as move and save refuse to work while it is
            // set.
            self->m_saving = false;
            self->m_dragging = false;
            self->m_dragIndex.reset();
            self->rebuild();
        }(self, order, previous, reset),
        QStringLiteral("MemoToolbarOrderSettings.save"));
}

// Changes the existing widgets instead of calling rebuild, which would replace the grip that is to
// receive the release.
void MemoToolbarOrderSettings::startDrag(int index)
{
    if (!canDrag()) return;
    m_dragging = true;
    m_dragIndex = index;
    // Everything else is locked meanwhile; the grip under the pointer stays.
    for (MemoSettingsTextAction *action : std::as_const(m_up)) action->setEnabled(false);
    for (MemoSettingsTextAction *action : std::as_const(m_down)) action->setEnabled(false);
    if (m_done) m_done->setEnabled(false);
    if (m_reset) m_reset->setEnabled(false);
    if (QWidget *row = m_rows.value(index)) {
        row->setAutoFillBackground(true);
        QPalette palette = row->palette();
        palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        row->setPalette(palette);
    }
}

// Returns a gap from 0 to the row count, with the dragged row still counted in its place. With row
// middles at 100, 150 and 200, a pointer at 160 gives 2, and one at 230 gives 3, the end of the
// list.
int MemoToolbarOrderSettings::insertionAt(int globalY) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const QWidget *row = m_rows[i];
        const int middle = row->mapToGlobal(QPoint(0, row->height() / 2)).y();
        if (globalY < middle) return i;
    }
    return int(m_rows.size());
}

void MemoToolbarOrderSettings::dropAt(int insertAt)
{
    onDragEnd(insertAt);
}

void MemoToolbarOrderSettings::onDragEnd(int insertAt)
{
    // The gaps just above and just below the dragged row both leave it where it is.
    if (m_dragIndex && insertAt != *m_dragIndex && insertAt != *m_dragIndex + 1) {
        const int from = *m_dragIndex;
        // Taking the row out shifts the later ones up by one, so a gap below it loses one. With
        // four rows, dragging row 1 to gap 4 gives target 3, the last place; gap 0 stays 0.
        move(from, insertAt > from ? insertAt - 1 : insertAt);
        return;
    }
    finishDrag();
}

void MemoToolbarOrderSettings::cancelDrag()
{
    finishDrag();
}

// Safe to call without a drag: nothing is rebuilt then. During a store the rebuild is left to
// save, which does it when the store ends.
void MemoToolbarOrderSettings::finishDrag()
{
    const bool was = m_dragging;
    m_dragging = false;
    m_dragIndex.reset();
    // Queued, so that the event handler that ended the drag returns before its row is replaced;
    // with the page as context, the call is dropped if the page is destroyed first.
    if (was && !m_saving) QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

// Catches an Escape that the focused child did not accept while a drag is running.
void MemoToolbarOrderSettings::keyPressEvent(QKeyEvent *event)
{
    if (m_dragging && event->key() == Qt::Key_Escape) {
        cancelDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}
