/*
 * Decides when boarding may start or end and turns either into an Operation for the base class.
 * start() and end() test the state, fill in the request, the prompt, the recheck and the toasts,
 * and hand all of it to perform(). The recheck reads the home afresh, because the state may have
 * changed since the first test.
 */
#include "pages/pet/panels/pet_boarding_logic.h"

#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"

#include <QDateTime>

QString petBoardingTime(const PetBoardingEntity &boarding)
{
    if (boarding.expectedEndAt < 1) return QStringLiteral("等待更新");
    // The eight hours are added to the UTC clock, so the local zone plays no part: 1700000000000
    // is 22:13 on 14 November in UTC and shows as 11月15日 06:13 结束.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(boarding.expectedEndAt, Qt::UTC).addSecs(8 * 3600);
    return QStringLiteral("%1月%2日 %3 结束")
        .arg(at.date().month())
        .arg(at.date().day())
        .arg(at.time().toString(QStringLiteral("HH:mm")));
}

std::shared_ptr<PetBoardingLogic> PetBoardingLogic::create(Confirm confirm, Services services)
{
    // The constructor is private, so std::make_shared could not reach it.
    return owned(new PetBoardingLogic(std::move(confirm), std::move(services)));
}

PetBoardingLogic::PetBoardingLogic(Confirm confirm, Services services)
    : PetConfirmedAction(QString::fromLatin1(kTagPrefix), std::move(services)), m_confirm(std::move(confirm))
{
}

// Leaves busy() to canStart() and start(), so that the recheck inside an operation can use the
// same rule without it.
bool PetBoardingLogic::startAllowed() const
{
    // Has to come first, as home() is dereferenced right after it.
    if (!ready(false)) return false;
    const PetHomeEntity &now = *home();
    return now.pet.hatchedAt > 0 && now.status != QLatin1String("dead") && !now.boarding.active;
}

bool PetBoardingLogic::canEnd() const
{
    return !busy() && ready(false) && home()->boarding.active;
}

QCoro::Task<> PetBoardingLogic::start(PetBoardingPlanEntity plan)
{
    // Returns without a message when a condition fails. Gold equal to the price is enough: 300
    // buys a plan of 300, 299 does not.
    if (busy() || !startAllowed() || !plan.available || home()->gold < plan.priceGold) co_return;
    Operation op;
    op.action = QStringLiteral("boarding_start");
    op.args = {{"code", plan.code.toStdString()},
               {"expectedGold", plan.priceGold},
               {"expectedDurationMillis", plan.durationMillis}};
    // A copy, so the prompt's callback does not reach through this object.
    const Confirm confirm = m_confirm;
    const PetBoardingPrompt prompt{QStringLiteral("%1 天托管").arg(plan.days),
                                   QStringLiteral("属性保持，暂停照料奖励。\n提前结束不退积分。"),
                                   QStringLiteral("%1 积分 · 开始托管").arg(plan.priceGold), QStringLiteral("再想想"), tag()};
    if (confirm) op.confirm = [confirm, prompt] { return confirm(prompt); };
    op.recheck = [this] { return startAllowed(); };
    op.recheckToast = QStringLiteral("状态已更新，请刷新");
    op.successToast = QStringLiteral("托管已开始");
    QCoro::Task<> running = perform(std::move(op));
    co_await std::move(running);
}

QCoro::Task<> PetBoardingLogic::end()
{
    if (!canEnd()) co_return;
    // Ties the request to the boarding that was active when the prompt opened. If that one ends
    // and another begins meanwhile, the ids differ and the recheck gives false.
    const QString boardingId = home()->boarding.id;
    Operation op;
    op.action = QStringLiteral("boarding_end");
    op.args = {{"boardingId", boardingId.toStdString()}};
    const Confirm confirm = m_confirm;
    const PetBoardingPrompt prompt{QStringLiteral("提前结束托管"), QStringLiteral("结束后恢复日常照料。\n剩余时长作废，不退积分。"),
                                   QStringLiteral("结束托管"), QStringLiteral("继续托管"), tag()};
    if (confirm) op.confirm = [confirm, prompt] { return confirm(prompt); };
    op.recheck = [this, boardingId] { return ready(false) && home()->boarding.active && home()->boarding.id == boardingId; };
    op.recheckToast = QStringLiteral("状态已更新，请刷新");
    op.successToast = QStringLiteral("托管已结束");
    QCoro::Task<> running = perform(std::move(op));
    co_await std::move(running);
}
