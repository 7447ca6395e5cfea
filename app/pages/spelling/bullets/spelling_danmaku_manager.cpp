/*
 * Decides which chat lines and entry notices may slide over the window, and runs them on one
 * shared canvas and one frame ticker. Chat goes from handleMessage to showChatLine, notices go
 * from handleEntryNotice through m_entryQueue to showNextEntry, and both end in showItem, which
 * puts the item into m_items. tick asks for repaints and ends finished items through dismissItem,
 * which closes the canvas after the last one. Any number of chat lines may be visible, but one
 * entry notice at a time. Until start() has run, notices are ignored and no room messages are
 * listened for.
 */
#include "pages/spelling/bullets/spelling_danmaku_manager.h"

#include "core/locator.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "entity/room/room_message_entity.h"
#include "event/app_events.h"
#include "pages/spelling/bullets/spelling_danmaku_canvas.h"
#include "pages/spelling/kit/room_dialog_options.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/bullets/spelling_danmaku_motion.h"
#include "pages/spelling/bullets/spelling_danmaku_style.h"
#include "pages/spelling/bullets/spelling_display_setting_util.h"
#include "pages/spelling/bullets/spelling_danmaku_item.h"
#include "platform/window_state_source.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace {

const bool kDanmakuManagerReset = core::registerSingletonReset([] { SpellingDanmakuManager::instance().resetForTesting(); });

std::shared_ptr<SpellingLogic> danmakuController()
{
    // Null while no SpellingLogic is registered; each caller tests for it and then shows nothing
    // new.
    return Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr;
}

bool isEnteredMemberStatus(const std::optional<QString> &status)
{
    // An empty optional equals none of these, so a member without a status does not count as
    // present.
    return status == QLatin1String("1") || status == QLatin1String("2") || status == QLatin1String("3")
        || status == QLatin1String("4");
}

qint64 monotonicNow()
{
    // Slides are timed on the same clock that the canvas passes to paintItems. The entry queue is
    // given nowMs() instead, and the two must not be mixed.
    return core::Clock::instance().monotonicMs();
}

// The painted part of a bubble, a pixel wider on each side for the antialiased edge.
QRect paintedRect(const QRectF &rect)
{
    return rect.toAlignedRect().adjusted(-1, -1, 1, 1);
}

} // namespace

SpellingDanmakuManager &SpellingDanmakuManager::instance()
{
    // Created on first use and never deleted, so the destructor does not run at program exit.
    static SpellingDanmakuManager *manager = new SpellingDanmakuManager;
    return *manager;
}

SpellingDanmakuManager::SpellingDanmakuManager() = default;
SpellingDanmakuManager::~SpellingDanmakuManager() = default;

void SpellingDanmakuManager::resetForTesting()
{
    // Counted up rather than set back, so that a next-entry call posted before the reset finds
    // another epoch and does nothing.
    ++m_epoch;
    m_ticker.cancel();
    // Cleared directly instead of through dismissItem, so no next notice is scheduled.
    m_items.clear();
    m_visibleChatTags.clear();
    m_visibleEntryTag.reset();
    m_entryQueue = RoomEntryNoticeQueue();
    if (m_settings) m_settings->dispose();
    m_settings.reset();
    m_context.reset();
    m_messages = EventSubscription();
    m_started = false;
    m_appActive = false;
    m_windowFocused = true;
    m_minimized = false;
    m_tagCounter = 0;
    m_laneCounter = 0;
    m_entryScheduled = false;
    // Makes a later dismiss callback of the old canvas stale before its handle is dropped.
    ++m_canvasGeneration;
    m_canvas = {};
    m_lastRegion = QRegion();
}

