/*
 * Measures the entries, lets PetMenuGeometry::compute pick a box, attaches a PetMenuBox to the
 * dialog layer and suspends until the layer reports it closed. A shared PetMenuState ties the two
 * coroutines together. A click on a row starts petMenuChoose, which records the entry, closes the
 * dialog and waits for `finished`. showPetContextMenu then cleans up and completes `finished`, and
 * after that the entry runs. The account generation and route revision taken at opening are
 * compared again before a click counts, before the entry runs and before focus is restored.
 */
#include "pages/pet/kit/pet_context_menu.h"

#include "core/async.h"
#include "core/router.h"
#include "data/account/account.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/floating/pet_editor_focus.h"
#include "pages/pet/floating/pet_route_observer.h"
#include "utils/state_error.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// One entry: 34 px high, the label left-aligned with 14 px either side, the hovered row
// on the page background colour.
class PetMenuRow final : public QWidget {
public:
    PetMenuRow(const QString &label, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_label(label), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("petMenuRow"));
        setFixedHeight(PetMenuGeometry::kRowHeight);
        setCursor(Qt::PointingHandCursor);
        // Without this attribute Qt sends no HoverEnter or HoverLeave events, and event() below
        // relies on them to repaint the row.
        setAttribute(Qt::WA_Hover);
        setAccessibleName(label);
    }
    const QString &label() const { return m_label; }
    void click()
    {
        if (m_onClick) m_onClick();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (underMouse()) p.fillRect(rect(), ThemeUtil::pageBgColor());
        p.setFont(PetMenuGeometry::font());
        p.setPen(ThemeUtil::titleColor());
        // The 14 px on either side are the 28 px that compute() adds to a label's width. A label
        // is elided when the window forced a narrower box.
        const QRect text = rect().adjusted(14, 0, -14, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(m_label, Qt::ElideRight, text.width()));
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release outside the row does nothing, so dragging off the row before letting go
        // cancels the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
    }

private:
    QString m_label;
    std::function<void()> m_onClick;
};

// The visible panel: a painted rounded background with the rows in a scroll area, so entries stay
// reachable when compute() cut the height to the room available. `choose` receives the row's
// index.
class PetMenuBox final : public QWidget {
public:
    PetMenuBox(const PetMenuGeometry &geometry, const QStringList &labels, std::function<void(int)> choose)
    {
        setObjectName(QStringLiteral("petContextMenu"));
        setFixedSize(geometry.width, geometry.height);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 1);
        shadow->setColor(ThemeUtil::containerShadowColor());
        setGraphicsEffect(shadow);
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        // The padding above and below must match the 2 * kPadding that compute() counts in the
        // wanted height, or a menu that fits would start to scroll.
        column->setContentsMargins(0, PetMenuGeometry::kPadding, 0, PetMenuGeometry::kPadding);
        column->setSpacing(0);
        // The index is captured by value and later looks up state->actions, so labels and actions
        // must keep the same order.
        for (int i = 0; i < labels.size(); ++i) column->addWidget(new PetMenuRow(labels[i], [choose, i] { choose(i); }, list));
        column->addStretch(1);
        scroll->setWidget(list);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::containerColor());
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
};

// Calls back when the window's size, screen or pixel ratio changes.
class PetMenuMetricsObserver final : public QObject {
public:
    PetMenuMetricsObserver(QWidget *host, std::function<void()> onChange) : m_onChange(std::move(onChange))
    {
        m_watched << host;
        // The host may itself be the window; the test keeps it from being listed twice.
        if (host->window() && host->window() != host) m_watched << host->window();
        for (const QPointer<QWidget> &w : m_watched) w->installEventFilter(this);
    }
    ~PetMenuMetricsObserver() override
    {
        // A watched widget can be destroyed before the observer; its QPointer is then null and is
        // skipped.
        for (const QPointer<QWidget> &w : m_watched)
            if (w) w->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if ((t == QEvent::Resize || t == QEvent::ScreenChangeInternal)
            && m_onChange)
            m_onChange();
        // The events are only observed: returning false lets them go on to the widget.
        return false;
    }

private:
    QList<QPointer<QWidget>> m_watched;
    std::function<void()> m_onChange;
};

// Shared by showPetContextMenu and petMenuChoose. The dialog and observer callbacks hold it
// weakly, so one that fires after both coroutines have ended does nothing.
struct PetMenuState {
    QString dialogTag;
    std::shared_ptr<PetDialogSession> session;
    PetCoordinatorApi *coordinator = nullptr;
    qint64 generation = 0;
    int routeRevision = 0;
    std::function<bool()> isCurrent;
    std::shared_ptr<PetEditorFocus> focus;
    QPointer<QWidget> context;
    QList<PetMenuAction> actions;
    bool chosen = false;
    bool dismissed = false;
    // Set when the window changes while the menu is up. It also stops an entry that was already
    // chosen but has not started yet.
    bool invalidated = false;
    std::optional<PetMenuAction> chosenAction;
    DialogHandle handle;
    core::Completer<void> finished;

