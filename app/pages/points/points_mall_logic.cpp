/*
 * Holds the state of the points centre and runs its loads, exchanges and task jumps as coroutines.
 * open() lends the reminder controller a task loader; loadHome() asks that controller to refresh,
 * which comes back through the loader to loadHomeData(), and the two pass the outcome through
 * m_error and m_loading. The loads keep the object alive across a wait and afterwards test
 * isOpen() and a check from accountRequest(), so a late reply for a closed dialog or another
 * session changes nothing. Objects must come from create(), because the methods call
 * shared_from_this(). After close() an object cannot be opened again.
 */
#include "pages/points/points_mall_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "data/reminder/personal_reminder_controller.h"
#include "event/app_events.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "widget/app_jump_util.h"

#include <cmath>
#include <limits>

namespace {

// The order here is the order of the filter chips, whatever order the goods arrive in. A type not
// listed still gets a chip, after these, labelled with its raw code unless filterLabel() knows it.
const QStringList kKnownVirtualTypes{QStringLiteral("avatar_frame"), QStringLiteral("badge"),
                                     QStringLiteral("danmaku_bubble")};

// Absent fields become empty strings, so the jump helpers get a complete JumpTask and need not
// tell missing from empty.
JumpTask jumpTaskOf(const TaskEntity &task)
{
    JumpTask jump;
    jump.taskCode = task.taskCode.value_or(QString());
    jump.triggerCode = task.triggerCode.value_or(QString());
    jump.jumpTarget = task.jumpTarget.value_or(QString());
    jump.jumpParams = task.jumpParams.value_or(QString());
    return jump;
}

// The account's last known balance, or 0 without a user or a value. It fills in before the first
// reply and when a reply carries no usable balance.
qint64 cachedGold()
{
    const std::optional<UserEntity> &user = Account::instance().user();
    return user && user->gold ? *user->gold : 0;
}

// The home reply or, when it takes longer than the limit, the time-out's own envelope;
// the request is then cancelled.
QCoro::Task<ResponseEntity> requestHomeWithin(qint64 limitMs, std::shared_ptr<CancelToken> outer)
{
    // The request gets its own token so that the time-out can cancel it without cancelling the
    // caller's. The listener passes a cancellation on in the other direction, from the caller to
    // the request.
    auto requestToken = CancelToken::create();
    quint64 outerListener = 0;
    if (outer) outerListener = outer->addListener([requestToken] { requestToken->cancel(QStringLiteral("closed")); });
    core::Completer<ResponseEntity> reply;
    core::TimerHandle timer = core::Scheduler::instance().after(limitMs, [reply, requestToken]() mutable {
        // The reply is completed before the request is cancelled, so the time-out's envelope comes
        // first and not whatever the cancelled request answers. Its status of -1 sends
        // loadHomeData() down the failure path with this message.
        reply.complete(ResponseEntity(-1, QString::fromUtf8(PointsMallLogic::kTimeoutMessage)));
        requestToken->cancel(QStringLiteral("timeout"));
    });
    // The lambda captures nothing and takes what it needs as parameters, which live in the
    // coroutine's own frame. After a time-out the function around it returns while the request may
    // still be winding down, and captures would be gone by then.
    auto sending = [](core::Completer<ResponseEntity> into, std::shared_ptr<CancelToken> token) -> QCoro::Task<> {
        HttpRequest request{WriterSession::capture()};
        request.queryParameters = {{"clientFamily", "desktop"}};
        request.cancelToken = std::move(token);
        QCoro::Task<ResponseEntity> requesting = Http::instance().request(API::getPointsMallHome(), std::move(request));
        ResponseEntity answer = co_await std::move(requesting);
        into.complete(std::move(answer));
    };
    core::spawnDetached(sending(reply, requestToken), QStringLiteral("PointsMall.home"));
    ResponseEntity result = co_await reply;
    // With an answer in hand the timer must not fire any more, and the caller's token must not
    // keep a listener for a request that is over.
    timer.cancel();
    if (outer) outer->removeListener(outerListener);
    co_return result;
}

} // namespace