void SpellingDanmakuManager::start()
{
    if (m_started) return;
    m_started = true;
    // Serves as the receiver of the connection below; destroying it in the reset disconnects the
    // lambda.
    m_context = std::make_unique<QObject>();
    // The first reading only records the state, as there is nothing to clear yet.
    readWindowState(true);
    QObject::connect(&WindowStateSource::app(), &WindowStateSource::changed, m_context.get(),
                     [this] { readWindowState(false); });
    m_messages = eventBus.on<RoomMessageReceivedEvent>([this](const RoomMessageReceivedEvent &event) {
        if (event.message) handleMessage(*event.message);
    });
    // Every account event, every change of the setting and every return to the front.
    m_settings = std::make_unique<SpellingDisplaySettingLogic>();
    m_settings->addListener([this] { syncRoomState(); });
}

// ---- the window --------------------------------------------------------------------------

void SpellingDanmakuManager::readWindowState(bool initial)
{
    WindowState state;
    bool read = true;
    try {
        state = WindowStateSource::app().read();
    } catch (...) {
        // Unknown counts as not in front.
        read = false;
    }
    // A hidden window counts as minimised. After a failed read both this and focused are false, so
    // the change is handled as a loss of focus.
    const bool minimized = read && (state.minimized || !state.visible);
    const bool focused = read && state.windowActive && !minimized;
    if (initial) {
        m_appActive = read && state.appActive;
        m_windowFocused = focused;
        m_minimized = minimized;
        return;
    }
    if ((read && state.appActive) != m_appActive) didChangeAppLifecycleState(read && state.appActive);
    // Minimising is tested first because a minimised window is never focused and would otherwise
    // be taken for a blur. The handlers set m_windowFocused themselves; only m_minimized is stored
    // here.
    if (minimized && !m_minimized) onWindowMinimize();
    else if (!focused && m_windowFocused) onWindowBlur();
    else if (focused && !m_windowFocused) onWindowFocus();
    m_minimized = minimized;
}

void SpellingDanmakuManager::onWindowBlur()
{
    m_windowFocused = false;
    clear();
}

void SpellingDanmakuManager::onWindowMinimize()
{
    m_windowFocused = false;
    clear();
}

void SpellingDanmakuManager::onWindowFocus()
{
    // Nothing missed meanwhile comes back.
    m_windowFocused = true;
}

void SpellingDanmakuManager::didChangeAppLifecycleState(bool resumed)
{
    m_appActive = resumed;
    // Going inactive removes everything at once; becoming active again brings nothing back and
    // only allows new items.
    if (!m_appActive || !m_windowFocused) clear();
}

// ---- what may show -----------------------------------------------------------------------

bool SpellingDanmakuManager::canDisplayEntry() const
{
    if (!m_appActive || !m_windowFocused) return false;
    const Account &account = Account::instance();
    if (!account.isLogin() || !account.sessionReady()) return false;
    const auto logic = danmakuController();
    if (!logic || !logic->isJoinedCurrentDeviceActiveRoom() || logic->isJoining()) return false;
    return SpellingDisplaySettingUtil::danmakuEnabled();
}

bool SpellingDanmakuManager::chatMayStay() const
{
    const auto logic = danmakuController();
    if (!logic) return false;
    const Account &account = Account::instance();
    // Unlike canDisplayEntry, this also requires that no room dialog is open, so opening one
    // removes the chat lines but leaves an entry notice sliding.
    const bool roomShown = account.isLogin() && account.sessionReady() && logic->isJoinedCurrentDeviceActiveRoom();
    return roomShown && !logic->isRoomDialogOpen() && !logic->isJoining() && SpellingDisplaySettingUtil::danmakuEnabled()
        && m_appActive && m_windowFocused;
}

void SpellingDanmakuManager::syncRoomState()
{
    if (!m_started) return;
    const auto logic = danmakuController();
    if (!logic) return;
    const Account &account = Account::instance();
    const bool roomShown = account.isLogin() && account.sessionReady() && logic->isJoinedCurrentDeviceActiveRoom();
    const std::optional<qint64> roomId = roomShown && logic->roomInfo() ? logic->roomInfo()->id : std::nullopt;
    const std::optional<qint64> userId = account.user() ? account.user()->userId : std::nullopt;
    // Runs before the test below so that the queue learns the current room and user in every case.
    // A change of either drops the visible notice and the waiting ones, even if notices are still
    // allowed.
    const bool changed = m_entryQueue.updateContext(roomId, userId);
    if (changed || !canDisplayEntry()) clearEntrySide();
    if (!chatMayStay()) clearChatSide();
}

