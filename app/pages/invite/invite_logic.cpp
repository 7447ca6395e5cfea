/*
 * Runs the dialog's invite requests as coroutines and keeps their results for the view. Each
 * request follows one path: leave if the same kind is already running or the dialog is closed,
 * note the account generation, raise a flag and notify, send through a shared helper, lower the
 * flag, drop an outdated reply, then store the data or toast a message and notify again. Binding
 * and claiming answer with a whole home record that replaces the stored one, so neither needs a
 * reload.
 */
#include "pages/invite/invite_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "entity/http/page_entity.h"

namespace {

// Covers replies that succeed but carry data that cannot be read; a failed reply shows its own
// message instead.
const QString kUnreadable = QStringLiteral("邀请信息读取失败，请稍后重试");

QCoro::Task<ResponseEntity> inviteRequest(API api, core::Json body)
{
    // A QCoro task starts running when called, so this captures the session in force when the
    // request is made, not when its reply is awaited.
    HttpRequest request{WriterSession::capture()};
    request.data = std::move(body);
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    ResponseEntity reply = co_await std::move(sending);
    co_return reply;
}

} // namespace

// The request methods call shared_from_this(), which throws unless a shared_ptr owns the object.
// The constructor is private, so make_shared cannot reach it and plain new is used.
std::shared_ptr<InviteLogic> InviteLogic::create(Screens screens)
{
    return std::shared_ptr<InviteLogic>(new InviteLogic(std::move(screens)));
}

InviteLogic::InviteLogic(Screens screens) : m_screens(std::move(screens)) {}

// Requests under way are not cancelled; they run to their end and stillCurrent() discards what
// they bring.
void InviteLogic::close()
{
    m_closed = true;
    onChanged = nullptr;
}

void InviteLogic::changed()
{
    if (m_closed) return;
    // Calls a copy, because the callback may itself call close(), which empties onChanged while it
    // is running.
    if (const auto notify = onChanged) notify();
}

void InviteLogic::toast(const QString &message) const
{
    if (!message.isEmpty() && m_screens.toast && !m_closed) m_screens.toast(message);
}

bool InviteLogic::stillCurrent(qint64 generation) const
{
    return !m_closed && Account::instance().sessionGeneration() == generation;
}

QCoro::Task<> InviteLogic::loadHome()
{
    if (m_homeLoading || m_closed) co_return;
    // Keeps the object alive across the wait, even if its owner lets go before the reply arrives.
    auto self = shared_from_this();
    const qint64 generation = Account::instance().sessionGeneration();
    m_homeLoading = true;
    changed();
    QCoro::Task<ResponseEntity> sending = inviteRequest(API::getInviteHome(), nullptr);
    const ResponseEntity reply = co_await std::move(sending);
    // Lowered before the check below; otherwise a reply dropped after an account change would
    // leave the flag up and block every later load.
    self->m_homeLoading = false;
    if (!self->stillCurrent(generation)) co_return;
    if (reply.isSuccess()) {
        if (std::optional<InviteHomeEntity> home = InviteHomeEntity::fromJson(reply.data)) self->m_home = std::move(home);
        else self->toast(kUnreadable);
    } else {
        self->toast(reply.message);
    }
    self->changed();
}

QCoro::Task<> InviteLogic::loadInvitees(bool refresh)
{
    if (m_inviteesLoading || m_closed) co_return;
    auto self = shared_from_this();
    const qint64 generation = Account::instance().sessionGeneration();
    m_inviteesLoading = true;
    changed();
    // The page counter starts at 1 while the list is empty, so the first load must be a refresh;
    // without one it would ask for page 2.
    const int page = refresh ? 1 : m_currentPage + 1;
    QCoro::Task<ResponseEntity> sending =
        inviteRequest(API::getInviteeList(), {{"page", page}, {"pageSize", kPageSize}, {"order", "DESC"}});
    const ResponseEntity reply = co_await std::move(sending);
    self->m_inviteesLoading = false;
    if (!self->stillCurrent(generation)) co_return;
    if (reply.isSuccess()) {
        try {
            const PageEntity read = PageEntity::fromJson(reply.data);
            // Rows are gathered in a local list first, so a PageEntityTypeError leaves the shown
            // rows and page numbers untouched.
            QList<InviteUserEntity> users;
            for (const core::Json &element : read.list) users.append(InviteUserEntity::fromJson(element));
            // A refresh replaces the list only now that the new page is here.
            if (refresh) self->m_invitees.clear();
            self->m_invitees.append(users);
            self->m_currentPage = read.currentPage;
            self->m_totalPages = read.totalPage;
        } catch (const PageEntityTypeError &) {
            self->toast(kUnreadable);
        }
    } else {
        self->toast(reply.message);
    }
    self->changed();
}

