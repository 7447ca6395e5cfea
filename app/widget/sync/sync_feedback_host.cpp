/*
 * Stacks a child widget and the sync card in one host and supplies the barrier that can serve as
 * that child. Construction, a resize and a new progress all end in placeChildren(), which sizes
 * the child to the host and puts the card on top.
 */
#include "widget/sync/sync_feedback_host.h"

#include "widget/sync/sync_progress_floating_widget.h"

#include <QEvent>
#include <QResizeEvent>

// ---- LocalDataBarrier -----------------------------------------------------------------------

LocalDataBarrier::LocalDataBarrier(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("localDataBarrier"));
    // Without a focus policy that accepts focus, the barrier could not hold the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a pressed button are delivered only with tracking on, and they are to be
    // swallowed too.
    setMouseTracking(true);
}

bool LocalDataBarrier::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: // a key that would trigger a shortcut is swallowed too
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
        // Accepting keeps the event from travelling on to the parent, and returning before
        // QWidget::event() keeps the ordinary handlers from running.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool LocalDataBarrier::focusNextPrevChild(bool)
{
    // Tab never leads out of the barrier.
    return true;
}

void LocalDataBarrier::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Keys go to the focused widget, so each show has to take the focus from whatever held it
    // below.
    setFocus(Qt::OtherFocusReason);
}

// ---- SyncFeedbackHost -----------------------------------------------------------------------

SyncFeedbackHost::SyncFeedbackHost(QWidget *child, LocalDataProgress::Ptr progress, QWidget *parent)
    : QWidget(parent), m_child(child), m_card(new SyncProgressFloatingWidget(std::move(progress), this))
{
    setObjectName(QStringLiteral("syncFeedbackHost"));
    if (m_child) {
        // setParent() hides a widget, hence the explicit show() after it.
        m_child->setParent(this);
        m_child->show();
    }
    placeChildren();
}

SyncFeedbackHost *SyncFeedbackHost::overLocalDataProgress(LocalDataProgress::Ptr progress, QWidget *parent)
{
    return new SyncFeedbackHost(new LocalDataBarrier, std::move(progress), parent);
}

LocalDataProgress::Ptr SyncFeedbackHost::progress() const
{
    return m_card->progress();
}

void SyncFeedbackHost::setProgress(LocalDataProgress::Ptr progress)
{
    m_card->setProgress(std::move(progress));
    placeChildren();
}

QRect SyncFeedbackHost::cardGeometry() const
{
    // A host 1000 wide gives a card of 360 at x = 320. A host 400 wide gives 400 - 48 = 352 at x =
    // 24. Below 48 the width stays at 0 instead of going negative.
    const int width = qMax(0, qMin(kCardWidth, this->width() - 2 * kSideInset));
    const int height = m_card->sizeHint().height();
    return QRect((this->width() - width) / 2, kCardTop, width, height);
}

void SyncFeedbackHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void SyncFeedbackHost::placeChildren()
{
    // m_child is a QPointer, so it reads as null once the child has been deleted elsewhere.
    if (m_child) m_child->setGeometry(rect());
    // The card shows and hides itself (with its fade).
    m_card->setGeometry(cardGeometry());
    // The card is created before the child is reparented, which leaves the child on top of it
    // until this call.
    m_card->raise();
}