std::shared_ptr<PointsMallLogic> PointsMallLogic::create(PointsMallTab tab, Screens screens)
{
    // The object has to be owned by a shared_ptr before open() runs, since open() hands out weak
    // pointers to it. Nothing is loaded here.
    return std::shared_ptr<PointsMallLogic>(new PointsMallLogic(tab, std::move(screens)));
}

// Starts from the cached balance, so the card has a number to show before the first reply.
PointsMallLogic::PointsMallLogic(PointsMallTab tab, Screens screens)
    : m_screens(std::move(screens)), m_tab(tab), m_balance(cachedGold())
{
}

PointsMallLogic::~PointsMallLogic()
{
    // close() uses no shared_from_this(), which would throw in a destructor, so it can be called
    // from here.
    close();
}

void PointsMallLogic::open()
{
    // Both flags are tested, so a second open() cannot bind the loader twice and a closed object
    // stays closed.
    if (m_open || m_closed) return;
    m_open = true;
    PersonalReminderController &controller = PersonalReminderController::instance();
    const std::weak_ptr<PointsMallLogic> weak = weak_from_this();
    // The controller keeps this loader, so it holds the logic weakly; a strong pointer would keep
    // the logic alive until it is unbound.
    m_unbindTaskLoader = controller.bindTaskLoader([weak](std::shared_ptr<CancelToken> token)
                                                       -> QCoro::Task<std::optional<QList<TaskEntity>>> {
        // The pointer is locked before the first wait. From then on the local keeps the logic
        // alive, and the lambda's capture is not needed after the coroutine resumes.
        const auto self = weak.lock();
        if (!self) co_return std::nullopt;
        QCoro::Task<std::optional<QList<TaskEntity>>> loading = self->loadHomeData(std::move(token));
        std::optional<QList<TaskEntity>> tasks = co_await std::move(loading);
        co_return tasks;
    });
    // The task badge reads the controller's count directly, so a change there needs a redraw even
    // when nothing in this object has changed.
    m_controllerChanged = QObject::connect(&controller, &PersonalReminderController::changed, [weak] {
        if (const auto self = weak.lock(); self && self->isOpen()) self->changed();
    });
    m_checkIn = eventBus.on<CircleCheckInChangedEvent>([weak](const CircleCheckInChangedEvent &event) {
        const auto self = weak.lock();
        if (!self || !self->isOpen()) return;
        const Account &account = Account::instance();
        // Drops a check-in made under an earlier session, and one that arrives while the account
        // is not ready; either could put another account's balance on the card.
        if (event.generation != account.sessionGeneration() || !account.isSessionReadyNow()) return;
        // The check-in's own balance is not readable here: the account's cached one
        // stands in until the silent reload brings the service's.
        if (const std::optional<UserEntity> &user = account.user(); user && user->gold) {
            self->m_balance = *user->gold;
            self->changed();
        }
        core::spawnDetached(self->loadHome(false, false), QStringLiteral("PointsMall.checkIn"));
    });
    core::spawnDetached(loadHome(true, true), QStringLiteral("PointsMall.open"));
}

void PointsMallLogic::close()
{
    // Reached from the dialog's dismissal, the widget's destructor and this object's own
    // destructor; whichever comes first does the work. The flag is set before the rest, so
    // anything called back from the steps below finds the object closed.
    if (m_closed) return;
    m_closed = true;
    if (m_controllerChanged) QObject::disconnect(m_controllerChanged);
    if (m_unbindTaskLoader) {
        // The function is moved out and the member emptied before the call, so it runs once even
        // if unbinding leads back here.
        const auto unbind = std::move(m_unbindTaskLoader);
        m_unbindTaskLoader = nullptr;
        unbind();
    }
    m_checkIn.reset();
    onChanged = nullptr;
}

void PointsMallLogic::changed()
{
    if (!isOpen()) return;
    // Calls a copy: the listener may end in close(), which clears onChanged, and a function must
    // not be destroyed while it runs.
    if (const auto notify = onChanged) notify();
}

void PointsMallLogic::toast(const QString &message) const
{
    if (message.isEmpty()) return;
    if (m_screens.toast) m_screens.toast(message);
}

