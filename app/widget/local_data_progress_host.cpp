/*
 * Keeps the child and the cover at this widget's full rectangle without a layout, and creates,
 * updates or removes the cover as the progress changes. The constructor and the change event both
 * go through apply(), so a progress that was set earlier is covered too.
 */
#include "widget/local_data_progress_host.h"

#include "widget/sync/sync_feedback_host.h"

#include <QApplication>
#include <QResizeEvent>

LocalDataProgressHost::LocalDataProgressHost(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("localDataProgressHost"));
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
    }
    QPointer<LocalDataProgressHost> self(this);
    m_subscription = eventBus.on<LocalDataProgressChangedEvent>([self](const LocalDataProgressChangedEvent &) {
        // The value now, not the one the event carried: a later change may be queued.
        if (self) self->apply(LocalDataProgress::current());
    });
    apply(LocalDataProgress::current());
}

void LocalDataProgressHost::apply(LocalDataProgress::Ptr progress)
{
    if (!progress) {
        if (m_overlay) {
            // Hidden at once because deleteLater() waits for the event loop. Clearing the pointer
            // lets the next progress build a new cover instead of updating the one about to go.
            m_overlay->hide();
            m_overlay->deleteLater();
            m_overlay = nullptr;
        }
        return;
    }
    if (m_overlay) {
        // An existing cover only gets the new value; its place and the focus stay as they are.
        m_overlay->setProgress(std::move(progress));
        return;
    }
    // No field of the child keeps the keyboard focus under the cover.
    if (QWidget *focused = QApplication::focusWidget(); focused && m_child && m_child->isAncestorOf(focused))
        focused->clearFocus();
    m_overlay = SyncFeedbackHost::overLocalDataProgress(std::move(progress), this);
    m_overlay->setObjectName(QStringLiteral("localDataProgressOverlay"));
    // No layout sizes the cover, so it gets its geometry before it is first shown.
    place();
    m_overlay->show();
    m_overlay->raise();
    if (QWidget *barrier = m_overlay->child()) barrier->setFocus(Qt::OtherFocusReason);
}

void LocalDataProgressHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void LocalDataProgressHost::place()
{
    if (m_child) m_child->setGeometry(rect());
    if (m_overlay) m_overlay->setGeometry(rect());
}
