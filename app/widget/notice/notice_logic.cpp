/*
 * Fetches the activity notices and the help centre's questions, and handles a click on a notice.
 * Both loads follow one path: set the loading state and report it through changed(), send the
 * request through noticePost, turn the page into entities with noticePageEntries, then store the
 * result or a failure text and report again. Requests that throw, replies that report failure and
 * pages that cannot be read all end in the same failure branch. The FAQ load also numbers its
 * requests, because the tab can change while a reply is on its way.
 */
#include "widget/notice/notice_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "entity/http/page_entity.h"
#include "utils/date_time_text.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "widget/app_jump_util.h"
#include "widget/hud_util.h"

#include <QUrl>

namespace {

// The page's entries read with `read`; none when the page is malformed.
template<typename R>
std::optional<QList<R>> noticePageEntries(const ResponseEntity &reply)
{
    // One entry that makes fromJson throw discards the whole page, so callers see either the
    // complete list or nullopt, never a part of it.
    try {
        const PageEntity page = PageEntity::fromJson(reply.data);
        QList<R> out;
        // A list that is not an array gives an empty result, which callers treat as a successful
        // load with no entries; only an exception gives nullopt.
        if (page.list.is_array())
            for (const auto &raw : page.list) out << R::fromJson(raw);
        return out;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("列表数据格式错误：%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

QCoro::Task<ResponseEntity> noticePost(API api, nlohmann::ordered_json body)
{
    // The session is captured for each request as it is built, so two loads do not share one.
    HttpRequest request{WriterSession::capture()};
    request.data = std::move(body);
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    co_return co_await std::move(sending);
}

// What a failed list reply says: the service's message, or the format error.
QString noticeFailureText(const ResponseEntity &reply)
{
    // Callers come here only without entries, so a successful reply at this point means that its
    // page could not be read.
    if (reply.isSuccess()) return QStringLiteral("数据格式错误");
    return reply.message.trimmed().isEmpty() ? QStringLiteral("加载失败，请稍后重试") : reply.message;
}

} // namespace

QCoro::Task<> NoticeListLogic::load()
{
    // Holds a reference across the co_await, so the members written after it still exist if the
    // dialog drops its own pointer meanwhile.
    auto self = shared_from_this();
    m_loading = true;
    m_loadError.reset();
    changed();
    ResponseEntity reply;
    std::optional<QString> failure;
    try {
        QCoro::Task<ResponseEntity> sending =
            noticePost(API::getNoticeList(), {{"page", 1}, {"pageSize", 100}, {"order", "DESC"}});
        // reply is declared outside the try block because the code after the catch reads it; after
        // an exception it stays default-built and failure is set instead.
        reply = co_await std::move(sending);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("活动通知加载失败：%1").arg(QString::fromUtf8(e.what())));
        failure = QStringLiteral("活动通知加载失败");
    }
    std::optional<QList<NoticeEntity>> notices;
    if (!failure && reply.isSuccess()) notices = noticePageEntries<NoticeEntity>(reply);
    m_loading = false;
    if (!notices) {
        // A malformed page is a failure like any other: the list and the stored ids stay.
        if (!failure) failure = noticeFailureText(reply);
        // With notices already on screen only the toast tells of the failure, since the old list
        // remains usable.
        if (m_notices.isEmpty()) m_loadError = failure;
        changed();
        QCoro::Task<> toast = HUDUtil::showToast(*failure);
        co_await std::move(toast);
        co_return;
    }
    m_notices = *notices;
    // Detached, so the new list is reported without waiting for the ids to be stored.
    core::spawnDetached(HiveUtil().setString(QString::fromLatin1(NoticeEntity::kNoticeIdsKey), NoticeEntity::joinIds(m_notices)),
                        QStringLiteral("NoticeListLogic.storeIds"));
    changed();
}

QCoro::Task<> NoticeListLogic::open(NoticeEntity notice)
{
    const QString endAt = notice.endAt.value_or(QString());
    if (!endAt.isEmpty()) {
        // An end time that cannot be read does not end the activity.
        const auto end = DateTimeText::parse(endAt);
        // Only an end strictly before now counts as ended; one that equals the current millisecond
        // still opens the page.
        if (end && end->toMSecsSinceEpoch() < core::Clock::instance().nowMs()) {
            QCoro::Task<> toast = HUDUtil::showToast(QStringLiteral("活动已结束"));
            co_await std::move(toast);
            co_return;
        }
    }
    const QString address = notice.url.value_or(QString()).trimmed();
    // A notice without an address, or with only blanks, is not clickable in effect: nothing opens
    // and no toast appears.
    if (address.isEmpty()) co_return;
    if (!AppJumpUtil::openWebAddress(QUrl(address, QUrl::StrictMode))) {
        QCoro::Task<> toast = HUDUtil::showToast(QStringLiteral("无法打开浏览器"));
        co_await std::move(toast);
    }
}

QString NoticeListLogic::createdAtText(const NoticeEntity &notice)
{
    const QString text = notice.createdAt.value_or(QString());
    const auto when = DateTimeText::parse(text);
    if (!when) return text.trimmed();
    return when->toLocalTime().toString(QStringLiteral("yyyy年MM月dd日 HH:mm"));
}

const QList<FaqListLogic::Category> &FaqListLogic::categories()
{
    static const QList<Category> list = {
        {QStringLiteral("基础说明"), 1},
        {QStringLiteral("码字功能"), 2},
        {QStringLiteral("数据备份"), 3},
        {QStringLiteral("拼字房间"), 4},
    };
    return list;
}

QCoro::Task<> FaqListLogic::selectTab(int tab)
{
    auto self = shared_from_this();
    // Checked before any state changes, so an index out of range leaves the tab, the serial and a
    // running load as they were.
    if (tab < 0 || tab >= categories().size()) co_return;
    m_selectedTab = tab;
    // Example: tab 1 is chosen with serial 1, then tab 2 with serial 2. The late reply for tab 1
    // finds 1 != 2 and returns without touching m_loading, which by then belongs to the load of
    // tab 2. Choosing the same tab twice also drops the earlier reply.
    const quint64 serial = ++m_serial;
    m_loading = true;
    m_loadError.reset();
    changed();
    ResponseEntity reply;
    std::optional<QString> failure;
    try {
        QCoro::Task<ResponseEntity> sending =
            noticePost(API::getFaqList(), {{"page", 1}, {"pageSize", 100}, {"order", "ASC"}, {"orderByField", "sort"},
                                           {"faqType", categories()[tab].faqType}});
        reply = co_await std::move(sending);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("帮助中心加载失败：%1").arg(QString::fromUtf8(e.what())));
        failure = QStringLiteral("帮助中心加载失败");
    }
    // A reply for a tab the user has left would show one category's questions under
    // another's chip.
    if (m_closed || serial != m_serial) co_return;
    m_loading = false;
    std::optional<QList<FaqEntity>> questions;
    if (!failure && reply.isSuccess()) questions = noticePageEntries<FaqEntity>(reply);
    if (!questions) {
        if (!failure) failure = noticeFailureText(reply);
        // The tab's own questions stay; another tab's are not this one's answer.
        if (m_questionsTab != tab || m_questions.isEmpty()) {
            // Clearing the list and setting the tab to -1 go together, so m_questionsTab never
            // names a tab whose questions are gone.
            m_questions.clear();
            m_questionsTab = -1;
            m_loadError = failure;
        }
        changed();
        QCoro::Task<> toast = HUDUtil::showToast(*failure);
        co_await std::move(toast);
        co_return;
    }
    m_questions = *questions;
    m_questionsTab = tab;
    changed();
}
