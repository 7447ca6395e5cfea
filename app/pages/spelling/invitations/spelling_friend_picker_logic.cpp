/*
 * Fetches friends page by page and folds each reply into the rows, the page counters and the
 * selection, then calls onChanged. Typing goes through a debounce timer and scrolling through
 * loadMoreIfNeeded(); both end in load(), which numbers its request and hands it to the detached
 * coroutine pickerLoad(). A reply reaches _applyReply() only while its number is the newest and
 * close() has not run. The object must be held by a shared_ptr: otherwise weak_from_this() gives
 * an empty pointer and no reply is applied.
 */
#include "pages/spelling/invitations/spelling_friend_picker_logic.h"

#include "core/async.h"
#include "data/http/account_request.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "entity/http/page_entity.h"
#include "pages/spelling/spelling_logic.h"

#include <algorithm>

namespace {

// Parameters are taken by value because the coroutine outlives the call that started it; the weak
// pointer lets the logic go while a request is pending.
QCoro::Task<> pickerLoad(std::weak_ptr<SpellingFriendPickerLogic> weak, quint64 number, int page, QString keyword,
                         std::function<void(quint64, const ResponseEntity &)> done)
{
    ResponseEntity reply;
    try {
        core::Json query{{"page", page}, {"pageSize", SpellingFriendPickerLogic::kPageSize}, {"keyword", keyword.toStdString()}};
        QCoro::Task<ResponseEntity> sending = accountRequest(API::getRoomInvitationFriends(), {.query = std::move(query)});
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    }
    if (weak.expired()) co_return;
    done(number, reply);
}

} // namespace

bool SpellingFriendPickerLogic::Row::selectable() const
{
    return availability == QLatin1String(RoomInvitationFriendEntity::kAvailable) && user.id.has_value();
}

QString SpellingFriendPickerLogic::Row::availabilityText() const
{
    if (availability == QLatin1String(RoomInvitationFriendEntity::kInRoom)) return QStringLiteral("正在其他拼字房间");
    if (availability == QLatin1String(RoomInvitationFriendEntity::kOffline)) return QStringLiteral("当前不在线");
    return QStringLiteral("在线，可邀请");
}

SpellingFriendPickerLogic::SpellingFriendPickerLogic(QList<CircleAuthorEntity> selected, int limit) : m_limit(limit)
{
    for (const CircleAuthorEntity &user : selected)
        if (user.id && !isSelected(user)) m_selection << user;
}

SpellingFriendPickerLogic::~SpellingFriendPickerLogic() = default;

bool SpellingFriendPickerLogic::isSelected(const CircleAuthorEntity &user) const
{
    return user.id && std::any_of(m_selection.begin(), m_selection.end(),
                                  [&](const CircleAuthorEntity &chosen) { return chosen.id == user.id; });
}

QString SpellingFriendPickerLogic::footerText() const
{
    return QStringLiteral("已选 %1/%2").arg(m_selection.size()).arg(m_limit);
}

QString SpellingFriendPickerLogic::emptyText() const
{
    return m_search.trimmed().isEmpty() ? QStringLiteral("暂无可邀请的互关好友") : QStringLiteral("没有找到相关好友");
}

void SpellingFriendPickerLogic::changed() const
{
    if (onChanged) onChanged();
}

void SpellingFriendPickerLogic::load(bool reset)
{
    if (m_closed) return;
    if (m_loading && !reset) return;
    // A reset may overtake a running request: with request 4 pending it becomes 5, and the reply
    // numbered 4 is then dropped in done.
    const quint64 number = ++m_requestNumber;
    const int page = reset ? 1 : m_currentPage + 1;
    m_loading = true;
    changed();
    std::weak_ptr<SpellingFriendPickerLogic> weak = weak_from_this();
    auto done = [weak, reset](quint64 replyNumber, const ResponseEntity &reply) {
        const auto self = weak.lock();
        if (!self || self->m_closed || replyNumber != self->m_requestNumber) return;
        self->_applyReply(reply, reset);
    };
    core::spawnDetached(pickerLoad(weak, number, page, m_search.trimmed(), done), QStringLiteral("SpellingFriendPicker.load"));
}

void SpellingFriendPickerLogic::_applyReply(const ResponseEntity &reply, bool reset)
{
    // Cleared ahead of the failure branches, so a failed page does not block the next load. The
    // counters stay as they were: after page 2, a failed page 3 is asked for again.
    m_loading = false;
    if (reply.status != 200) {
        SpellingLogic::toast(reply.message);
        changed();
        return;
    }
    PageEntity pageEntity;
    try {
        pageEntity = PageEntity::fromJson(reply.data);
    } catch (const PageEntityTypeError &) {
        SpellingLogic::toast(QStringLiteral("好友列表数据异常，请稍后重试"));
        changed();
        return;
    }
    QList<Row> rows;
    for (const auto &item : pageEntity.list) {
        const RoomInvitationFriendEntity entry = RoomInvitationFriendEntity::fromJson(item);
        Row row;
        if (entry.user) row.user = *entry.user;
        // A missing availability becomes an empty string, which is not kAvailable: the row cannot
        // be chosen and its friend leaves the selection.
        row.availability = entry.availability.value_or(QString());
        // A listed friend who cannot be invited now is not chosen, even if given.
        if (row.availability != QLatin1String(RoomInvitationFriendEntity::kAvailable) && row.user.id)
            m_selection.removeIf([&](const CircleAuthorEntity &u) { return u.id == row.user.id; });
        rows << row;
    }
    // The old rows stay until the reset's reply is here. The new generation marks them as replaced
    // even when the count is the same, say 20 before and 20 after.
    if (reset) {
        m_rows.clear();
        ++m_rowsGeneration;
    }
    m_rows << rows;
    m_currentPage = pageEntity.currentPage;
    m_totalPages = pageEntity.totalPage;
    changed();
}

void SpellingFriendPickerLogic::loadMoreIfNeeded(int remainingPixels)
{
    // The starting counters 0 and 1 let this ask for page 1; at page 3 of 3 it stops.
    if (remainingPixels < 120 && !m_loading && m_currentPage < m_totalPages) load(false);
}

void SpellingFriendPickerLogic::setSearchText(const QString &text)
{
    if (m_closed) return;
    m_search = text;
    std::weak_ptr<SpellingFriendPickerLogic> weak = weak_from_this();
    m_debounce = core::Scheduler::instance().after(kDebounceMs, [weak] {
        if (const auto self = weak.lock()) self->load(true);
    });
}

void SpellingFriendPickerLogic::submitSearch()
{
    // Without the cancel, a pending timer would load the same text a second time.
    m_debounce.cancel();
    load(true);
}

void SpellingFriendPickerLogic::toggle(const CircleAuthorEntity &user)
{
    if (!user.id) return;
    if (isSelected(user)) {
        m_selection.removeIf([&](const CircleAuthorEntity &u) { return u.id == user.id; });
        changed();
        return;
    }
    // Removal is handled above, so with 3 of 3 chosen a chosen friend can still be dropped; only a
    // fourth is refused.
    if (m_selection.size() >= m_limit) {
        SpellingLogic::toast(QStringLiteral("最多可邀请%1位好友").arg(m_limit));
        return;
    }
    m_selection << user;
    changed();
}

void SpellingFriendPickerLogic::close()
{
    // The flag stops load(), setSearchText() and late replies even while someone still holds the
    // logic.
    m_closed = true;
    m_debounce.cancel();
    onChanged = nullptr;
}