void SpellingDanmakuManager::clear()
{
    clearChatSide();
    clearEntrySide();
}

void SpellingDanmakuManager::clearChatSide()
{
    // Works on a copy, because dismissItem leads to onItemDismissed, which removes tags from
    // m_visibleChatTags.
    const QStringList tags = m_visibleChatTags;
    m_visibleChatTags.clear();
    for (const QString &tag : tags) dismissItem(tag);
}

void SpellingDanmakuManager::clearEntrySide()
{
    m_entryQueue.clearPending();
    if (!m_visibleEntryTag) return;
    // Unset first, so that its dismissal does not start the next notice.
    const QString tag = *m_visibleEntryTag;
    m_visibleEntryTag.reset();
    dismissItem(tag);
}

// ---- chat and entries --------------------------------------------------------------------

void SpellingDanmakuManager::handleMessage(const RoomMessageEntity &message)
{
    const auto logic = danmakuController();
    // A message that fails one of these tests is dropped, not kept for later.
    if (!logic || !logic->roomInfo() || !SpellingLogic::isCurrentDeviceRoom(logic->roomInfo())) return;
    if (logic->isRoomDialogOpen() || !SpellingDisplaySettingUtil::danmakuEnabled()) return;
    if (!m_appActive || !m_windowFocused) return;
    if (message.type != QLatin1String(RoomMessageEntity::kTypeChat)) return;
    if (message.content.value_or(QString()).isEmpty()) return;
    showChatLine(message);
}

void SpellingDanmakuManager::showChatLine(const RoomMessageEntity &message)
{
    const QString content = message.content.value_or(QString());
    // Chat lines and notices share the counter, so a number is not used twice between resets, and
    // the prefix tells the kinds apart.
    const QString tag = QString::fromLatin1(kChatPrefix) + QString::number(m_tagCounter++);
    auto item = std::make_unique<SpellingDanmakuItem>();
    item->laneNumber = m_laneCounter++;
    item->sender = message.fromUser;
    item->text = content;
    item->isEntry = false;
    // Recorded before showItem, whose first tick may already dismiss an item without a duration;
    // the tag must be in the list by then to be removed again.
    m_visibleChatTags.append(tag);
    showItem(tag, std::move(item));
}

void SpellingDanmakuManager::handleEntryNotice(const RoomEntryNoticeEntity &notice)
{
    if (!m_started) return;
    // Brings the queue's room and user up to date before the notice is added, so that it is not
    // cleared by a change noticed only afterwards.
    syncRoomState();
    if (m_entryQueue.add(notice, canDisplayEntry(), core::Clock::instance().nowMs())) showNextEntry();
}

void SpellingDanmakuManager::showNextEntry()
{
    // A visible notice blocks the next one; its dismissal calls here again through
    // scheduleNextEntry.
    if (!m_started || m_visibleEntryTag) return;
    syncRoomState();
    if (!canDisplayEntry()) return;
    const auto logic = danmakuController();
    if (!logic || !logic->roomInfo()) return;
    // Goes on until one notice can be shown or the queue yields no more. Notices whose sender is
    // no longer in the room are skipped for good.
    while (const auto notice = m_entryQueue.takeNext(core::Clock::instance().nowMs())) {
        const std::optional<qint64> senderId = notice->fromUser ? notice->fromUser->userId : std::nullopt;
        const QList<RoomUserEntity> &members = logic->roomInfo()->roomUserList;
        const auto member = std::find_if(members.begin(), members.end(),
                                         [&](const RoomUserEntity &m) { return senderId && m.userId == senderId; });
        // Only someone who is still in the room.
        if (member == members.end() || !isEnteredMemberStatus(member->status)) continue;

        const QString tag = QString::fromLatin1(kEntryPrefix) + QString::number(m_tagCounter++);
        // Set before showItem for the same reason as the chat tag: a dismissal in the first tick
        // has to find it to start the next notice.
        m_visibleEntryTag = tag;
        auto item = std::make_unique<SpellingDanmakuItem>();
        item->laneNumber = 0;
        item->sender = notice->fromUser;
        item->text = notice->content();
        item->isEntry = true;
        showItem(tag, std::move(item));
        return;
    }
}

