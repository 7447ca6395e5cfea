/*
 * Runs a stack of overlays inside a host widget: dialogs, panels attached to an anchor, one
 * loading indicator and one toast at a time. The static entry points look up the newest host and
 * pass the call to its Impl, which creates an entry, gives it content and presents it; closing
 * fades it out and ends in finish, the one place where a shown entry leaves the lists. An entry
 * moves through Opening, Open, Closing and Closed, never back. The host's lists and the handles
 * own entries, while timers and widgets refer to them weakly. Finishing runs the dismissal
 * callback first and then completes `closed`, on which the coroutines wait.
 */
#include "widget/dialog_layer/dialog_layer.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dialog_layer_detail {

enum class Kind { Dialog, Attach, Toast, Loading };
enum class State { Opening, Open, Closing, Closed };

class OverlayWidget;

// State of one overlay, shared by the host's lists and any handles. It can outlive its widgets,
// which belong to the host's widget tree, so they are held by QPointer and need a null check
// before use.
struct Entry {
    Kind kind = Kind::Dialog;
    QString tag;
    QString key; // tag, or the shared key of keep-single dialogs
    QPointer<DialogLayerHost> host;
    QPointer<OverlayWidget> overlay;
    QPointer<QWidget> frame;
    QPointer<QWidget> content;

    QColor mask;
    bool clickMaskDismiss = false;
    bool backDismiss = false;
    std::function<void()> onBackRequest;
    bool penetrate = false;
    bool permanent = false;
    Qt::Alignment alignment = Qt::AlignCenter;
    DialogAnimation animation = DialogAnimation::Fade;
    int animationMs = 0;

    bool pageBound = false;
    QPointer<QWidget> page;

    QPointer<QWidget> anchor;
    // Last known place of the anchor in host coordinates. It is refreshed on layout while the
    // anchor is visible, and kept once the anchor is hidden or gone.
    QPoint targetPos;
    QSize targetSize{0, 0};
    DialogTargetAdjust targetAdjust;
    std::function<QRect()> maskHole;
    bool instantClose = false;

    std::function<void()> onDismiss;
    QPointer<QWidget> previousFocus;

    State state = State::Opening;
    // Progress of the opening, 0 to 1. It scales the mask, and drives either the fade of the frame
    // or its slide offset.
    double opacity = 0;
    double animFrom = 0;
    double animTo = 0;
    qint64 animStart = 0;
    qint64 animDuration = 0;
    std::function<void()> animDone;
    core::TimerHandle animTimer;
    core::TimerHandle displayTimer;
    // Completed by finish; dismiss() and closed() wait on it.
    core::Completer<void> closed;

    // False for toasts and for penetrating dialogs: they get no focus, hold back no keys and are
    // passed over by back requests.
    bool takesInput() const { return !penetrate && (kind == Kind::Dialog || kind == Kind::Attach || kind == Kind::Loading); }
    bool isDialog() const { return kind == Kind::Dialog || kind == Kind::Attach; }
    // An entry that is fading out no longer counts as alive, although its overlay is still on
    // screen.
    bool alive() const { return state == State::Opening || state == State::Open; }
};

