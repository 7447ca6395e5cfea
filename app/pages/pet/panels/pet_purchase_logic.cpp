/*
 * Turns a request for an item, an outfit or a revival into an Operation: an action with its
 * arguments, a prompt, a recheck and toasts. The entry points test the current home first and
 * return silently when the purchase cannot go ahead; otherwise perform(), inherited from
 * PetConfirmedAction, runs the operation. The arguments repeat the price and other facts the
 * author was shown, so the request states what was agreed to. Items and outfits share purchase(),
 * while the revival builds its own operation because its recheck is stricter.
 */
#include "pages/pet/panels/pet_purchase_logic.h"

#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"

// An unknown type falls through to the "饱食" wording instead of failing; "pet_medicine" with 15
// gives "健康最多 +15".
QString petEffectText(const QString &itemType, qint64 effectValue)
{
    QString word = QStringLiteral("饱食");
    if (itemType == QLatin1String("pet_toy")) word = QStringLiteral("心情");
    else if (itemType == QLatin1String("pet_medicine")) word = QStringLiteral("健康");
    return word + QStringLiteral("最多 +") + QString::number(effectValue);
}

std::shared_ptr<PetPurchaseLogic> PetPurchaseLogic::create(Confirm confirm, Services services)
{
    return owned(new PetPurchaseLogic(std::move(confirm), std::move(services)));
}

PetPurchaseLogic::PetPurchaseLogic(Confirm confirm, Services services)
    : PetConfirmedAction(QString::fromLatin1(kTagPrefix), std::move(services)), m_confirm(std::move(confirm))
{
}

std::function<QCoro::Task<bool>()> PetPurchaseLogic::asking(PetPurchasePrompt prompt) const
{
    // The lambda captures this local copy and not `this`, so the prompt can be shown without
    // reaching back into the object.
    const Confirm confirm = m_confirm;
    if (!confirm) return {};
    return [confirm, prompt] { return confirm(prompt); };
}

QCoro::Task<> PetPurchaseLogic::purchase(QString action, core::Json args, QString name, QString detail, qint64 price,
                                         QString successToast)
{
    Operation op;
    op.action = std::move(action);
    op.args = std::move(args);
    // With the name "苹果" and a price of 30, the title reads "购买苹果" and the button "30 积分 · 购买".
    op.confirm = asking({QStringLiteral("购买") + name, detail, QStringLiteral("%1 积分 · 购买").arg(price), tag()});
    op.recheck = [this] { return ready(true); };
    op.recheckToast = QStringLiteral("状态已更新，请重新确认");
    op.successToast = std::move(successToast);
    QCoro::Task<> running = perform(std::move(op));
    co_await std::move(running);
}

QCoro::Task<> PetPurchaseLogic::buy(PetItemEntity item)
{
    // Only a stock of exactly 0 counts as sold out, and points equal to the price are enough: 30
    // points buy an item at 30, 29 do not. ready() is tested before home() is dereferenced, so
    // keep that order.
    if (busy() || !ready(true) || item.stock == 0 || home()->gold < item.priceGold) co_return;
    core::Json args = {{"goodsId", item.id},
                       {"expectedGold", item.priceGold},
                       {"expectedItemType", item.itemType.toStdString()},
                       {"expectedEffectValue", item.effectValue}};
    const QString detail =
        QStringLiteral("放入背包，使用后") + petEffectText(item.itemType, item.effectValue) + QStringLiteral("。");
    QCoro::Task<> buying =
        purchase(QStringLiteral("buy"), std::move(args), item.name, detail, item.priceGold, QStringLiteral("已放入背包"));
    co_await std::move(buying);
}

QCoro::Task<> PetPurchaseLogic::buyOutfit(PetOutfitEntity outfit)
{
    // An outfit can be bought once: one already owned is refused here, before a prompt appears.
    if (busy() || !ready(true) || !outfit.available || outfit.owned || home()->gold < outfit.priceGold) co_return;
    core::Json args = {{"code", outfit.code.toStdString()}, {"expectedGold", outfit.priceGold}};
    QCoro::Task<> buying = purchase(QStringLiteral("outfit_buy"), std::move(args), outfit.name,
                                    QStringLiteral("永久拥有，仅改变外观。"), outfit.priceGold, QStringLiteral("已放入衣橱"));
    co_await std::move(buying);
}

QCoro::Task<> PetPurchaseLogic::revivePaid()
{
    if (!canAct()) co_return;
    const PetHomeEntity &now = *home();
    if (now.status != QLatin1String("dead") || now.gold < now.rules.reviveGold) co_return;
    // The time of death and the price are copied before the prompt, because the home behind `now`
    // can change while the author decides. The time identifies this death in both the arguments
    // and the recheck.
    const qint64 diedAt = now.pet.diedAt;
    const qint64 price = now.rules.reviveGold;
    Operation op;
    op.action = QStringLiteral("revive_paid");
    op.args = {{"expectedGold", price}, {"expectedDeathAt", diedAt}};
    op.confirm = asking({QStringLiteral("复活奎洛"), QStringLiteral("保留名字、成长和背包，复活后保护 24 小时。"),
                         QStringLiteral("%1 积分 · 复活").arg(price), tag()});
    // Still the same death: a revival elsewhere (or a later death) needs a new look.
    op.recheck = [this, diedAt] {
        return ready(true) && home()->status == QLatin1String("dead") && home()->pet.diedAt == diedAt;
    };
    op.recheckToast = QStringLiteral("状态已更新，请重新确认");
    QCoro::Task<> running = perform(std::move(op));
    co_await std::move(running);
}