// Returns a test to run after each wait. It holds while this is the newest request under its key,
// the session is the same and the widget's own check agrees. The first "pointsHome" request gets
// serial 1; a second one makes it 2, and the first one's test turns false. Asking for a check
// therefore already retires the previous one under that key.
AccountRequestGuard::Check PointsMallLogic::accountRequest(const QString &key)
{
    AccountRequestGuard::Check outer;
    if (m_screens.accountRequest) outer = m_screens.accountRequest(key);
    const quint64 serial = ++m_requestSerials[key];
    const qint64 generation = Account::instance().sessionGeneration();
    const std::weak_ptr<PointsMallLogic> weak = weak_from_this();
    return [weak, key, serial, generation, outer] {
        const auto self = weak.lock();
        if (!self || self->m_requestSerials.value(key) != serial) return false;
        if (Account::instance().sessionGeneration() != generation) return false;
        return !outer || outer();
    };
}

void PointsMallLogic::selectTab(PointsMallTab tab)
{
    if (m_tab == tab) return;
    // The goods and the tasks arrive in one reply, so switching tabs only redraws and loads
    // nothing.
    m_tab = tab;
    changed();
}

int PointsMallLogic::taskBadgeCount() const
{
    return PersonalReminderController::instance().pendingTaskCount();
}

void PointsMallLogic::selectFilter(const QString &code)
{
    if (m_filter == code) return;
    m_filter = code;
    changed();
}

// ---- loading ------------------------------------------------------------------------------

QCoro::Task<> PointsMallLogic::loadHome(bool showErrorToast, bool showLoading)
{
    auto self = shared_from_this();
    // The key differs from the one in loadHomeData(), which runs inside this call. With a shared
    // key the inner request would retire the outer one, and neither the toast nor the end of
    // loading would follow.
    const AccountRequestGuard::Check check = accountRequest(QStringLiteral("pointsHomeFeedback"));
    if (!isOpen() || !check() || !Account::instance().isLogin()) co_return;
    // An error left from an earlier load must not be shown as the result of this one.
    m_error.reset();
    if (showLoading) {
        m_loading = true;
        changed();
    }
    QCoro::Task<bool> refreshing = PersonalReminderController::instance().refreshTasks(true);
    co_await std::move(refreshing);
    // A newer load has taken over or the session has changed: the loading state is then left to
    // whoever came after.
    if (!self->isOpen() || !check()) co_return;
    if (showErrorToast && self->m_error) self->toast(*self->m_error);
    // Tests the state and not showLoading. loadHomeData() has often cleared it already, and a
    // silent load that overtook a visible one must still end the loading that the other began.
    if (self->m_loading) {
        self->m_loading = false;
        self->changed();
    }
}

// Returns the tasks for the controller and stores the whole reply for the dialog. No value means
// there is no usable task list: the load was stale or failed, or the reply had no "taskList"
// array. An empty array is a value and means there are no tasks.
QCoro::Task<std::optional<QList<TaskEntity>>> PointsMallLogic::loadHomeData(std::shared_ptr<CancelToken> token)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest(QStringLiteral("pointsHome"));
    // Asked before sending and again after the wait, when the dialog may have closed, a newer load
    // may have started or the controller may have cancelled. It captures by reference, which is
    // fine as the locals share this coroutine's frame.
    const auto stale = [&] { return !self->isOpen() || !check() || (token && token->isCancelled()); };
    if (stale() || !Account::instance().isLogin()) co_return std::nullopt;
    QCoro::Task<ResponseEntity> requesting = requestHomeWithin(kHomeTimeoutMs, token);
    const ResponseEntity reply = co_await std::move(requesting);
    if (stale()) co_return std::nullopt;

    // A failure leaves the goods, tasks and balance as they were and only records the message.
    // Whether the user sees it is up to loadHome(), so silent reloads fail silently.
    if (reply.status != 200 || !reply.data.is_object()) {
        self->m_error = reply.message;
        if (self->m_loading) {
            self->m_loading = false;
            self->changed();
        }
        co_return std::nullopt;
    }
    const core::Json &data = reply.data;
    std::optional<QList<TaskEntity>> tasks;
    if (const auto it = data.find("taskList"); it != data.end() && it->is_array()) {
        tasks.emplace();
        for (const core::Json &element : *it)
            if (element.is_object()) tasks->append(TaskEntity::fromJson(element));
    }
    self->m_loading = false;
    const auto gold = data.find("gold");
    // A missing or unreadable balance falls back to the account's cached one, so the card does not
    // drop to 0 merely because the field is absent.
    self->m_balance = gold != data.end() ? parseGold(*gold).value_or(cachedGold()) : cachedGold();
    // The goods are replaced even when the reply has no goods list, which empties the tab; the
    // tasks below are kept unless a list came.
    self->m_goods.clear();
    if (const auto it = data.find("goodsList"); it != data.end() && it->is_array())
        for (const core::Json &element : *it)
            if (element.is_object()) self->m_goods.append(PointsGoodsEntity::fromJson(element));
    // Must follow the new goods and precede changed(), or the redraw could show a filter that has
    // no chip any more.
    self->syncSelectedFilter();
    if (tasks) {
        self->m_daily.clear();
        self->m_oneOff.clear();
        for (const TaskEntity &task : *tasks) {
            // A task of any other type appears in neither section, yet it is still part of the
            // list returned to the controller.
            if (task.taskType == QLatin1String(TaskEntity::kDailyType)) self->m_daily.append(task);
            else if (task.taskType == QLatin1String(TaskEntity::kOneOffType)) self->m_oneOff.append(task);
        }
    }
    self->changed();
    co_return tasks;
}