// Holds the content so that the layer's fade effect never replaces an effect of the
// content's own (a shadow, say); swallows clicks on the content so they never count as
// clicks on the mask.
class FrameWidget final : public QWidget {
public:
    explicit FrameWidget(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    void setContent(QWidget *content)
    {
        auto *l = static_cast<QVBoxLayout *>(layout());
        // takeAt hands over the layout item, hence the delete. The old widget is hidden at once
        // but deleted later, as one of its own handlers may be running.
        while (QLayoutItem *item = l->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        l->addWidget(content);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
};

// Covers the whole host, paints the mask, swallows pointer events and places the frame. Its link
// to the entry is weak because the widget waits for deferred deletion after the entry may already
// be gone.
class OverlayWidget final : public QWidget {
public:
    OverlayWidget(QWidget *parent, std::weak_ptr<Entry> entry) : QWidget(parent), m_entry(std::move(entry))
    {
        // Lets focusInto park the keyboard here when the content itself can't take focus.
        setFocusPolicy(Qt::StrongFocus);
    }

    void relayout();
    void applyMaskHole();
    std::function<void(const std::shared_ptr<Entry> &)> onMaskClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        auto e = m_entry.lock();
        if (!e || e->mask.alpha() == 0) return;
        QColor c = e->mask;
        // The fade multiplies the mask's own alpha: a mask of 0.5 at opacity 0.4 is painted at
        // 0.2.
        c.setAlphaF(c.alphaF() * std::clamp(e->opacity, 0.0, 1.0));
        QPainter p(this);
        p.fillRect(rect(), c);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        auto e = m_entry.lock();
        if (!e || !e->frame) return;
        // A press within the frame's box is no mask click, whichever widget let it through.
        if (e->frame->geometry().contains(event->position().toPoint())) return;
        if (onMaskClick) onMaskClick(e);
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent *event) override { event->accept(); }
    bool event(QEvent *event) override
    {
        // Qt posts this when the frame's size hint changes, so content that grows or shrinks is
        // placed anew without a call from outside.
        if (event->type() == QEvent::LayoutRequest) relayout();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *) override { relayout(); }
    // Tab and Backtab stay inside the dialog.
    bool focusNextPrevChild(bool next) override
    {
        // With focus outside the overlay the walk starts at the overlay itself. It ends on coming
        // back to the start, and the guard bounds it should the chain never return there.
        QWidget *start = QApplication::focusWidget();
        if (!start || !isAncestorOf(start)) start = this;
        QWidget *w = start;
        for (int guard = 0; guard < 10000; ++guard) {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == start) break;
            if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
                && !w->focusProxy()) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        // True even when no widget qualified: false would tell Qt the key was not used and let it
        // travel on to the parents.
        return true;
    }

private:
    std::weak_ptr<Entry> m_entry;
};

// Sizes the frame within the window, places it by anchor or alignment, shifts it for a slide in
// progress and then renews the mask hole, which depends on the frame's final geometry.
void OverlayWidget::relayout()
{
    auto e = m_entry.lock();
    if (!e || !e->frame) return;
    QWidget *frame = e->frame;
    const QSize avail = size();
    QSize hint = frame->sizeHint().expandedTo(frame->minimumSizeHint()).boundedTo(frame->maximumSize());
    if (!hint.isValid()) hint = QSize(0, 0);
    // Width is settled first because wrapped content derives its height from it: a 900 px hint in
    // a 600 px window becomes 600, and the height is then asked for 600.
    const int w = std::min(hint.width(), avail.width());
    int h = frame->hasHeightForWidth() ? frame->heightForWidth(w) : hint.height();
    // heightForWidth answers -1 when it has no opinion; the hint's height is used then.
    if (h < 0) h = hint.height();
    h = std::min(h, avail.height());

    QRect r;
    if (e->kind == Kind::Attach) {
        if (e->anchor && e->host && e->anchor->isVisible()) {
            // mapTo needs a real ancestor, so an anchor outside the host goes through global
            // coordinates instead.
            QPoint pos = e->host->isAncestorOf(e->anchor) ? e->anchor->mapTo(e->host, QPoint(0, 0))
                                                          : e->host->mapFromGlobal(e->anchor->mapToGlobal(QPoint(0, 0)));
            e->targetPos = pos;
            e->targetSize = e->anchor->size();
        }
        const QPoint target = e->targetAdjust ? e->targetAdjust(e->targetPos, e->targetSize) : e->targetPos;
        // Centred below the target: an anchor at x = 100, 80 wide, puts a 200 px panel at 100 + 40
        // - 100 = 40. With the anchor at x = 10 the sum is -50 and the clamp moves it to 0.
        int x = target.x() + e->targetSize.width() / 2 - w / 2;
        // Kept inside the window sideways only: vertical placement is the caller's choice.
        x = std::clamp(x, 0, std::max(0, avail.width() - w));
        r = QRect(x, target.y() + e->targetSize.height(), w, h);
    } else {
        r = QStyle::alignedRect(Qt::LeftToRight, e->alignment, QSize(w, h), rect());
    }

    if (e->animation == DialogAnimation::Slide) {
        // `rest` is the part of the way still to go. A bottom panel whose resting top is 400 in a
        // 600 px window is shifted by 200 at opacity 0, just out of sight, and by 100 at 0.5. Top
        // and bottom are tested before the sides, so a corner panel moves vertically; a centred
        // one does not move at all.
        const double rest = 1.0 - std::clamp(e->opacity, 0.0, 1.0);
        int dx = 0, dy = 0;
        if (e->alignment & Qt::AlignBottom) dy = int(std::lround(rest * (avail.height() - r.top())));
        else if (e->alignment & Qt::AlignTop) dy = -int(std::lround(rest * r.bottom()));
        else if (e->alignment & Qt::AlignRight) dx = int(std::lround(rest * (avail.width() - r.left())));
        else if (e->alignment & Qt::AlignLeft) dx = -int(std::lround(rest * r.right()));
        r.translate(dx, dy);
    }
    frame->setGeometry(r);
    applyMaskHole();
}

void OverlayWidget::applyMaskHole()
{
    auto e = m_entry.lock();
    // A penetrating overlay is left alone here, since its widget mask belongs to
    // DialogHandle::setHitRegion.
    if (!e || !e->maskHole || e->penetrate) return;
    const QRect global = e->maskHole();
    // The hole comes in global coordinates and is cut to the overlay. When nothing remains, the
    // mask is cleared and the overlay covers everything again.
    const QRect hole = global.isEmpty() ? QRect() : QRect(mapFromGlobal(global.topLeft()), global.size()) & rect();
    if (hole.isEmpty()) {
        clearMask();
        return;
    }
    // Outside the mask the pointer reaches the widgets below; the content is kept in it.
    QRegion region = QRegion(rect()).subtracted(hole);
    if (e->frame) region += e->frame->geometry();
    // A widget mask clips painting as well as input, so the page shows undimmed through the hole.
    setMask(region);
}

} // namespace dialog_layer_detail

// The returned function measures the widget at each call, so the hole follows it when the overlay
// is laid out again. A deleted or hidden widget gives an empty rectangle, which means no hole.
std::function<QRect()> DialogOptions::holeOver(QWidget *widget)
{
    return [widget = QPointer<QWidget>(widget)] {
        if (!widget || !widget->isVisible()) return QRect();
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    };
}

using namespace dialog_layer_detail;