    // True while the situation at opening still holds. A missing session or an empty isCurrent
    // counts as no objection.
    bool contextCurrent() const
    {
        return coordinator->ready() && Account::instance().sessionGeneration() == generation
               && petRouteObserver().revision() == routeRevision && !(session && session->isClosed())
               && !(isCurrent && !isCurrent());
    }
    bool menuCurrent() const { return !invalidated && contextCurrent(); }
};

// Takes the first valid click and runs its entry once the menu is gone. `chosen` is set before the
// first suspension, so a double click cannot run an entry twice.
QCoro::Task<> petMenuChoose(std::shared_ptr<PetMenuState> state, int index)
{
    if (state->chosen || state->dismissed || state->invalidated || !state->contextCurrent()) co_return;
    if (index < 0 || index >= state->actions.size()) co_return;
    state->chosen = true;
    state->chosenAction = state->actions[index];
    state->handle.close();
    const core::Completer<void> finished = state->finished;
    // Waits for the cleanup in showPetContextMenu. An entry that opens the same menu again would
    // otherwise find its tag still in openPetMenus() and be turned away.
    co_await finished;
    if (!state->menuCurrent()) co_return;
    // The local copy keeps the callable alive while its task is suspended: a lambda that is a
    // coroutine reads its captures from the closure object.
    const PetMenuAction action = *state->chosenAction;
    if (!action.onSelected) co_return;
    try {
        QCoro::Task<> running = action.onSelected();
        co_await std::move(running);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Looser than contextCurrent(): route changes and isCurrent are left out, so a failure is
        // still reported after the user has moved to another page.
        if (state->coordinator->ready() && Account::instance().sessionGeneration() == state->generation
            && !(state->session && state->session->isClosed())) {
            QString text = QStringLiteral("操作未完成，请重试");
            try {
                // Rethrown to sort the error by type: a StateError brings its own message,
                // anything else leaves the general text.
                std::rethrow_exception(error);
            } catch (const StateError &stateError) {
                text = stateError.message();
            } catch (...) {
            }
            core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("PetContextMenu.toast"));
        }
        // The normal restore was skipped for an entry that owns the focus. As the entry failed,
        // the focus is given back here.
        if (action.ownsFocus && state->context && state->contextCurrent()) state->focus->restore();
    }
}

} // namespace

QFont PetMenuGeometry::font()
{
    // Used both to measure the labels and to paint them, so the computed width matches the drawn
    // text at the current text scale.
    return ThemeUtil::uiFont(int(std::lround(TextScale::scaled(13))));
}

// Example: labels 80 and 130 wide, window 800 × 600, anchor at (700, 500) sized 60 × 60. Width is
// 130 + 28 = 158 and the wanted height 2 * 34 + 10 = 78. Below there are 22 px, above 482, so it
// opens above. The centre 730 is clamped to 709, which gives left 630, top 416 and a right edge 12
// px from the window's.
PetMenuGeometry PetMenuGeometry::compute(const QList<int> &labelWidths, QRect anchor, QSize screen)
{
    PetMenuGeometry g;
    int width = kMinWidth;
    for (int w : labelWidths) width = std::max(width, int(std::ceil(w + 28.0)));
    // In a window narrower than 24 px the margin shrinks to half the window, the width becomes 0
    // and opens() answers false.
    const double margin = std::min(screen.width() / 2.0, double(kEdge));
    width = std::min(width, std::max(0, int(std::floor(screen.width() - 2 * margin))));
    g.width = width;
    g.minCentre = width / 2.0 + margin;
    const int wanted = int(labelWidths.size()) * kRowHeight + 2 * kPadding;
    const int below = std::max(0, screen.height() - (anchor.y() + anchor.height()) - kGap - kEdge);
    const int above = std::max(0, anchor.y() - kGap - kEdge);
    // Below wins when the menu fits there or has at least as much room as above. With 78 wanted,
    // 60 below and 40 above, it opens below, 60 high, and scrolls.
    g.below = wanted <= below || below >= above;
    g.height = std::min(wanted, g.below ? below : above);
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp
    // requires.
    const double centre =
        std::clamp(anchor.x() + anchor.width() / 2.0, g.minCentre, std::max(g.minCentre, screen.width() - g.minCentre));
    const int left = int(std::lround(centre - width / 2.0));
    const int top = g.below ? anchor.y() + anchor.height() + kGap : anchor.y() - kGap - g.height;
    g.box = QRect(left, top, g.width, g.height);
    return g;
}

QSet<QString> &openPetMenus()
{
    static QSet<QString> tags;
    return tags;
}