void SpellingDanmakuManager::scheduleNextEntry()
{
    // One posted call is enough, however many dismissals ask for it.
    if (m_entryScheduled) return;
    m_entryScheduled = true;
    const quint64 epoch = m_epoch;
    // Posted instead of called directly because dismissItem is still at work and may close the
    // canvas after this returns. A call from an older epoch leaves m_entryScheduled alone, since
    // the flag then belongs to the new one.
    core::Scheduler::instance().post([this, epoch] {
        if (epoch != m_epoch) return;
        m_entryScheduled = false;
        showNextEntry();
    });
}

// ---- the canvas --------------------------------------------------------------------------

const SpellingDanmakuItem *SpellingDanmakuManager::item(const QString &tag) const
{
    // The pointer is valid only until the item is dismissed.
    const auto it = m_items.find(tag);
    return it == m_items.end() ? nullptr : it->second.get();
}

QStringList SpellingDanmakuManager::itemTags() const
{
    QStringList tags;
    for (const auto &[tag, item] : m_items) tags << tag;
    return tags;
}

SpellingDanmakuCanvas *SpellingDanmakuManager::canvas() const
{
    return m_canvas.isOpen() ? dynamic_cast<SpellingDanmakuCanvas *>(m_canvas.content()) : nullptr;
}

QSizeF SpellingDanmakuManager::area() const
{
    // A new canvas may not have a size yet, and then the host's size stands in. Without either,
    // the invalid size returned below leads to a bubble width limit of 0.
    if (const SpellingDanmakuCanvas *c = canvas(); c && !c->size().isEmpty()) return QSizeF(c->size());
    if (const DialogLayerHost *host = DialogLayer::host()) return QSizeF(host->size());
    return {};
}

void SpellingDanmakuManager::showItem(const QString &tag, std::unique_ptr<SpellingDanmakuItem> item)
{
    // Comes first so that area() can already measure the canvas. Without a layer host none is
    // opened, but the item is still kept and timed out by tick.
    ensureCanvas();
    item->style = SpellingDanmakuStyleRegistry::getSenderStyle(item->sender);
    item->startedAtMs = monotonicNow();
    item->durationMs = spelling_danmaku_motion::durationMs(item->isEntry, item->style.speed);
    // Holds its own copy of the tag, since the caller's string may be gone when the slide ends.
    item->onFinished = [this, tag] { dismissItem(tag); };
    item->bubble = std::make_unique<SpellingDanmakuBubble>(item->sender, item->text, item->isEntry, item->style,
                                                           area().width());
    // The picture shows from the next frame after it arrives.
    item->bubble->loadPicture([] {});
    m_items[tag] = std::move(item);
    // All items share one ticker. The direct tick below asks for the first repaint without waiting
    // a frame.
    if (!m_ticker.isActive()) m_ticker = core::Scheduler::instance().every(kFrameMs, [this] { tick(); });
    tick();
}

bool SpellingDanmakuManager::dismissItem(const QString &tag)
{
    const auto it = m_items.find(tag);
    // An unknown or already dismissed tag is harmless, so callers may work through lists that are
    // partly out of date.
    if (it == m_items.end()) return false;
    m_items.erase(it);
    onItemDismissed(tag);
    if (SpellingDanmakuCanvas *c = canvas()) {
        // Repaints what the last tick covered, which includes the place of the item that has just
        // gone.
        c->update(m_lastRegion);
    }
    closeCanvasIfIdle();
    return true;
}