namespace {

// Hosts in order of construction, newest last; current() reads it from the back.
QList<QPointer<DialogLayerHost>> &hostRegistry()
{
    static QList<QPointer<DialogLayerHost>> hosts;
    return hosts;
}

DialogLayerDefaults makeDefaults()
{
    DialogLayerDefaults d;
    d.toastBuilder = [](const QString &message) -> QWidget * { return new AppHudToast(message); };
    d.loadingBuilder = [](const QString &message) -> QWidget * { return new AppHudLoading(message); };
    return d;
}

// One mutable set of defaults for the program, built on first use, so it does not depend on the
// order in which statics are initialised.
DialogLayerDefaults &defaultsSlot()
{
    static DialogLayerDefaults d = makeDefaults();
    return d;
}

// The variable exists so that the registration runs during static initialisation; the reset puts
// the built-in defaults back.
[[maybe_unused]] const bool kDialogLayerReset = core::registerSingletonReset([] { defaultsSlot() = makeDefaults(); });

// Shared by untagged keep-single dialogs, so they replace one another. The leading control
// character keeps it apart from ordinary tags.
const QString kKeepSingleKey = QStringLiteral("\x01keepSingle");

// Exceptions stop here and are reported: finish still has to complete `closed` after the callback,
// and a throw would leave its waiters suspended.
void runDismissCallback(const std::function<void()> &fn)
{
    if (!fn) return;
    try {
        fn();
    } catch (...) {
        core::reportUncaughtError(std::current_exception(), QStringLiteral("DialogLayer.onDismiss"));
    }
}

// Keys belong to the topmost input-taking overlay while one is up: Escape is the back
// request, and neither keys nor window shortcuts reach the page behind.
class KeyGuard final : public QObject {
public:
    // A child of the host, so it goes away with it. The overlay is asked for at each event rather
    // than stored, because the stack changes all the time.
    explicit KeyGuard(DialogLayerHost *host, std::function<QWidget *()> topOverlay)
        : QObject(host), m_host(host), m_topOverlay(std::move(topOverlay))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        // An application-wide filter also sees events sent to objects that are not widgets; the
        // cast below is valid just after this test.
        if (!watched->isWidgetType() || !m_host) return false;
        auto *w = static_cast<QWidget *>(watched);
        // Other top-level windows keep their keys, even while an overlay is up here.
        if (w->window() != m_host->window()) return false;
        QWidget *top = m_topOverlay();
        if (!top) return false;
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool inside = top == w || top->isAncestorOf(w);
        const bool escape = ke->key() == Qt::Key_Escape && DialogLayer::defaults().escapeIsBackRequest;
        if (type == QEvent::ShortcutOverride) {
            // Accepting the override keeps window shortcuts of the page from firing; the
            // key then arrives as a key press.
            event->accept();
            return true;
        }
        // Escape is consumed even if the back request closes nothing. Only the press counts, so
        // one stroke makes one request, apart from auto-repeat.
        if (type == QEvent::KeyPress && escape) {
            m_host->handleBackRequest();
            return true;
        }
        // Returning true drops the event: keys for widgets of the top overlay go on as usual,
        // those for the page or a lower dialog end here.
        return !inside;
    }

private:
    QPointer<DialogLayerHost> m_host;
    std::function<QWidget *()> m_topOverlay;
};

} // namespace

// Holds the strong references that keep shown entries alive, and carries out everything that
// changes the stack. Loading and toast are kept apart from `dialogs` because there is one slot for
// each and both lie above the dialogs.
struct DialogLayerHost::Impl {
    DialogLayerHost *q;
    QList<std::shared_ptr<Entry>> dialogs; // bottom first
    std::shared_ptr<Entry> loading;
    std::shared_ptr<Entry> toast;
    // Set at teardown. From then on nothing animates, focus is not handed back and no further
    // toast starts.
    bool destroying = false;

    struct ToastRequest {
        QString message;
        core::Completer<void> done;
    };
    QList<ToastRequest> toastQueue;
    // The completer of the toast on screen; its request has already left the queue.
    core::Completer<void> currentToastDone;
    // While this is active the pause between two toasts is running, and pumpToasts does nothing.
    core::TimerHandle toastGap;

    explicit Impl(DialogLayerHost *host) : q(host) {}

    // --- stacking and focus -------------------------------------------------------

    void restack()
    {
        // The order matters: each raise puts its widget above those raised before, which yields
        // page, dialogs from bottom to top, loading, toast.
        if (q->m_page) q->m_page->lower();
        for (const auto &e : dialogs)
            if (e->overlay) e->overlay->raise();
        if (loading && loading->overlay) loading->overlay->raise();
        if (toast && toast->overlay) toast->overlay->raise();
    }