void PointsMallLogic::onAccountRefresh()
{
    // Shows the loading state but no error toast, since the user did not ask for this load.
    core::spawnDetached(loadHome(false, true), QStringLiteral("PointsMall.accountRefresh"));
}

void PointsMallLogic::onAccountInvalidated()
{
    // Drops what belongs to the old session at once, without waiting for a new load. The chosen
    // tab and filter stay; the next reply puts the filter right if its kind is missing.
    m_balance = 0;
    m_loading = false;
    m_error.reset();
    m_goods.clear();
    m_daily.clear();
    m_oneOff.clear();
    changed();
}

// Reads a balance sent as an integer, a fraction or text. 12.9 gives 12 and -12.9 gives -12, as
// the fraction is cut off; " 120 " gives 120, while "12.5" and other types give no value.
std::optional<qint64> PointsMallLogic::parseGold(const core::Json &value)
{
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Converting a double outside the range of qint64 is undefined, so the limit lies a little
        // below 2^63, about 9.22e18. NaN and infinity are refused as well.
        if (!std::isfinite(d) || std::fabs(d) >= 9.0e18) return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (ok) return parsed;
    }
    return std::nullopt;
}

// ---- goods ----------------------------------------------------------------------------------

QStringList PointsMallLogic::availableFilters(const QList<PointsGoodsEntity> &goods)
{
    // Builds the chips from the goods present: everything first, then the known types in their
    // fixed order, the others in order of appearance, and physical goods last. Goods of the types
    // "badge", "x" and "avatar_frame" plus one physical item give all, avatar_frame, badge, x,
    // physical.
    if (goods.isEmpty()) return {};
    QStringList types;
    bool physical = false;
    for (const PointsGoodsEntity &g : goods) {
        if (g.isPhysical()) {
            physical = true;
            continue;
        }
        const QString type = g.goodsVirtualType();
        if (!type.isEmpty() && !types.contains(type)) types << type;
    }
    QStringList filters{QString::fromLatin1(kAll)};
    for (const QString &known : kKnownVirtualTypes)
        if (types.contains(known)) filters << known;
    for (const QString &type : types)
        if (!kKnownVirtualTypes.contains(type)) filters << type;
    if (physical) filters << QString::fromLatin1(kPhysical);
    return filters;
}

QString PointsMallLogic::filterLabel(const QString &code)
{
    if (code == QLatin1String(kAll)) return QStringLiteral("全部");
    if (code == QLatin1String(kPhysical)) return QStringLiteral("实体物品");
    if (code == QLatin1String("avatar_frame")) return QStringLiteral("头像框");
    if (code == QLatin1String("badge")) return QStringLiteral("徽章");
    if (code == QLatin1String("danmaku_bubble")) return QStringLiteral("弹幕气泡");
    return code;
}

