/*
 * Holds the chosen period and province and fetches the ranking that fits them. Picking a tab or
 * province stores the choice, notifies the view and starts a request; an accepted answer replaces
 * the list, finds my place in it and notifies again. Closing is final and silences whatever is
 * still running. The object must be owned by a shared_ptr, because request() calls
 * shared_from_this().
 */
#include "pages/statistic/rank/code_word_rank_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

namespace {

// Takes the strings by value, so they live in the coroutine's frame while the request is
// suspended.
QCoro::Task<ResponseEntity> sendOverHttp(qint64 type, QString province, QString city)
{
    HttpRequest request{WriterSession::capture()};
    request.queryParameters = core::Json::object();
    request.queryParameters["type"] = type;
    request.queryParameters["province"] = province.toStdString();
    request.queryParameters["city"] = city.toStdString();
    QCoro::Task<ResponseEntity> sending = Http::instance().request(API::getCodeWordRank(), std::move(request));
    co_return co_await std::move(sending);
}

} // namespace

CodeWordRankLogic::CodeWordRankLogic(Sender sender, std::unique_ptr<AccountRequestGuard> guard)
    : m_sender(sender ? std::move(sender) : Sender(sendOverHttp)),
      m_guard(guard ? std::move(guard) : std::make_unique<AccountRequestGuard>())
{
    onFailure = [](const QString &message) {
        core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CodeWordRank.toast"));
    };
}

CodeWordRankLogic::~CodeWordRankLogic()
{
    m_guard->dispose();
}

// Can run twice for one dialog, from the dismissal and from the view's destructor. Dropping
// onChanged also frees what the callback captured.
void CodeWordRankLogic::close()
{
    m_closed = true;
    m_guard->dispose();
    onChanged = nullptr;
}

void CodeWordRankLogic::changed()
{
    if (!m_closed && onChanged) onChanged();
}

// Tabs 0, 1 and 2 (month, week, today) map to 3, 2 and 1. Other values fall back to 3, which is
// also the initial m_type.
qint64 CodeWordRankLogic::typeForTab(int tab)
{
    switch (tab) {
    case 1: return 2;
    case 2: return 1;
    default: return 3;
    }
}

QStringList CodeWordRankLogic::provinceOptions(const std::optional<QString> &provinceCity, const QStringList &provinces)
{
    QStringList options{QString::fromUtf8(kAllCountry)};
    if (provinceCity && !provinceCity->isEmpty() && provinceCity->contains(QLatin1Char('-'))) {
        const QStringList parts = provinceCity->split(QLatin1Char('-'));
        // "广东-深圳" adds "我所在省份-广东"; a value without "-" or with two of them adds nothing.
        if (parts.size() == 2) options << QString::fromUtf8(kMyProvincePrefix) + parts.first();
    }
    options << provinces;
    return options;
}

QString CodeWordRankLogic::provinceForOption(const QString &option)
{
    if (option == QString::fromUtf8(kAllCountry)) return {};
    // The prefix itself ends in "-", so the text after the first "-" is the province: "我所在省份-广东"
    // gives "广东".
    if (option.contains(QString::fromUtf8(kMyProvincePrefix))) return option.section(QLatin1Char('-'), 1);
    return option;
}

QString CodeWordRankLogic::provinceLabel() const
{
    return m_province.isEmpty() ? QString::fromUtf8(kAllCountry) : m_province;
}

QString CodeWordRankLogic::myRankText() const
{
    return m_myIndex < 0 ? QStringLiteral("-") : QString::number(m_myIndex + 1);
}

qint64 CodeWordRankLogic::myWordCount() const
{
    if (m_myIndex < 0 || m_myIndex >= m_entries.size()) return 0;
    return m_entries[m_myIndex].wordCount.value_or(0);
}

// An index outside 0..2 is ignored. Picking the current tab again repeats the request, which acts
// as a refresh.
void CodeWordRankLogic::setTab(int tab)
{
    if (m_closed || tab < 0 || tab > 2) return;
    m_tab = tab;
    // Must be set before request(), which reads m_type and not m_tab.
    m_type = typeForTab(tab);
    changed();
    core::spawnDetached(request(), QStringLiteral("CodeWordRank.request"));
}

void CodeWordRankLogic::pickProvince(const QString &option)
{
    if (m_closed) return;
    m_province = provinceForOption(option);
    changed();
    core::spawnDetached(request(), QStringLiteral("CodeWordRank.request"));
}

void CodeWordRankLogic::apply(const QList<CodeWordRankEntity> &entries)
{
    m_entries = entries;
    m_myIndex = -1;
    const std::optional<qint64> me = Account::instance().isLogin() ? Account::instance().userId() : std::nullopt;
    if (me) {
        for (int i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].userId == me) {
                m_myIndex = i;
                break;
            }
    }
    changed();
}

QCoro::Task<> CodeWordRankLogic::request()
{
    // Keeps the logic alive while the request is suspended, even if the dialog drops its own
    // reference meanwhile.
    auto self = shared_from_this();
    if (m_closed) co_return;
    // A newer request, the dialog's end or an account change makes this answer stale.
    const AccountRequestGuard::Check current = m_guard->start(QStringLiteral("rank"));
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = m_sender(m_type, m_province, m_city);
        reply = co_await std::move(sending);
    } catch (const std::exception &error) {
        // A thrown error is only logged; onFailure is kept for replies that arrived but cannot be
        // used.
        LogUtil::w(QStringLiteral("码字排行请求失败：%1").arg(QString::fromUtf8(error.what())));
        co_return;
    }
    // Checked after the wait, since the state can change during it: if the week tab is picked and
    // then today's, the week's answer ends here.
    if (m_closed || !current()) co_return;
    if (!reply.isSuccess()) {
        if (onFailure) onFailure(reply.message);
        co_return;
    }
    if (!reply.data.is_array()) {
        // The list stays as it was.
        if (onFailure) onFailure(QStringLiteral("请求处理异常：返回的排行数据不是列表"));
        co_return;
    }
    QList<CodeWordRankEntity> entries;
    // The whole reply is parsed before apply(), so the shown list changes in one step.
    for (const auto &raw : reply.data) entries << CodeWordRankEntity::fromJson(raw);
    apply(entries);
}
