/*
 * Draws a text button that opens the book picker. The outside switch m_enabled and the internal
 * m_opening together decide isUsable(), and applyState() carries that answer to the cursor, the
 * enabled state and the painting. open() sets m_opening before starting a detached coroutine, and
 * openPicker() clears it once the dialog ends, by success or by exception.
 */
#include "pages/book/switching/editor_book_switch_widget.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"

#include <QFontMetrics>
#include <QPainter>

#include <exception>

EditorBookSwitchWidget::EditorBookSwitchWidget(QWidget *parent)
    : MouseHover({.cursor = Qt::ArrowCursor,
                  .onTap =
                      [](MouseHover *self, QPoint) {
                          // The base class hands over its own type, hence the cast; a failed cast
                          // ignores the tap.
                          if (auto *control = dynamic_cast<EditorBookSwitchWidget *>(self)) control->open();
                      }},
                 parent)
{
    setObjectName(QStringLiteral("editorBookSwitch"));
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, QStringLiteral("切换书籍"));
    setAccessibleName(QStringLiteral("切换书籍"));
    applyState();
}

void EditorBookSwitchWidget::setControlEnabled(bool enabled)
{
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    applyState();
}

void EditorBookSwitchWidget::applyState()
{
    setCursor(isUsable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setEnabled(isUsable());
    update();
}

QSize EditorBookSwitchWidget::sizeHint() const
{
    // Same font and text as paintEvent(), plus 12 px of width and 6 px of height; change them
    // together or the label may be clipped.
    const QFontMetrics metrics(ThemeUtil::uiFont(kTextPx));
    return QSize(metrics.horizontalAdvance(QStringLiteral("切换书籍")) + 12, metrics.height() + 6);
}

void EditorBookSwitchWidget::open()
{
    if (!isUsable() || m_dialog.isShowing()) return;
    m_opening = true;
    applyState();
    core::spawnDetached(openPicker(QPointer<EditorBookSwitchWidget>(this), m_dialog),
                        QStringLiteral("EditorBookSwitchWidget.open"));
}

// Static and fed by value: the control can be destroyed while the dialog is up, so the coroutine
// keeps its own dialog object and a guarded pointer.
QCoro::Task<> EditorBookSwitchWidget::openPicker(QPointer<EditorBookSwitchWidget> control,
                                                 WritingLockBookSwitchDialog dialog)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<> showing = dialog.show(QPointer<QWidget>(control.data()));
        co_await std::move(showing);
    } catch (...) {
        // Held back until m_opening is cleared; otherwise a failed dialog would leave the control
        // disabled.
        failure = std::current_exception();
    }
    if (control) {
        control->m_opening = false;
        control->applyState();
    }
    if (failure) std::rethrow_exception(failure);
}

void EditorBookSwitchWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovering() && isUsable()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    }
    p.setFont(ThemeUtil::uiFont(kTextPx));
    p.setPen(isUsable() ? ThemeUtil::subtitleColor() : ThemeUtil::disabledTextColor());
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("切换书籍"));
}
