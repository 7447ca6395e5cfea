/*
 * Turns a visit snapshot into optional quotes for a snack or a gift, and action feedback into
 * short reaction texts. The two quote builders check permissions, ids and limits first and return
 * nothing when a check fails, so a quote they return has passed them all. Its arguments() then
 * writes the agreed terms as JSON; the target user id stays a field of the quote and is not among
 * them. The texts share amount(), whose rounded output also decides whether a gain counts as zero.
 */
#include "pages/pet/visit/pet_visit_quotes.h"

#include "data/pet/pet_clock.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_social_records.h"

#include <cmath>

namespace petvisit {

QString amount(double value)
{
    // Counting in whole tenths decides both value and format: 2.96 gives 30 and prints "3", 2.54
    // gives 25 and prints "2.5", and -0.04 gives 0 and prints "0" without a sign.
    const qint64 tenths = qint64(std::llround(value * 10));
    if (tenths % 10 == 0) return QString::number(tenths / 10);
    return QString::number(double(tenths) / 10.0, 'f', 1);
}

QString feedMessage(const PetActionFeedbackEntity &feedback)
{
    const QString a = amount(feedback.targetSatiety);
    // Tests the rounded text, so a gain of 0.04 counts as none and no "+0" is shown.
    if (a == QLatin1String("0")) return QStringLiteral("谢谢你的点心");
    return QStringLiteral("谢谢你的点心\n饱食 +") + a;
}

QString playMessage(const PetActionFeedbackEntity &feedback)
{
    const QString mine = amount(feedback.mood);
    const QString theirs = amount(feedback.targetMood);
    const bool mineZero = mine == QLatin1String("0");
    const bool theirsZero = theirs == QLatin1String("0");
    if (mineZero && theirsZero) return QStringLiteral("有你陪着真好");
    // Compares rounded texts: 1.04 and 0.96 both print "1" and share this line. Past it the two
    // differ, so at most one is zero and the list below has at least one part.
    if (mine == theirs) return QStringLiteral("一起玩真开心\n双方心情 +") + mine;
    QStringList parts;
    if (!mineZero) parts << QStringLiteral("我家 +") + mine;
    if (!theirsZero) parts << QStringLiteral("好友 +") + theirs;
    return QStringLiteral("一起玩真开心\n心情：") + parts.join(QStringLiteral(" · "));
}

const QList<QPair<QString, QString>> &giftNotes()
{
    static const QList<QPair<QString, QString>> notes = {{QStringLiteral("cheer"), QStringLiteral("今天也加油")},
                                                         {QStringLiteral("rest"), QStringLiteral("写累了歇一会")},
                                                         {QStringLiteral("thanks"), QStringLiteral("谢谢你的陪伴")}};
    return notes;
}

bool isGiftNote(const QString &code)
{
    for (const auto &note : giftNotes())
        if (note.first == code) return true;
    return false;
}

bool isGiftType(const QString &itemType)
{
    return itemType == QLatin1String("pet_food") || itemType == QLatin1String("pet_toy")
           || itemType == QLatin1String("pet_medicine");
}

qint64 dayRefreshDelay(qint64 serverTime)
{
    constexpr qint64 kDay = 86'400'000;
    constexpr qint64 kOffset = 28'800'000; // UTC+8
    // Example: serverTime 0 is 08:00 in UTC+8, so the remainder is 28,800,000 and the result
    // 57,600,200.
    qint64 remainder = (serverTime + kOffset) % kDay;
    // The % operator keeps the sign of its left side; without this step a negative sum would give
    // a wait longer than a day.
    if (remainder < 0) remainder += kDay;
    return kDay - remainder + 200;
}

} // namespace petvisit

std::optional<PetFeedQuote> PetFeedQuote::fromVisit(const PetVisitEntity &visit)
{
    if (!visit.canFeed || visit.friendEntity.userId <= 0 || visit.feedDone || visit.serverTime <= 0 || visit.feedAmount <= 0)
        return std::nullopt;
    PetFeedQuote quote;
    quote.targetUserId = visit.friendEntity.userId;
    quote.expectedDay = PetClock::day(visit.serverTime);
    quote.expectedAmount = visit.feedAmount;
    // A free snack wins even when paid ones are left, and expectedGold stays 0.
    if (visit.freeFeeds > 0) {
        quote.free = true;
        return quote;
    }
    if (visit.paidFeeds > 0 && visit.feedGold > 0) {
        quote.expectedGold = visit.feedGold;
        return quote;
    }
    return std::nullopt;
}

core::Json PetFeedQuote::arguments() const
{
    core::Json args{{"expectedDay", expectedDay.toStdString()}, {"mode", free ? "free" : "paid"}};
    if (!free) {
        args["expectedGold"] = expectedGold;
        args["expectedAmount"] = expectedAmount;
    }
    return args;
}

std::optional<PetGiftQuote> PetGiftQuote::fromSelection(const PetVisitEntity &visit, const PetItemEntity &item,
                                                        const QString &noteCode)
{
    if (!visit.canGift || visit.giftDone || visit.friendEntity.userId <= 0 || visit.serverTime <= 0) return std::nullopt;
    if (item.id <= 0 || item.quantity <= 0 || item.giftableQuantity <= 0 || item.effectValue <= 0) return std::nullopt;
    // The whole effect must fit: an allowance of 5 refuses an item worth 6 but accepts one worth
    // 5.
    if (visit.allowanceOf(item.itemType) < item.effectValue) return std::nullopt;
    if (!petvisit::isGiftType(item.itemType) || !petvisit::isGiftNote(noteCode)) return std::nullopt;
    PetGiftQuote quote;
    quote.targetUserId = visit.friendEntity.userId;
    quote.lotId = item.id;
    quote.itemName = item.name;
    quote.expectedDay = PetClock::day(visit.serverTime);
    quote.noteCode = noteCode;
    return quote;
}

core::Json PetGiftQuote::arguments() const
{
    return core::Json{{"lotId", lotId}, {"noteCode", noteCode.toStdString()}, {"expectedDay", expectedDay.toStdString()}};
}