    // Topmost overlay that takes pointer and key input (closing ones still block).
    std::shared_ptr<Entry> topInputEntry(bool includeClosing) const
    {
        // isHidden leaves out dialogs bound to a page that is not current. The key guard includes
        // closing entries so that keys do not fall through to the page during a fade; focus and
        // back requests look at live ones.
        auto usable = [&](const std::shared_ptr<Entry> &e) {
            return e && e->overlay && e->takesInput() && !e->overlay->isHidden()
                   && (e->alive() || (includeClosing && e->state == State::Closing));
        };
        // Loading lies above the dialogs, so it is asked first.
        if (usable(loading)) return loading;
        for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it)
            if (usable(*it)) return *it;
        return nullptr;
    }

    // Moves the keyboard off whatever lies beneath: into the content if it accepts focus itself or
    // through a proxy, otherwise onto the overlay.
    void focusInto(const std::shared_ptr<Entry> &e)
    {
        if (!e || !e->overlay || e->overlay->isHidden()) return;
        QWidget *target = e->content;
        if (target && (target->focusPolicy() != Qt::NoFocus || target->focusProxy())) {
            target->setFocus(Qt::PopupFocusReason);
        } else {
            e->overlay->setFocus(Qt::PopupFocusReason);
        }
    }

    void restoreFocusAfter(const std::shared_ptr<Entry> &closing)
    {
        if (destroying) return;
        // A live overlay still on the stack comes before the widget that had focus earlier, which
        // may lie underneath it.
        if (auto top = topInputEntry(false)) {
            focusInto(top);
        } else if (closing->previousFocus && closing->previousFocus->isVisible()) {
            closing->previousFocus->setFocus(Qt::PopupFocusReason);
        }
    }

    // --- animation -----------------------------------------------------------------

    void setOpacity(const std::shared_ptr<Entry> &e, double value)
    {
        e->opacity = std::clamp(value, 0.0, 1.0);
        if (!e->overlay) return;
        // A clear mask paints nothing, and the overlay spans the window: repainting it
        // would redraw every widget beneath (the chapter under a toast) each frame. The
        // content's own fade repaints the content's box.
        if (e->mask.alpha() != 0) e->overlay->update();
        if (e->frame && e->animation == DialogAnimation::Fade) {
            // At full opacity the effect is removed rather than set to 1, so resting content is
            // painted directly and not through an offscreen picture.
            if (e->opacity >= 1.0) {
                e->frame->setGraphicsEffect(nullptr);
            } else {
                auto *effect = qobject_cast<QGraphicsOpacityEffect *>(e->frame->graphicsEffect());
                if (!effect) {
                    effect = new QGraphicsOpacityEffect(e->frame);
                    e->frame->setGraphicsEffect(effect);
                }
                effect->setOpacity(e->opacity);
            }
        }
        // The slide offset is computed from the opacity, so each step needs a new layout.
        if (e->animation == DialogAnimation::Slide) e->overlay->relayout();
    }

    // Moves the opacity from its present value to `to`, then runs `done`. Starting again replaces
    // the animation in progress together with its callback, so an opening cut short by a close
    // never runs its own.
    void animate(const std::shared_ptr<Entry> &e, double to, std::function<void()> done)
    {
        e->animTimer.cancel();
        e->animFrom = e->opacity;
        e->animTo = to;
        e->animStart = core::Clock::instance().monotonicMs();
        // The time shrinks with the distance left: with 200 ms for a full fade, closing at opacity
        // 0.4 takes 80 ms.
        e->animDuration = e->animation == DialogAnimation::None
                              ? 0
                              : qint64(std::lround(e->animationMs * std::abs(to - e->animFrom)));
        e->animDone = std::move(done);
        // The first step runs here and now. With a duration of zero `done` is called before
        // animate returns.
        step(e);
    }

    void step(const std::shared_ptr<Entry> &e)
    {
        // Progress follows the clock and not a count of frames, so a late timer skips ahead
        // instead of stretching the fade.
        const qint64 elapsed = core::Clock::instance().monotonicMs() - e->animStart;
        const double t = e->animDuration <= 0 ? 1.0 : std::min(1.0, double(elapsed) / double(e->animDuration));
        setOpacity(e, e->animFrom + (e->animTo - e->animFrom) * t);
        if (t >= 1.0) {
            // Moved out before the call, because `done` may finish the entry or start another
            // animation on it.
            auto done = std::move(e->animDone);
            e->animDone = nullptr;
            if (done) done();
            return;
        }
        // Frames of about 16 ms; the last one lands exactly on the end.
        const qint64 next = std::min<qint64>(16, e->animDuration - elapsed);
        // The entry owns this timer; a strong reference in its callback would make the entry keep
        // itself alive.
        std::weak_ptr<Entry> weak = e;
        e->animTimer = core::Scheduler::instance().after(next, [this, weak] {
            if (auto e = weak.lock()) step(e);
        }, q);
    }

    // --- opening and closing -------------------------------------------------------

    // The overlay and its frame; the content comes separately (setContent).
    std::shared_ptr<Entry> create(Kind kind)
    {
        auto e = std::make_shared<Entry>();
        e->kind = kind;
        e->host = q;
        auto *overlay = new OverlayWidget(q, e);
        overlay->onMaskClick = [this](const std::shared_ptr<Entry> &entry) {
            // Tested at the click and not when connecting, since create runs before the options
            // have been copied into the entry.
            if (entry->alive() && entry->clickMaskDismiss) close(entry, true);
        };
        overlay->setGeometry(q->rect());
        overlay->hide();
        e->overlay = overlay;
        e->frame = new FrameWidget(overlay);
        return e;
    }

    static void setContent(const std::shared_ptr<Entry> &e, QWidget *content)
    {
        // An entry has a content widget from here on, even if a builder returned null; focusInto
        // and the layout then need no special case for it.
        if (!content) content = new QWidget;
        e->content = content;
        static_cast<FrameWidget *>(e->frame.data())->setContent(content);
    }

    void present(const std::shared_ptr<Entry> &e, bool instantly)
    {
        // The attributes are set before the overlay is shown, so not even the first click or focus
        // change is caught.
        if (e->penetrate) {
            e->overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Never takes the keyboard, even where it takes a click (setHitRegion).
            e->overlay->setFocusPolicy(Qt::NoFocus);
        }
        if (e->takesInput()) {
            // Has to be read before focusInto below moves the focus. Focus outside the host is not
            // remembered, so closing won't pull it back from elsewhere.
            QWidget *focus = QApplication::focusWidget();
            if (focus && (focus == q || q->isAncestorOf(focus))) e->previousFocus = focus;
        }
        // Opacity and position are set before show(), otherwise the first frame would flash at
        // full strength or in the wrong place.
        setOpacity(e, instantly ? 1.0 : 0.0);
        e->overlay->relayout();
        e->overlay->show();
        restack();
        if (e->takesInput()) focusInto(e);
        std::weak_ptr<Entry> weak = e;
        auto opened = [this, weak] {
            auto e = weak.lock();
            // A close that began during the opening has changed the state, and that must not be
            // turned back to Open.
            if (!e || e->state != State::Opening) return;
            e->state = State::Open;
            if (e->kind == Kind::Toast) {
                // A toast's display time starts when its fade-in has ended, so the two add up.
                e->displayTimer = core::Scheduler::instance().after(
                    DialogLayer::defaults().toastDisplayMs, [this, weak] {
                        if (auto e = weak.lock()) close(e, true);
                    }, q);
            }
        };
        if (instantly) opened();
        else animate(e, 1.0, opened);
    }

    // May be called repeatedly. On an entry already closing, an animated call changes nothing,
    // while one without animation cuts the fade short and finishes at once.
    void close(const std::shared_ptr<Entry> &e, bool animated)
    {
        if (!e->alive()) {
            if (e->state == State::Closing && !animated) finish(e);
            return;
        }
        e->state = State::Closing;
        e->displayTimer.cancel();
        // An overlay hidden with its page has nothing to show, so it finishes straight away
        // instead of fading unseen.
        const bool canAnimate = animated && !e->instantClose && e->animation != DialogAnimation::None && e->animationMs > 0
                                && e->overlay && e->overlay->isVisible() && !destroying;
        if (!canAnimate) {
            finish(e);
            return;
        }
        std::weak_ptr<Entry> weak = e;
        animate(e, 0.0, [this, weak] {
            if (auto e = weak.lock()) finish(e);
        });
    }

    // Takes the entry off the stack, then tells the outside. `e` must not refer to an element of
    // `dialogs`, because removeAll would pull it away in the middle; callers pass their own copy.
    void finish(const std::shared_ptr<Entry> &e)
    {
        if (e->state == State::Closed) return;
        e->state = State::Closed;
        e->animTimer.cancel();
        e->displayTimer.cancel();
        // The lists are cleaned before the callback runs, so a handler that looks up or opens
        // dialogs no longer meets this one.
        dialogs.removeAll(e);
        if (loading == e) loading.reset();
        const bool wasToast = toast == e;
        if (wasToast) toast.reset();

        // Asked before hide(), which itself moves the focus away from hidden widgets.
        QWidget *focus = QApplication::focusWidget();
        const bool hadFocus = e->overlay && focus && e->overlay->isAncestorOf(focus);
        if (e->overlay) {
            e->overlay->hide();
            // Later: closing may run inside an event handler of the content itself.
            e->overlay->deleteLater();
        }
        // Focus the user has meanwhile put elsewhere stays there: it is restored when it was
        // inside this overlay or when nobody has it now.
        if (e->takesInput() && (hadFocus || !QApplication::focusWidget())) restoreFocusAfter(e);

        auto onDismiss = std::move(e->onDismiss);
        e->onDismiss = nullptr;
        runDismissCallback(onDismiss);
        // After the callback, so a coroutine waiting on `closed` resumes with the dismissal
        // handling done.
        e->closed.complete();
        if (wasToast) toastFinished();
    }

    // --- dialogs -------------------------------------------------------------------

    DialogHandle show(DialogOptions o, bool attached, QWidget *anchor)
    {
        const auto &defaults = DialogLayer::defaults();
        const auto &kd = attached ? defaults.attach : defaults.custom;
        // A tag wins over keepSingle; with neither, the key is empty and nothing gets replaced.
        const QString key = !o.tag.isEmpty() ? o.tag : (o.keepSingle ? kKeepSingleKey : QString());

        std::shared_ptr<Entry> replaced;
        if (!key.isEmpty()) {
            for (const auto &d : dialogs)
                if (d->key == key && d->alive()) replaced = d;
        }

        // The caller's colour comes first, then the default of this kind, then the theme's.
        QColor mask;
        if (o.maskColor) {
            mask = *o.maskColor;
        } else if (kd.maskColor) {
            mask = *kd.maskColor;
        } else {
            // A tagged dialog opened over another visible, live, non-permanent one gets the nested
            // mask. The dialog about to be replaced does not count, since it will be gone.
            bool above = false;
            for (const auto &d : dialogs)
                if (d != replaced && d->alive() && d->kind == Kind::Dialog && !d->permanent && d->overlay
                    && !d->overlay->isHidden())
                    above = true;
            mask = !o.tag.isEmpty() && above ? ThemeUtil::nestedDialogMaskColor() : ThemeUtil::dialogMaskColor();
        }

        auto e = create(attached ? Kind::Attach : Kind::Dialog);
        // The handle exists before the content so the builder can keep it.
        try {
            setContent(e, o.builder ? o.builder(DialogHandle(e)) : nullptr);
        } catch (...) {
            // The entry is in no list yet, so it is marked closed and its overlay deleted
            // directly, without finish. A handle the builder kept then reports closed, and the
            // exception goes on to the caller.
            e->state = State::Closed;
            delete e->overlay.data();
            throw;
        }
        // Options are copied in after the builder ran; until then the handle it received shows an
        // empty tag and no mask colour.
        e->tag = o.tag;
        e->key = key;
        e->mask = mask;
        // An option left unset takes the default of its kind, here and in the value_or lines
        // below.
        e->clickMaskDismiss = o.clickMaskDismiss.value_or(kd.clickMaskDismiss);
        e->backDismiss = o.backDismiss.value_or(kd.backDismiss);
        e->onBackRequest = o.onBackRequest;
        e->penetrate = o.usePenetrate;
        e->permanent = o.permanent;
        e->alignment = o.alignment.value_or(kd.alignment);
        e->animationMs = o.animationMs.value_or(kd.animationMs);
        e->animation = o.animation;
        // Default is settled here, so later code never sees it: attached and centred overlays
        // fade, one aligned to the bottom, say, slides.
        if (e->animation == DialogAnimation::Default)
            e->animation = attached || e->alignment == Qt::AlignCenter ? DialogAnimation::Fade : DialogAnimation::Slide;
        e->onDismiss = std::move(o.onDismiss);
        e->anchor = anchor;
        e->targetAdjust = std::move(o.targetAdjust);
        e->maskHole = std::move(o.maskHole);
        e->instantClose = o.instantClose;
        // A permanent overlay stays over every page.
        e->pageBound = !o.permanent && o.bindPage.value_or(kd.bindPage) && q->m_currentPage;
        if (e->pageBound) {
            e->page = q->m_currentPage;
            std::weak_ptr<Entry> weak = e;
            // The overlay is the context object, so the connection ends with it. The page is
            // already being destroyed, hence no fade.
            QObject::connect(e->page, &QObject::destroyed, e->overlay, [this, weak] {
                if (auto e = weak.lock()) close(e, false);
            });
        }

        if (replaced) {
            // Takes the open one's place in the stack; no second fade.
            dialogs.insert(dialogs.indexOf(replaced), e);
            present(e, true);
            // present recorded the focus inside the dialog about to go. The older record leads
            // back to where the user was before either opened.
            e->previousFocus = replaced->previousFocus;
            close(replaced, false);
        } else {
            dialogs.append(e);
            present(e, false);
        }
        return DialogHandle(e);
    }

    std::shared_ptr<Entry> topDialog() const
    {
        // The topmost dialog a dismissal without a tag may close: live, visible and not permanent.
        for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it)
            if ((*it)->alive() && !(*it)->permanent && (*it)->overlay && !(*it)->overlay->isHidden()) return *it;
        return nullptr;
    }

    std::shared_ptr<Entry> tagged(const QString &tag) const
    {
        // A live match is preferred. One that is still fading out is returned otherwise, so
        // dismissTag can wait for its end.
        std::shared_ptr<Entry> closing;
        for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
            if ((*it)->tag != tag) continue;
            if ((*it)->alive()) return *it;
            if (!closing) closing = *it;
        }
        return closing;
    }

    // --- toasts --------------------------------------------------------------------

    void pumpToasts()
    {
        // Called after each enqueue and after each pause; whichever call finds the way free takes
        // the next message.
        if (toast || toastGap.isActive() || toastQueue.isEmpty() || destroying) return;
        ToastRequest request = toastQueue.takeFirst();
        const auto &defaults = DialogLayer::defaults();
        QWidget *content = defaults.toastBuilder ? defaults.toastBuilder(request.message) : new AppHudToast(request.message);
        auto e = create(Kind::Toast);
        setContent(e, content);
        e->mask = QColor(Qt::transparent);
        e->penetrate = true;
        e->alignment = Qt::AlignBottom | Qt::AlignHCenter;
        e->animation = DialogAnimation::Fade;
        e->animationMs = defaults.toastAnimationMs;
        // Set before present, whose restack raises the toast through this member.
        toast = e;
        currentToastDone = request.done;
        present(e, false);
    }

    void toastFinished()
    {
        // The waiter resumes as soon as its toast is gone, without sitting through the pause that
        // follows.
        currentToastDone.complete();
        if (destroying) return;
        toastGap = core::Scheduler::instance().after(DialogLayer::defaults().toastIntervalMs, [this] {
            // Released first, since pumpToasts returns while this handle is active.
            toastGap.release();
            pumpToasts();
        }, q);
    }

    // --- loading -------------------------------------------------------------------

    DialogHandle showLoading(const QString &message, int displayMs)
    {
        const auto &defaults = DialogLayer::defaults();
        auto build = [&] {
            return defaults.loadingBuilder ? defaults.loadingBuilder(message) : new AppHudLoading(message);
        };
        std::weak_ptr<Entry> weak;
        // An indicator already up gets new content in place, with no second fade; one that is
        // closing is not reused.
        if (loading && loading->alive()) {
            auto e = loading;
            setContent(e, build());
            // The new message may need another size.
            e->overlay->relayout();
            weak = e;
        } else {
            auto e = create(Kind::Loading);
            setContent(e, build());
            e->mask = defaults.loadingMaskColor;
            e->clickMaskDismiss = false;
            e->backDismiss = false;
            e->alignment = Qt::AlignCenter;
            e->animation = DialogAnimation::Fade;
            e->animationMs = defaults.loadingAnimationMs;
            // Set before present, because restack and focusInto's callers find the indicator
            // through this member.
            loading = e;
            present(e, false);
            weak = e;
        }
        auto e = weak.lock();
        // The limit counts from this call and so includes the fade-in, unlike a toast's display
        // time.
        e->displayTimer = core::Scheduler::instance().after(displayMs, [this, weak] {
            if (auto e = weak.lock()) close(e, true);
        }, q);
        return DialogHandle(e);
    }

    // --- teardown ------------------------------------------------------------------

    void closeEverything()
    {
        // Comes first, because finish and what it calls test it.
        destroying = true;
        toastGap.cancel();
        // A copy, as finish removes entries from `dialogs`. Walking it backwards ends the toast
        // first, then loading, then dialogs from the top down.
        auto all = dialogs;
        if (loading) all.append(loading);
        if (toast) all.append(toast);
        for (auto it = all.rbegin(); it != all.rend(); ++it) finish(*it);
        // Messages that were never shown are completed too, so their waiters do not stay
        // suspended.
        auto pending = std::move(toastQueue);
        toastQueue.clear();
        for (auto &r : pending) r.done.complete();
    }
};

