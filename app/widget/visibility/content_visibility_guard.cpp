/*
 * Puts a closed-off page in place of a child widget while its target may not be shown, and reruns
 * list refreshes on visibility changes. The logic object queries visibility when opened, on bus
 * events and for a new target, then calls onChanged, on which the guard picks the page of its
 * stack. Checks are coroutines that can overlap; a sequence number lets only the newest store its
 * result. A running check shares ownership of the logic, which can therefore outlive the widget,
 * so callbacks that need the widget go through a guarded pointer.
 */
#include "widget/visibility/content_visibility_guard.h"

#include "core/async.h"
#include "core/router.h"
#include "data/local/account_session_source.h"
#include "data/sync/content_visibility_policy.h"
#include "event/app_events.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "utils/theme_util.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>

namespace {

qint64 guardSessionGeneration()
{
    return AccountSessionSource::current().sessionGeneration();
}

// The page shown in place of a hidden or missing target: a centred column on the
// container colour, painted so that it follows the appearance at every paint.
class VisibilityClosedOffPage final : public QWidget {
public:
    VisibilityClosedOffPage(ContentVisibilityGuard *guard) : m_guard(guard)
    {
        setObjectName(QStringLiteral("contentVisibilityClosedOff"));
        // Without tracking, Qt reports moves only while a button is held, and the cursor would not
        // change on hovering.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    QString actionText() const
    {
        // The action doubles as the error display: after a failed check it carries the error text,
        // and activating it checks again instead of going back.
        const auto &logic = *m_guard->logic();
        return logic.error().isEmpty() ? QString::fromUtf8(ContentVisibilityGuardLogic::kBack) : logic.error();
    }
    // Before a first check has ended nothing is known about the target, so only the action is
    // shown and the message stays off.
    bool showsMessage() const { return m_guard->logic()->isReady(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.fillRect(rect(), ThemeUtil::containerColor());
        const Layout l = layout();
        if (showsMessage()) {
            p.setFont(ThemeUtil::uiFont(13));
            p.setPen(ThemeUtil::subtitleColor());
            p.drawText(l.message, Qt::AlignCenter, QString::fromUtf8(ContentVisibilityGuardLogic::kClosedOff));
        }
        p.setFont(ThemeUtil::uiFont(14));
        p.setPen(ThemeUtil::titleColor());
        p.drawText(l.action, Qt::AlignCenter, actionText());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        setCursor(layout().action.contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && layout().action.contains(event->position())) m_guard->activateAction();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_guard->activateAction();
            return;
        }
        // Other keys take the default path, on which an unhandled key goes on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }

private:
    struct Layout {
        QRectF message;
        QRectF action;
    };
    // Worked out anew for each paint and mouse event, so drawing and hit testing use the same
    // rectangles. Within this class the name hides QWidget::layout().
    Layout layout() const
    {
        const QFontMetricsF messageMetrics(ThemeUtil::uiFont(13));
        const QFontMetricsF actionMetrics(ThemeUtil::uiFont(14));
        const double messageHeight = showsMessage() ? std::ceil(messageMetrics.height()) : 0;
        const double gap = showsMessage() ? 12 : 0;
        const double actionHeight = std::ceil(actionMetrics.height()) + 8;
        const double actionWidth = std::min<double>(width(), actionMetrics.horizontalAdvance(actionText()) + 24);
        // Centres the column as a whole: in a height of 400, a message of 18, a gap of 12 and an
        // action of 28 make 58, so it starts at 171.
        const double top = (height() - messageHeight - gap - actionHeight) / 2;
        Layout l;
        l.message = QRectF(0, top, width(), messageHeight);
        l.action = QRectF((width() - actionWidth) / 2, top + messageHeight + gap, actionWidth, actionHeight);
        return l;
    }

    ContentVisibilityGuard *m_guard;
};

} // namespace

// ---- the logic -----------------------------------------------------------------------

ContentVisibilityGuardLogic::ContentVisibilityGuardLogic(QString targetType, QString targetId)
    : query([](QString type, QString id) { return ContentVisibilityPolicy::isVisible(std::move(type), std::move(id)); }),
      m_targetType(std::move(targetType)), m_targetId(std::move(targetId))
{
}

// Kept apart from the constructor because weak_from_this() and shared_from_this() work only once a
// shared_ptr owns the object.
void ContentVisibilityGuardLogic::open()
{
    // The subscriptions are stored in this object, so a strong pointer in their handlers would
    // form a cycle and keep it alive.
    const std::weak_ptr<ContentVisibilityGuardLogic> weak = weak_from_this();
    m_subscriptions.push_back(eventBus.on<ContentVisibilityChangedEvent>([weak](const ContentVisibilityChangedEvent &e) {
        if (const auto self = weak.lock(); self && e.displayChanged) self->check();
    }));
    m_subscriptions.push_back(eventBus.on<AccountSessionChangedEvent>([weak](const AccountSessionChangedEvent &) {
        if (const auto self = weak.lock()) self->check();
    }));
    m_subscriptions.push_back(eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &e) {
        if (const auto self = weak.lock(); self && e.status == SyncStatus::finished) self->check();
    }));
    check();
}