void PointsMallLogic::syncSelectedFilter()
{
    const QStringList filters = availableFilters(m_goods);
    // With no goods there are no filters, and the selection is kept, so it is still there if the
    // next load brings that kind back. Otherwise a selection without a chip goes back to
    // everything.
    if (filters.isEmpty() || filters.contains(m_filter)) return;
    m_filter = filters.contains(QLatin1String(kAll)) ? QString::fromLatin1(kAll) : filters.first();
}

QList<PointsGoodsEntity> PointsMallLogic::filteredGoods(const QList<PointsGoodsEntity> &goods, const QString &code)
{
    if (code == QLatin1String(kAll)) return goods;
    QList<PointsGoodsEntity> out;
    for (const PointsGoodsEntity &g : goods) {
        // Physical goods are matched by their kind alone. One that also carries a virtual type
        // does not turn up under that type, which matches how availableFilters() sorts them.
        if (code == QLatin1String(kPhysical) ? g.isPhysical() : (!g.isPhysical() && g.goodsVirtualType() == code))
            out << g;
    }
    return out;
}

QString PointsMallLogic::goodsDescription(const PointsGoodsEntity &goods)
{
    // The trim makes a description of blanks count as missing. Then the kind of goods supplies the
    // text, and the bare virtual type is the last resort.
    const QString description = goods.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) return description;
    if (goods.isPhysical()) return QStringLiteral("兑换后由客服处理，可在兑换记录跟踪状态");
    if (goods.deliveryType == QLatin1String(PointsGoodsEntity::kDecorationDelivery))
        return QStringLiteral("兑换后可在我的装饰中佩戴使用");
    return goods.goodsVirtualType();
}

bool PointsMallLogic::isExchangeableNow(const PointsGoodsEntity &goods) const
{
    // m_exchanging is set for whichever goods are being exchanged, so one running exchange blocks
    // all of them.
    return goods.canExchange == true && !m_exchanging;
}

QString PointsMallLogic::exchangeButtonText(const PointsGoodsEntity &goods) const
{
    // Only the goods being exchanged read "处理中"; the others keep their usual text although they
    // cannot be pressed meanwhile.
    if (m_exchanging && *m_exchanging == goods.goodsCode.value_or(QString())) return QStringLiteral("处理中");
    if (goods.canExchange == true) return QStringLiteral("兑换");
    return goods.disabledReason.value_or(QStringLiteral("不可兑"));
}

QString PointsMallLogic::exchangeResultMessage(const PointsGoodsEntity &goods, const PointsExchangeResultEntity &result)
{
    // The service's own message wins. After that either the goods or the result may mark the
    // delivery as physical or as a decoration, as the reply can leave the type out.
    if (result.message && !result.message->isEmpty()) return *result.message;
    if (goods.isPhysical() || result.deliveryType == QLatin1String(PointsGoodsEntity::kPhysical))
        return QStringLiteral("兑换已提交，客服将尽快处理");
    const QString name = result.goodsName.value_or(goods.goodsName.value_or(QStringLiteral("该道具")));
    const QString decoration = QString::fromLatin1(PointsGoodsEntity::kDecorationDelivery);
    if (result.deliveryType == decoration || goods.deliveryType == decoration)
        return QStringLiteral("已获得") + name + QStringLiteral("，可在我的装饰中佩戴使用");
    return QStringLiteral("已获得") + name;
}

QString PointsMallLogic::confirmText(const PointsGoodsEntity &goods)
{
    // The name is filled in last, so a "%1" inside it is not taken for a placeholder. A price of
    // 500 and the name 徽章 give "确定消耗 500 积分兑换徽章吗？".
    const QString text = QStringLiteral("确定消耗 %1 积分兑换%2吗？")
                             .arg(goods.priceGold.value_or(0))
                             .arg(goods.goodsName.value_or(QStringLiteral("该商品")));
    if (!goods.isPhysical()) return text;
    return text + QStringLiteral("\n实体物品兑换后将进入客服处理流程。");
}