// ---------------------------------------------------------------------------------
// DialogHandle

bool DialogHandle::isOpen() const { return m_entry && m_entry->alive(); }
// An empty handle counts as closed. While an entry fades out, both isOpen and isClosed are false.
bool DialogHandle::isClosed() const { return !m_entry || m_entry->state == State::Closed; }
QString DialogHandle::tag() const { return m_entry ? m_entry->tag : QString(); }
// Null once closed, even though the widget itself may still be waiting for its deferred deletion.
QWidget *DialogHandle::content() const { return m_entry && !isClosed() ? m_entry->content.data() : nullptr; }
QWidget *DialogHandle::overlay() const { return m_entry && !isClosed() ? m_entry->overlay.data() : nullptr; }
QColor DialogHandle::maskColor() const { return m_entry ? m_entry->mask : QColor(); }
bool DialogHandle::isPermanent() const { return m_entry && m_entry->permanent; }
// A dialog bound to another page is open but not visible.
bool DialogHandle::isVisible() const { return isOpen() && m_entry->overlay && !m_entry->overlay->isHidden(); }

QString DialogHandle::kindName() const
{
    if (!m_entry) return QString();
    switch (m_entry->kind) {
    case Kind::Dialog: return QStringLiteral("custom");
    case Kind::Attach: return QStringLiteral("attach");
    case Kind::Toast: return QStringLiteral("toast");
    case Kind::Loading: return QStringLiteral("loading");
    }
    return QString();
}
double DialogHandle::opacity() const { return m_entry && !isClosed() ? m_entry->opacity : 0.0; }