void ContentVisibilityGuardLogic::close()
{
    // A check that is still waiting sees either change and drops its result; the flag also keeps
    // new checks from starting.
    m_closed = true;
    ++m_checkSequence;
    m_subscriptions.clear();
}

void ContentVisibilityGuardLogic::setTarget(QString targetType, QString targetId)
{
    if (targetType == m_targetType && targetId == m_targetId) return;
    m_targetType = std::move(targetType);
    m_targetId = std::move(targetId);
    // The view is told at once and not only after the check: with an empty id runCheck() returns
    // before it would call changed() itself.
    changed();
    if (!m_closed) check();
}

void ContentVisibilityGuardLogic::check()
{
    if (m_closed) return;
    core::spawnDetached(runCheck(), QStringLiteral("ContentVisibilityGuard.check"));
}

void ContentVisibilityGuardLogic::changed()
{
    if (onChanged) onChanged();
}

QCoro::Task<> ContentVisibilityGuardLogic::runCheck()
{
    // Held for the whole coroutine, because the widget may let go of the logic during a wait.
    auto self = shared_from_this();
    if (self->m_closed || self->m_targetId.isEmpty()) co_return;
    // Two events in a row start checks 1 and 2. When 1 resumes it finds 2 stored and drops its
    // answer, whichever of them returns first.
    const int sequence = ++self->m_checkSequence;
    // The first check fixes the session and a new target does not reset it. Once the account
    // session has changed, later checks skip the query and treat the target as not visible.
    if (!self->m_session) self->m_session = guardSessionGeneration();
    const qint64 session = *self->m_session;
    const auto dropped = [self, sequence] { return self->m_closed || self->m_checkSequence != sequence; };
    const auto sameSession = [session] { return guardSessionGeneration() == session; };
    try {
        bool visible = false;
        if (sameSession()) {
            QCoro::Task<bool> asking = self->query(self->m_targetType, self->m_targetId);
            const bool answer = co_await std::move(asking);
            // The session is compared again after the wait, so an answer obtained for an ended
            // session cannot open the page.
            visible = answer && sameSession();
        }
        if (dropped()) co_return;
        // Only the step from visible to not visible within one session saves pending input; after
        // an account change the page closes without a flush.
        if (!visible && self->m_visible && sameSession()) {
            // What the page holds lands before the page is closed off.
            QCoro::Task<> flushing = PendingSaveUtil::flushAll();
            co_await std::move(flushing);
            // The flush was another wait, during which a newer check may have taken over or the
            // guard may have closed.
            if (dropped()) co_return;
            // Focus is cleared for the whole application, so only the guard in front may do it;
            // one lying underneath would take it from the page in use.
            if (self->isTopRoute && self->isTopRoute() && self->dropFocus) self->dropFocus();
        }
        self->m_visible = visible;
        self->m_ready = true;
        self->m_error.clear();
        self->changed();
    } catch (...) {
        if (dropped()) co_return;
        LogUtil::e(QString::fromUtf8(kCheckFailedLog) + core::describeException(std::current_exception()), QString(),
                   false);
        // m_visible keeps the last answer here. Only ready and the error change, and the error
        // text turns the action into a new check.
        self->m_ready = true;
        self->m_error = QString::fromUtf8(kCheckFailed);
        self->changed();
    }
}