QCoro::Task<> showPetContextMenu(QWidget *context, QList<PetMenuAction> actions, QString tag,
                                 std::function<bool()> isCurrent, std::shared_ptr<PetEditorFocus> focus,
                                 PetCoordinatorApi *coordinator)
{
    auto state = std::make_shared<PetMenuState>();
    state->coordinator = coordinator ? coordinator : &PetCoordinatorApi::real();
    state->session = PetDialogSession::current();
    state->context = context;
    state->isCurrent = std::move(isCurrent);
    state->actions = std::move(actions);
    state->dialogTag = state->session ? state->session->id() + QLatin1Char('.') + tag : tag;

    DialogLayerHost *host = DialogLayer::host();
    if (!context || !context->isVisible() || !host || !state->coordinator->ready()) co_return;
    if (state->session && state->session->isClosed()) co_return;
    if (state->isCurrent && !state->isCurrent()) co_return;
    // A second request for a menu that is open or still being cleaned up is dropped.
    if (openPetMenus().contains(state->dialogTag) || DialogLayer::find(state->dialogTag).isOpen()) co_return;
    // Both points are mapped to the window and subtracted, which gives the anchor in the host's
    // coordinates, matching host->size() below. `context` must therefore live in the host's
    // window.
    const QRect anchor(context->mapTo(host->window(), QPoint(0, 0)) - host->mapTo(host->window(), QPoint(0, 0)),
                       context->size());
    if (anchor.isEmpty()) co_return;

    const QFontMetrics metrics(PetMenuGeometry::font());
    QList<int> widths;
    QStringList labels;
    for (const PetMenuAction &action : state->actions) {
        widths << metrics.horizontalAdvance(action.label);
        labels << action.label;
    }
    const PetMenuGeometry geometry = PetMenuGeometry::compute(widths, anchor, host->size());
    if (!geometry.opens()) co_return;

    // The early returns all lie above this point, so none of them leaves a tag in the set or the
    // focus released.
    if (state->session) state->session->own(tag, PetDialogSession::EntryKind::popup);
    openPetMenus().insert(state->dialogTag);
    state->generation = Account::instance().sessionGeneration();
    state->routeRevision = petRouteObserver().revision();
    state->focus = focus ? std::move(focus) : std::make_shared<PetEditorFocus>();
    state->focus->release();
    const std::weak_ptr<PetMenuState> weak = state;
    auto observer = std::make_unique<PetMenuMetricsObserver>(host, [weak] {
        const auto s = weak.lock();
        // A resize can deliver many events; only the first one closes the menu.
        if (!s || s->invalidated || s->dismissed) return;
        s->invalidated = true;
        s->handle.close();
    });

    DialogOptions options;
    options.tag = state->dialogTag;
    options.clickMaskDismiss = true;
    options.backDismiss = true;
    options.builder = [geometry, labels, weak](const DialogHandle &) -> QWidget * {
        return new PetMenuBox(geometry, labels, [weak](int index) {
            if (const auto s = weak.lock()) core::spawnDetached(petMenuChoose(s, index), QStringLiteral("PetContextMenu"));
        });
    };
    options.onDismiss = [weak] {
        if (const auto s = weak.lock()) s->dismissed = true;
    };
    // The layer hangs the panel centred on (target x + width / 2) below (target y +
    // height): aim it so that the box lands where the geometry put it.
    options.targetAdjust = [geometry](QPoint, QSize size) {
        // With the box at left 630, top 416, width 158 and a 60 × 60 target this returns (679,
        // 356). The layer then centres on 679 + 30 = 709 and hangs the panel at 356 + 60 = 416.
        return QPoint(geometry.box.left() + geometry.width / 2 - size.width() / 2, geometry.box.top() - size.height());
    };
    std::exception_ptr error;
    try {
        state->handle = DialogLayer::attach(context, std::move(options));
        const DialogHandle handle = state->handle;
        QCoro::Task<> closing = handle.closed();
        co_await std::move(closing);
    } catch (...) {
        // The error is kept so that the cleanup below also runs after a failure; it is rethrown at
        // the end.
        error = std::current_exception();
    }
    state->dismissed = true;
    observer.reset();
    openPetMenus().remove(state->dialogTag);
    const bool keepFocus = state->chosenAction && state->chosenAction->ownsFocus && !state->invalidated;
    // Focus goes back only while the context is alive and the situation holds, so it is not pulled
    // into a page the user has left. A resize alone does not prevent it.
    if (state->context && state->contextCurrent() && !keepFocus) state->focus->restore();
    // Completed after the tag and focus are settled, because the chosen entry starts from here,
    // and before the rethrow, so that petMenuChoose is not left waiting.
    state->finished.complete();
    if (error) std::rethrow_exception(error);
}