void DialogHandle::close() const
{
    if (!m_entry) return;
    // Goes through the host, which may be gone; its destructor has finished the entries by then,
    // so nothing is left to do.
    if (auto *host = m_entry->host.data()) host->d->close(m_entry, true);
}

// Lets a penetrating overlay take the pointer inside `region`; an empty region makes it fully
// transparent to the mouse again. Other overlays are left unchanged.
void DialogHandle::setHitRegion(const QRegion &region) const
{
    if (!m_entry || !m_entry->penetrate || !m_entry->overlay) return;
    OverlayWidget *overlay = m_entry->overlay;
    if (region.isEmpty()) {
        overlay->clearMask();
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        return;
    }
    // Outside the mask the pointer reaches the widgets below the overlay.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    overlay->setMask(region);
}

QCoro::Task<> DialogHandle::dismiss() const
{
    // Copied into the coroutine, because the handle it was called on may be gone by the time it
    // resumes.
    auto entry = m_entry;
    if (!entry) co_return;
    // Does nothing if the entry is closing or closed already; the wait below covers both cases.
    close();
    co_await entry->closed;
}

QCoro::Task<> DialogHandle::closed() const
{
    auto entry = m_entry;
    if (!entry) co_return;
    co_await entry->closed;
}

// ---------------------------------------------------------------------------------
// DialogLayerHost