QCoro::Task<> PointsMallLogic::showGoodsDetail(PointsGoodsEntity goods)
{
    auto self = shared_from_this();
    // The flag is set before the first wait, so a double click opens one detail dialog. Each way
    // out of the wait has to clear it, or no detail could be opened again.
    if (m_detailOpen || !m_screens.showDetail) co_return;
    m_detailOpen = true;
    bool wanted = false;
    try {
        QCoro::Task<bool> showing = m_screens.showDetail(goods, goodsDescription(goods), isExchangeableNow(goods),
                                                         m_exchanging.has_value());
        wanted = co_await std::move(showing);
    } catch (...) {
        self->m_detailOpen = false;
        throw;
    }
    self->m_detailOpen = false;
    if (!self->isOpen() || !wanted || self->m_exchanging) co_return;
    // The list may have been reloaded while the detail was open.
    const QString code = goods.goodsCode.value_or(QString());
    // The goods are looked up again by code and the current entry is passed on, so the prompt
    // names the price of the latest load and not the one from before the detail opened.
    std::optional<PointsGoodsEntity> current;
    for (const PointsGoodsEntity &g : self->m_goods)
        if (g.goodsCode.value_or(QString()) == code) {
            current = g;
            break;
        }
    if (!current || current->canExchange != true) {
        const QString reason = current ? current->disabledReason.value_or(QString()) : QString();
        self->toast(reason.isEmpty() ? QString::fromUtf8(kGoodsChanged) : reason);
        co_return;
    }
    QCoro::Task<> confirming = self->confirmExchange(*current);
    co_await std::move(confirming);
}

QCoro::Task<> PointsMallLogic::confirmExchange(PointsGoodsEntity goods)
{
    auto self = shared_from_this();
    std::optional<PhysicalReceiver> receiver;
    // Physical goods ask for the receiver first and the confirmation second, so the last step
    // before points are spent is always the confirmation. Closing either prompt ends the exchange
    // with nothing sent.
    if (goods.isPhysical()) {
        if (!m_screens.askReceiver) {
            toast(QStringLiteral("暂不可兑换"));
            co_return;
        }
        QCoro::Task<std::optional<PhysicalReceiver>> asking = m_screens.askReceiver(goods);
        receiver = co_await std::move(asking);
        if (!self->isOpen() || !receiver) co_return;
    }
    if (!self->m_screens.askConfirm) co_return;
    QCoro::Task<bool> confirming = self->m_screens.askConfirm(confirmText(goods));
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !self->isOpen()) co_return;
    QCoro::Task<> exchanging = self->exchangeGoods(goods, receiver);
    co_await std::move(exchanging);
}

QCoro::Task<> PointsMallLogic::exchangeGoods(PointsGoodsEntity goods, std::optional<PhysicalReceiver> receiver)
{
    // The prompts can stay open while another exchange begins, so the test is repeated here. There
    // is no wait between it and the assignment below, so two calls cannot both pass.
    if (m_exchanging) co_return;
    auto self = shared_from_this();
    const qint64 generation = Account::instance().sessionGeneration();
    m_exchanging = goods.goodsCode.value_or(QString());
    changed();
    if (m_screens.showLoading) m_screens.showLoading(QStringLiteral("兑换处理中"));
    try {
        // Each call draws a new request number. The receiver's fields are merged into the same
        // flat object, next to the goods code.
        core::Json body = {{"goodsCode", goods.goodsCode.value_or(QString()).toStdString()},
                           {"requestNo", IDUtil::getId().toStdString()},
                           {"clientFamily", "desktop"}};
        if (receiver) {
            const QMap<QString, QString> map = receiver->toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) body[it.key().toStdString()] = it.value().toStdString();
        }
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(body);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::exchangePointsGoods(), std::move(request));
        const ResponseEntity reply = co_await std::move(sending);
        if (reply.status == 200) {
            // A success without a result object goes to the handler below and is reported as a
            // failed exchange.
            if (!reply.data.is_object()) throw std::runtime_error("the exchange reply's data is not an object");
            const PointsExchangeResultEntity result = PointsExchangeResultEntity::fromJson(reply.data);
            if (result.gold) {
                // The new balance is shown at once, before the slower account update and reload
                // that follow.
                self->m_balance = *result.gold;
                self->changed();
            }
            QCoro::Task<std::optional<QString>> updating = Account::instance().updateUserInfo();
            co_await std::move(updating);
            // Passes the session generation from before the request, so the call refers to the
            // session that made the exchange, even if the account has changed since.
            PersonalReminderController::instance().invalidateTasks(generation);
            QCoro::Task<> reloading = self->loadHome(false, true);
            co_await std::move(reloading);
            // The result is told even when the dialog was closed meanwhile, since the points are
            // spent. The exchange records open only over a dialog that is still there.
            self->toast(exchangeResultMessage(goods, result));
            if (goods.isPhysical() && self->isOpen() && self->m_screens.openOrders) self->m_screens.openOrders();
        } else {
            self->toast(reply.message);
        }
    } catch (...) {
        // The failure's kind only: the reply may carry the receiver's data.
        LogUtil::e(QStringLiteral("Exchange points goods failed: ") + core::exceptionTypeName(std::current_exception()) +
                   QStringLiteral(": ") + core::describeException(std::current_exception()));
        self->toast(QString::fromUtf8(kExchangeFailed));
    }
    // Reached after success, refusal and exception alike, as the handler does not rethrow. Without
    // it every button would stay blocked.
    self->m_exchanging.reset();
    self->changed();
}