QCoro::Task<> InviteLogic::refreshAll()
{
    // Both tasks are started before either is awaited, so the two requests overlap.
    QCoro::Task<> home = loadHome();
    QCoro::Task<> invitees = loadInvitees(true);
    co_await std::move(home);
    co_await std::move(invitees);
}

QCoro::Task<bool> InviteLogic::bindInviteCode(QString code)
{
    if (m_binding || m_closed) co_return false;
    auto self = shared_from_this();
    // " ab12 " is sent as "AB12"; input of blanks alone ends below, before the flag or the loading
    // overlay is raised.
    code = code.trimmed().toUpper();
    if (code.isEmpty()) {
        toast(QStringLiteral("请输入邀请码"));
        co_return false;
    }
    const qint64 generation = Account::instance().sessionGeneration();
    m_binding = true;
    changed();
    if (m_screens.showLoading) m_screens.showLoading(QStringLiteral("提交中"));
    QCoro::Task<ResponseEntity> sending = inviteRequest(API::bindInviteCode(), {{"inviteCode", code.toStdString()}});
    const ResponseEntity reply = co_await std::move(sending);
    self->m_binding = false;
    // Comes before the stillCurrent() check, so the overlay goes away even when the reply itself
    // is dropped.
    if (self->m_screens.dismissLoading) self->m_screens.dismissLoading();
    if (!self->stillCurrent(generation)) co_return false;
    bool bound = false;
    if (reply.isSuccess()) {
        if (std::optional<InviteHomeEntity> home = InviteHomeEntity::fromJson(reply.data)) {
            self->m_home = std::move(home);
            self->toast(QStringLiteral("填写成功"));
            bound = true;
        } else {
            self->toast(kUnreadable);
        }
    } else {
        self->toast(reply.message);
    }
    self->changed();
    co_return bound;
}

QCoro::Task<> InviteLogic::claimReward(InviteRewardStageEntity stage)
{
    // One flag serves all stages: while one claim runs, a claim for another stage is ignored.
    if (m_claiming || m_closed) co_return;
    const QString code = stage.stageCode.value_or(QString());
    if (code.isEmpty()) co_return;
    auto self = shared_from_this();
    const qint64 generation = Account::instance().sessionGeneration();
    m_claiming = true;
    changed();
    if (m_screens.showLoading) m_screens.showLoading(QStringLiteral("领取中"));
    QCoro::Task<ResponseEntity> sending = inviteRequest(API::claimInviteReward(), {{"stageCode", code.toStdString()}});
    const ResponseEntity reply = co_await std::move(sending);
    self->m_claiming = false;
    if (self->m_screens.dismissLoading) self->m_screens.dismissLoading();
    if (!self->stillCurrent(generation)) co_return;
    if (reply.isSuccess()) {
        if (std::optional<InviteHomeEntity> home = InviteHomeEntity::fromJson(reply.data)) {
            self->m_home = std::move(home);
            // The user record carries the new points balance.
            core::spawnDetached(Account::instance().updateUserInfo(), QStringLiteral("InviteDialog.userInfo"));
            self->toast(QStringLiteral("领取成功"));
        } else {
            self->toast(kUnreadable);
        }
    } else {
        self->toast(reply.message);
    }
    self->changed();
}