DialogLayerHost::DialogLayerHost(QWidget *parent) : QWidget(parent), d(std::make_unique<Impl>(this))
{
    hostRegistry().append(this);
    auto *guard = new KeyGuard(this, [this]() -> QWidget * {
        auto e = d->topInputEntry(true);
        return e ? e->overlay.data() : nullptr;
    });
    // Installed on the application, as keys go straight to the focused widget, which need not be
    // inside the host.
    qApp->installEventFilter(guard);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

bool DialogLayerHost::eventFilter(QObject *watched, QEvent *event)
{
    // Fills a parent that has no layout of its own.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !parentWidget()->layout())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

DialogLayerHost::~DialogLayerHost()
{
    // Unregistered before anything closes, so a dismissal callback that opens a dialog can't land
    // on this dying host.
    hostRegistry().removeAll(this);
    hostRegistry().removeAll(nullptr);
    d->closeEverything();
}

void DialogLayerHost::setPage(QWidget *page)
{
    if (m_page == page) return;
    m_page = page;
    // Null just forgets the page. The former page is neither hidden nor deleted here.
    if (!page) return;
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    // A newly parented widget lies on top of its siblings, so the page has to go back beneath the
    // overlays.
    d->restack();
}

void DialogLayerHost::setCurrentPage(QWidget *page)
{
    m_currentPage = page;
    for (const auto &e : d->dialogs) {
        if (!e->pageBound || !e->overlay) continue;
        // Overlays bound to other pages are hidden, not closed, and return with their page.
        // Unbound ones are skipped above and stay as they are.
        const bool visible = e->page == page;
        if (visible == !e->overlay->isHidden()) continue;
        e->overlay->setVisible(visible);
        if (visible && e->takesInput()) d->focusInto(d->topInputEntry(false));
    }
}

void DialogLayerHost::closePageDialogs(QWidget *page)
{
    // A copy, because closing without a fade removes entries from the list during the loop.
    const auto all = d->dialogs;
    for (const auto &e : all)
        if (e->pageBound && e->page == page) d->close(e, false);
}

DialogLayerHost *DialogLayerHost::current()
{
    const auto &hosts = hostRegistry();
    for (auto it = hosts.crbegin(); it != hosts.crend(); ++it)
        if (*it) return *it;
    return nullptr;
}

void DialogLayerHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_page) m_page->setGeometry(rect());
    // The overlays are in no layout. Their new size triggers resizeEvent, which places the frame
    // again.
    auto fit = [this](const std::shared_ptr<Entry> &e) {
        if (e && e->overlay) e->overlay->setGeometry(rect());
    };
    for (const auto &e : d->dialogs) fit(e);
    fit(d->loading);
    fit(d->toast);
}

DialogHandle DialogLayerHost::showEntry(DialogOptions options, bool attached, QWidget *anchor)
{
    return d->show(std::move(options), attached, anchor);
}

QCoro::Task<> DialogLayerHost::dismissTag(QString tag, bool force)
{
    // An empty tag means the topmost dialog. A permanent one found by its tag stays unless `force`
    // is set.
    auto e = tag.isEmpty() ? d->topDialog() : d->tagged(tag);
    if (!e) co_return;
    if (e->permanent && !force) co_return;
    d->close(e, true);
    co_await e->closed;
}

QCoro::Task<> DialogLayerHost::dismissAllDialogs(bool animate)
{
    QList<std::shared_ptr<Entry>> all;
    for (const auto &e : d->dialogs)
        if (!e->permanent) all.append(e);
    // The closes are all started, top first, before the first wait, so the fades run side by side
    // instead of one after another.
    for (auto it = all.crbegin(); it != all.crend(); ++it) d->close(*it, animate);
    for (const auto &e : all) co_await e->closed;
}