// ---- tasks ----------------------------------------------------------------------------------

PointsMallLogic::TaskButton PointsMallLogic::taskButton(const TaskEntity &task)
{
    const JumpTask jump = jumpTaskOf(task);
    // The check-in is tested first so that a completed one becomes checkedIn, which can still be
    // tapped, and not done, which cannot. For other tasks completion comes before the jump: a
    // finished binding task is done, an open one is bind, and an open one without a jump is
    // notDone.
    if (AppJumpUtil::isCircleCheckInTask(jump)) return task.isCompleted() ? TaskButton::checkedIn : TaskButton::checkIn;
    if (task.isCompleted()) return TaskButton::done;
    if (!AppJumpUtil::hasTaskJump(jump)) return TaskButton::notDone;
    return AppJumpUtil::isThirdBindTask(jump) ? TaskButton::bind : TaskButton::go;
}

QString PointsMallLogic::taskButtonText(TaskButton button)
{
    switch (button) {
    case TaskButton::checkIn: return QStringLiteral("去签到");
    case TaskButton::checkedIn: return QStringLiteral("已签到");
    case TaskButton::done: return QStringLiteral("已完成");
    case TaskButton::bind: return QStringLiteral("去绑定");
    case TaskButton::go: return QStringLiteral("去完成");
    case TaskButton::notDone: return QStringLiteral("未完成");
    }
    // The switch has no default, so a compiler can warn about a new state without a text; this
    // line serves values outside the enum.
    return {};
}

bool PointsMallLogic::isTaskTappable(const TaskEntity &task) const
{
    switch (taskButton(task)) {
    case TaskButton::checkIn:
    // Both check-in states open the same jump, so both are blocked while one is running.
    case TaskButton::checkedIn: return !m_checkInBusy;
    case TaskButton::bind:
    case TaskButton::go: return true;
    default: return false;
    }
}

QCoro::Task<> PointsMallLogic::handleTaskTap(TaskEntity task)
{
    auto self = shared_from_this();
    const JumpTask jump = jumpTaskOf(task);
    const bool checkIn = AppJumpUtil::isCircleCheckInTask(jump);
    // Only check-ins exclude each other. Other jumps may overlap, and then the shared request key
    // lets just the latest one reload.
    if (checkIn && m_checkInBusy) co_return;
    if (checkIn) {
        m_checkInBusy = true;
        changed();
    }
    // Taken before the jump, so a session that changes during it is noticed and the reload is
    // skipped.
    const AccountRequestGuard::Check check = accountRequest(QStringLiteral("pointsTaskJump"));
    try {
        QCoro::Task<> jumping = AppJumpUtil::jumpTask(jump);
        co_await std::move(jumping);
    } catch (...) {
        // The busy state is lifted before the exception goes on to the caller; otherwise the
        // check-in button would stay inactive.
        if (checkIn) {
            self->m_checkInBusy = false;
            self->changed();
        }
        throw;
    }
    if (!self->isOpen()) co_return;
    if (checkIn) {
        self->m_checkInBusy = false;
        self->changed();
    }
    if (!check()) co_return;
    // The jump may have completed the task, so the lists are fetched again, without a toast or the
    // loading state.
    QCoro::Task<> reloading = self->loadHome(false, false);
    co_await std::move(reloading);
}