// ---- the view ------------------------------------------------------------------------

ContentVisibilityGuard::ContentVisibilityGuard(QString targetType, QString targetId, QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("contentVisibilityGuard"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (m_child) m_stack->addWidget(m_child);
    m_closedOff = new VisibilityClosedOffPage(this);
    m_stack->addWidget(m_closedOff);

    m_logic = std::make_shared<ContentVisibilityGuardLogic>(std::move(targetType), std::move(targetId));
    // Becomes null when the widget is destroyed, so a late callback does nothing.
    QPointer<ContentVisibilityGuard> self(this);
    m_logic->isTopRoute = [self] { return self && self->isTopRoute(); };
    m_logic->dropFocus = [] {
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    };
    m_logic->onChanged = [self] {
        if (self) self->apply();
    };
    // The callbacks have to be in place before open() starts the first check, and the stack is set
    // here to match the state that holds until an answer arrives.
    apply();
    m_logic->open();
}

ContentVisibilityGuard::~ContentVisibilityGuard()
{
    // A running check may keep the logic alive past this point, so it is closed and cut loose from
    // the widget. dropFocus refers to no widget of its own and can stay.
    m_logic->close();
    m_logic->onChanged = nullptr;
    m_logic->isTopRoute = nullptr;
}

bool ContentVisibilityGuard::showsChild() const
{
    return m_child && m_stack->currentWidget() == m_child;
}

void ContentVisibilityGuard::setTarget(QString targetType, QString targetId)
{
    m_logic->setTarget(std::move(targetType), std::move(targetId));
}

void ContentVisibilityGuard::apply()
{
    QWidget *shown = m_logic->showsChild() && m_child ? m_child : m_closedOff;
    if (m_stack->currentWidget() != shown) m_stack->setCurrentWidget(shown);
    // Repainted even when the page stays the same, since its text may have changed between the way
    // back and an error.
    m_closedOff->update();
}

bool ContentVisibilityGuard::isTopRoute() const
{
    core::Router *router = core::Router::enclosing(this);
    if (!router) return false;
    // Climbs to the ancestor that lies directly in the router, as that is what currentPage() can
    // be compared with. A guard outside a router never counts as on top.
    const QWidget *page = this;
    while (page && page->parentWidget() != router) page = page->parentWidget();
    return page && router->currentPage() == page;
}

void ContentVisibilityGuard::activateAction()
{
    if (!m_logic->error().isEmpty()) {
        m_logic->check();
        return;
    }
    // pop() names no page, so a guard that is not in front must not call it: another page could go
    // instead.
    if (!isTopRoute()) return;
    if (core::Router *router = core::Router::enclosing(this)) router->pop();
}

// ---- list refresh --------------------------------------------------------------------

ContentVisibilityRefresh::ContentVisibilityRefresh(QObject *page, std::function<void()> refresh, bool reloadsAfterSync)
    : QObject(page), m_refresh(std::move(refresh)), m_reloadsAfterSync(reloadsAfterSync)
{
    // This object is a child of the page and ends with it; the guarded pointer keeps a handler
    // from reaching it afterwards.
    QPointer<ContentVisibilityRefresh> self(this);
    m_subscriptions.push_back(eventBus.on<ContentVisibilityChangedEvent>([self](const ContentVisibilityChangedEvent &e) {
        if (self && e.displayChanged && self->m_refresh) self->m_refresh();
    }));
    // A page that does not ask for this is refreshed by display changes alone.
    if (m_reloadsAfterSync) {
        m_subscriptions.push_back(eventBus.on<SyncStateUpdateEvent>([self](const SyncStateUpdateEvent &e) {
            if (self && e.status == SyncStatus::finished && self->m_refresh) self->m_refresh();
        }));
    }
}

ContentVisibilityRefresh::~ContentVisibilityRefresh()
{
    m_subscriptions.clear();
}