QList<DialogHandle> DialogLayerHost::openDialogs() const
{
    QList<DialogHandle> out;
    for (const auto &e : d->dialogs)
        if (e->alive()) out.append(DialogHandle(e));
    return out;
}

DialogHandle DialogLayerHost::findTag(const QString &tag) const
{
    auto e = d->tagged(tag);
    // A dialog that is fading out is reported as not found.
    return e && e->alive() ? DialogHandle(e) : DialogHandle();
}

QCoro::Task<> DialogLayerHost::queueToast(QString message)
{
    Impl::ToastRequest request{message, {}};
    // Copied before the request moves into the queue; both copies stand for the same completion.
    auto done = request.done;
    d->toastQueue.append(std::move(request));
    d->pumpToasts();
    co_await done;
}

DialogHandle DialogLayerHost::showLoadingEntry(const QString &message, int displayMs)
{
    return d->showLoading(message, displayMs);
}

DialogHandle DialogLayerHost::loadingEntry() const
{
    return d->loading ? DialogHandle(d->loading) : DialogHandle();
}

DialogHandle DialogLayerHost::toastEntry() const
{
    return d->toast ? DialogHandle(d->toast) : DialogHandle();
}

// True means an overlay was there to receive the request, not that it closed. The loading
// indicator, for one, uses it up and stays.
bool DialogLayerHost::handleBackRequest()
{
    auto e = d->topInputEntry(false);
    if (!e) return false;
    // A handler replaces backDismiss altogether; the dialog then stays open unless the handler
    // closes it.
    if (e->onBackRequest) {
        // A copy: the handler may close the dialog and drop the entry's own.
        const std::function<void()> handler = e->onBackRequest;
        runDismissCallback(handler);
    } else if (e->backDismiss) {
        d->close(e, true);
    }
    return true;
}

// ---------------------------------------------------------------------------------
// DialogLayer

namespace {
// For calls made while no host exists. onDismiss still runs, but posted, so the caller has its
// closed handle before the callback comes.
DialogHandle closedHandleFor(DialogOptions &options, const QString &what)
{
    LogUtil::w(QStringLiteral("对话框层尚未就绪，未显示") + what);
    if (auto fn = std::move(options.onDismiss)) core::Scheduler::instance().post([fn] { runDismissCallback(fn); });
    return {};
}
} // namespace

DialogHandle DialogLayer::show(DialogOptions options)
{
    auto *h = host();
    if (!h) return closedHandleFor(options, QStringLiteral("对话框"));
    return h->showEntry(std::move(options), false, nullptr);
}

DialogHandle DialogLayer::attach(QWidget *anchor, DialogOptions options)
{
    auto *h = host();
    if (!h) return closedHandleFor(options, QStringLiteral("附着面板"));
    return h->showEntry(std::move(options), true, anchor);
}

QCoro::Task<> DialogLayer::dismiss(QString tag, bool force)
{
    auto *h = host();
    if (!h) co_return;
    co_await h->dismissTag(tag, force);
}

QCoro::Task<> DialogLayer::dismissAll(bool animate)
{
    auto *h = host();
    if (!h) co_return;
    co_await h->dismissAllDialogs(animate);
}

QList<DialogHandle> DialogLayer::dialogs()
{
    auto *h = host();
    return h ? h->openDialogs() : QList<DialogHandle>();
}

DialogHandle DialogLayer::find(const QString &tag)
{
    auto *h = host();
    return h ? h->findTag(tag) : DialogHandle();
}

bool DialogLayer::isShowing(const QString &tag)
{
    // An empty tag asks whether any non-permanent dialog is open; a permanent one is found just by
    // its own tag.
    if (tag.isEmpty()) {
        const QList<DialogHandle> open = dialogs();
        return std::any_of(open.cbegin(), open.cend(), [](const DialogHandle &h) { return !h.isPermanent(); });
    }
    return find(tag).isOpen();
}

QCoro::Task<> DialogLayer::showToast(QString message)
{
    auto *h = host();
    if (!h) {
        LogUtil::w(QStringLiteral("对话框层尚未就绪，未显示提示: ") + message);
        co_return;
    }
    co_await h->queueToast(message);
}

DialogHandle DialogLayer::showLoading(const QString &message, std::optional<int> displayMs)
{
    auto *h = host();
    if (!h) {
        DialogOptions none;
        return closedHandleFor(none, QStringLiteral("加载提示"));
    }
    return h->showLoadingEntry(message, displayMs.value_or(defaults().loadingDisplayMs));
}

QCoro::Task<> DialogLayer::dismissLoading()
{
    auto *h = host();
    if (!h) co_return;
    // With no indicator up the handle is empty and the wait ends at once.
    co_await h->loadingEntry().dismiss();
}

DialogHandle DialogLayer::loading()
{
    auto *h = host();
    return h ? h->loadingEntry() : DialogHandle();
}

DialogHandle DialogLayer::currentToast()
{
    auto *h = host();
    return h ? h->toastEntry() : DialogHandle();
}

bool DialogLayer::backRequest()
{
    auto *h = host();
    return h && h->handleBackRequest();
}

void DialogLayer::setDefaults(DialogLayerDefaults defaults)
{
    // An empty builder is replaced by the built-in one, so changing the timings alone keeps the
    // usual look.
    if (!defaults.toastBuilder) defaults.toastBuilder = makeDefaults().toastBuilder;
    if (!defaults.loadingBuilder) defaults.loadingBuilder = makeDefaults().loadingBuilder;
    defaultsSlot() = std::move(defaults);
}

// A reference to the shared slot: a later setDefaults shows through it, so copy a value that must
// not change.
const DialogLayerDefaults &DialogLayer::defaults()
{
    return defaultsSlot();
}

DialogLayerHost *DialogLayer::host()
{
    return DialogLayerHost::current();
}
