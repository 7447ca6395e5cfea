/*
 * Loads the user's decorations, sorts them out by type for the dialog, and puts one on or takes it
 * off through coroutine requests. load() and equip() each guard themselves with a busy flag and
 * report through changed(), which calls onChanged until close() drops it. A successful equip
 * refreshes the account, writes the local copy, fires the user event and then goes through load()
 * again. Both coroutines call shared_from_this(), so the object must already be owned by a
 * shared_ptr.
 */
#include "widget/decoration/decoration_logic.h"

#include "data/account/account.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

DecorationLogic::DecorationLogic(const QString &initialType)
    : m_selectedType(DecorationType::isKnown(initialType) ? initialType : QString::fromLatin1(DecorationType::kAvatarFrame))
{
}

void DecorationLogic::selectType(const QString &type)
{
    // m_items holds the items of every type, so a switch only redraws and sends no request.
    if (!DecorationType::isKnown(type) || type == m_selectedType) return;
    m_selectedType = type;
    changed();
}

QList<DecorationItemEntity> DecorationLogic::itemsOfSelectedType() const
{
    QList<DecorationItemEntity> out;
    for (const auto &item : m_items)
        if (item.itemType == m_selectedType) out << item;
    return out;
}

bool DecorationLogic::hasEquippedOfSelectedType() const
{
    for (const auto &item : m_items)
        if (item.itemType == m_selectedType && item.equipped) return true;
    return false;
}

bool DecorationLogic::canWear(const DecorationItemEntity &item)
{
    // A missing id counts as 0 and so fails the test, just as an id of 0 does.
    return !item.equipped && item.id.value_or(0) >= 1;
}

void DecorationLogic::close()
{
    // Requests under way run on after this. An equip still brings the cached user up to date, but
    // it no longer redraws or reloads the list.
    m_closed = true;
    onChanged = nullptr;
}

void DecorationLogic::changed()
{
    if (!m_closed && onChanged) onChanged();
}

QCoro::Task<> DecorationLogic::load()
{
    // The coroutine frame holds this reference, so the object outlives the awaits even if the
    // dialog lets go of it.
    auto self = shared_from_this();
    if (m_loading) co_return;
    m_loading = true;
    changed();
    ResponseEntity reply;
    try {
        HttpRequest request{WriterSession::capture()};
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::getMyDecorations(), std::move(request));
        reply = co_await std::move(sending);
    } catch (const std::exception &e) {
        // The account changed while the list was on its way: it belongs to no one now.
        LogUtil::w(QStringLiteral("装饰列表加载失败：%1").arg(QString::fromUtf8(e.what())));
        m_loading = false;
        co_return;
    }
    // Cleared before the closed check, so the flag is not left set when the reply is dropped.
    m_loading = false;
    if (m_closed) co_return;
    if (reply.isSuccess()) {
        // A successful reply without an itemList array leaves this empty and so clears the former
        // list; a failed reply keeps the former list.
        QList<DecorationItemEntity> items;
        const auto list = reply.data.is_object() ? reply.data.find("itemList") : reply.data.end();
        if (reply.data.is_object() && list != reply.data.end() && list->is_array()) {
            for (const auto &raw : *list) {
                if (!raw.is_object()) continue;
                DecorationItemEntity item = DecorationItemEntity::fromJson(raw);
                if (item.owned && !item.expired) items << item;
            }
        }
        m_items = items;
    } else {
        QCoro::Task<> toast = HUDUtil::showToast(reply.message);
        co_await std::move(toast);
    }
    changed();
}

QCoro::Task<> DecorationLogic::equip(qint64 itemId)
{
    auto self = shared_from_this();
    if (m_equipping) co_return;
    // A list item without a usable id would go out as 0, which takes the decoration off.
    if (itemId < 0) co_return;
    m_equipping = true;
    changed();
    // Copied because the user may select another type during the awaits; the request and the
    // cached entry must name the same one.
    const QString type = m_selectedType;
    // The account the equip belongs to: a switch while it runs must not carry it over.
    const qint64 generation = Account::instance().sessionGeneration();
    // Copied out of m_items, which a load may replace meanwhile. It stays empty for itemId 0 and
    // for an id not found under this type.
    std::optional<DecorationItemEntity> chosen;
    if (itemId >= 1)
        for (const auto &item : m_items)
            if (item.id == itemId && item.itemType == type) chosen = item;
    ResponseEntity reply;
    try {
        HttpRequest request{WriterSession::capture()};
        request.data = {{"itemType", type.toStdString()}, {"itemId", itemId}};
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::equipDecoration(), std::move(request));
        reply = co_await std::move(sending);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("佩戴装饰失败：%1").arg(QString::fromUtf8(e.what())));
        // The flag has to be cleared on the early exits too, or each later equip would return at
        // once.
        m_equipping = false;
        changed();
        co_return;
    }
    if (!reply.isSuccess()) {
        m_equipping = false;
        changed();
        QCoro::Task<> toast = HUDUtil::showToast(reply.message);
        co_await std::move(toast);
        co_return;
    }
    // The service changed the user: the cached user follows whether or not the dialog is
    // still open. A refresh or a store that fails leaves the service's state for the next
    // refresh; it never leaves the dialog busy.
    try {
        QCoro::Task<std::optional<QString>> refreshing = Account::instance().updateUserInfo();
        co_await std::move(refreshing);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("佩戴装饰后刷新用户信息失败：%1").arg(QString::fromUtf8(e.what())));
    }
    // Putting on item 7 stores its JSON with equipped set to true; taking off with 0 passes an
    // empty optional for the type. The change is made on a copy, and the list gets its own flags
    // from the reload.
    std::optional<core::Json> stored;
    if (chosen) {
        DecorationItemEntity worn = *chosen;
        worn.equipped = true;
        stored = worn.toJson();
    }
    // If the account was switched during the request or the refresh, the local write, the event,
    // the reload and the toast are all skipped.
    const bool sameAccount = Account::instance().sessionGeneration() == generation;
    if (sameAccount) {
        try {
            QCoro::Task<> saving = Account::instance().updateLocalEquippedDecoration(type, stored, generation);
            co_await std::move(saving);
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("佩戴装饰未能写入本机用户信息：%1").arg(QString::fromUtf8(e.what())));
        }
        // Fired after the catch, so views are told even when the local write failed.
        eventBus.fire(UserInfoUpdatedEvent{});
    }
    // Cleared before load(), so that the redraws it causes no longer show an equip under way.
    m_equipping = false;
    if (!sameAccount) {
        changed();
        co_return;
    }
    if (!m_closed) {
        QCoro::Task<> reloading = load();
        co_await std::move(reloading);
    }
    // Negative ids returned at the top, so below 1 means 0 here. The toast appears even if the
    // dialog has closed.
    QCoro::Task<> toast = HUDUtil::showToast(itemId < 1 ? QStringLiteral("已取消佩戴") : QStringLiteral("已佩戴"));
    co_await std::move(toast);
}
