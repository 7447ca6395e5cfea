/*
 * Checks a nest change against the current home and hands it to perform() as an Operation with an
 * action, arguments, a confirm step and a recheck. Both entry points return silently when the
 * logic is busy, not ready or the request makes no sense, so callers get no reason back. Only
 * buying with points uses the real prompt.
 */
#include "pages/pet/wardrobe/pet_nest_logic.h"

#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_home_entity.h"

#include <algorithm>

namespace {

// Answers yes at once, so operations without a price fit the same confirm step as a purchase.
QCoro::Task<bool> unasked()
{
    co_return true;
}

} // namespace

std::shared_ptr<PetNestLogic> PetNestLogic::create(Confirm confirm, Services services)
{
    return owned(new PetNestLogic(std::move(confirm), std::move(services)));
}

PetNestLogic::PetNestLogic(Confirm confirm, Services services)
    : PetConfirmedAction(QString::fromLatin1(kTagPrefix), std::move(services)), m_confirm(std::move(confirm))
{
}

QCoro::Task<> PetNestLogic::select(QString code)
{
    if (busy() || !ready(true)) co_return;
    const PetHomeEntity &now = *home();
    if (code == now.nest.code) co_return;
    const bool owned = std::any_of(now.nests.cbegin(), now.nests.cend(),
                                   [&code](const PetNestEntity &nest) { return nest.code == code && nest.owned; });
    if (!owned) co_return;
    Operation op;
    op.action = QStringLiteral("nest_equip");
    // The version comes from the nest now in use, not from the one being selected.
    op.args = {{"code", code.toStdString()}, {"expectedVersion", now.nest.version}};
    op.confirm = [] { return unasked(); };
    // The entry guard's readiness test again, as a callback, because the state may change after
    // this point.
    op.recheck = [this] { return ready(true); };
    op.recheckToast = QStringLiteral("状态已更新，请刷新");
    op.successToast = code == QLatin1String("paper-nest") ? QStringLiteral("已恢复默认小窝") : QStringLiteral("已换好小窝");
    QCoro::Task<> running = perform(std::move(op));
    co_await std::move(running);
}

QCoro::Task<> PetNestLogic::acquire(PetNestEntity nest)
{
    if (busy() || !ready(true) || nest.owned || !nest.available || !nest.unlocked) co_return;
    if (nest.unlockType == QLatin1String("default")) co_return;
    Operation op;
    op.recheck = [this] { return ready(true); };
    op.recheckToast = QStringLiteral("状态已更新，请刷新");
    op.successToast = QStringLiteral("已获得小窝");
    if (nest.unlockType == QLatin1String("points")) {
        // Exactly enough is accepted: 100 gold buys a nest priced 100.
        if (home()->gold < nest.priceGold) co_return;
        op.action = QStringLiteral("nest_buy");
        op.args = {{"code", nest.code.toStdString()}, {"expectedGold", nest.priceGold}};
        const Confirm confirm = m_confirm;
        if (!confirm) co_return; // nobody to ask: nothing is bought unasked
        // Copies for the prompt's callback, which then depends on neither this object nor the
        // coroutine's parameter.
        const QString name = nest.name;
        const qint64 price = nest.priceGold;
        const QString promptTag = tag();
        op.confirm = [confirm, name, price, promptTag] { return confirm(name, price, promptTag); };
    } else {
        op.action = QStringLiteral("nest_claim");
        op.args = {{"code", nest.code.toStdString()}};
        op.confirm = [] { return unasked(); };
    }
    QCoro::Task<> running = perform(std::move(op));
    co_await std::move(running);
}