void SpellingDanmakuManager::onItemDismissed(const QString &tag)
{
    m_visibleChatTags.removeAll(tag);
    if (m_visibleEntryTag == tag) {
        m_visibleEntryTag.reset();
        scheduleNextEntry();
    }
}

void SpellingDanmakuManager::ensureCanvas()
{
    if (m_canvas.isOpen() || !DialogLayer::host()) return;
    // Ties the dismiss callback to this canvas. If it opens as generation 5, closeCanvasIfIdle
    // moves the counter to 6 before closing and the callback with 5 is ignored; if something else
    // closes it, 5 still matches and onCanvasClosed cleans up.
    const quint64 generation = ++m_canvasGeneration;
    DialogOptions options = roomOverlayOptions(kCanvasTag);
    options.bindPage = false;
    options.animation = DialogAnimation::None;
    options.onDismiss = [generation] { instance().onCanvasClosed(generation); };
    options.builder = [](const DialogHandle &) -> QWidget * {
        return new SpellingDanmakuCanvas(
            [](QPainter &painter, QSizeF area, qint64 nowMs) { instance().paintItems(painter, area, nowMs); });
    };
    m_canvas = DialogLayer::show(std::move(options));
}

void SpellingDanmakuManager::closeCanvasIfIdle()
{
    if (!m_items.empty()) return;
    m_ticker.cancel();
    m_lastRegion = QRegion();
    if (!m_canvas.isOpen()) return;
    ++m_canvasGeneration;
    // The handle is copied and the member emptied before close(), so code that runs during the
    // closing no longer finds this canvas.
    const DialogHandle canvas = m_canvas;
    m_canvas = {};
    canvas.close();
}

void SpellingDanmakuManager::onCanvasClosed(quint64 generation)
{
    if (generation != m_canvasGeneration) return;
    // Closed from outside (the window went): nothing it painted is on screen any more.
    m_canvas = {};
    ++m_canvasGeneration;
    clear();
    // Takes whatever clear() did not know by its tags; the list is a copy because each dismissal
    // erases from m_items.
    const QStringList rest = itemTags();
    for (const QString &tag : rest) dismissItem(tag);
}

void SpellingDanmakuManager::tick()
{
    const qint64 now = monotonicNow();
    // Finished tags are collected first, since erasing from m_items inside the loop would
    // invalidate its iterator.
    QStringList finished;
    for (const auto &[tag, item] : m_items)
        if (item->progress(now) >= 1.0) finished << tag;
    for (const QString &tag : finished) {
        const auto it = m_items.find(tag);
        if (it == m_items.end()) continue;
        // Copied because the call dismisses the item, which destroys the stored function while it
        // would still be running.
        const std::function<void()> done = it->second->onFinished;
        if (done) done();
        else dismissItem(tag);
    }
    SpellingDanmakuCanvas *c = canvas();
    // Dismissing the last item above closes the canvas, and then there is nothing left to repaint.
    if (!c) return;
    const QSizeF size = area();
    QRegion region;
    for (const auto &[tag, item] : m_items) region += paintedRect(item->rect(size, now));
    // Where they were and where they are now.
    c->update(region + m_lastRegion);
    m_lastRegion = region;
}

void SpellingDanmakuManager::paintItems(QPainter &painter, QSizeF area, qint64 nowMs)
{
    // The ratio comes from the device painted on, so on a screen with another scale each bubble is
    // drawn afresh once and then reused.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const auto &[tag, item] : m_items) {
        if (!item->bubble) continue;
        const QPointF at = item->position(area, nowMs);
        double opacity = 1.0;
        // Only chat lines fade in: halfway through kFadeInMs the opacity is 0.5. It is applied to
        // the finished pixmap, so fading does not redraw the bubble.
        if (!item->isEntry && kFadeInMs > 0) opacity = std::clamp(double(nowMs - item->startedAtMs) / kFadeInMs, 0.0, 1.0);
        painter.setOpacity(opacity);
        painter.drawPixmap(at, item->bubble->pixmap(dpr));
    }
    painter.setOpacity(1.0);
}
