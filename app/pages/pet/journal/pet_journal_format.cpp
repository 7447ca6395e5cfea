/*
 * Turns the journal's records into display texts and filtered, ordered lists, without any widget.
 * The functions keep no state besides constant filter lists, so a result depends only on the
 * record and filter key passed in. Filter keys tie the parts together: the same key picks a tab's
 * label and the rows kept under it. Locating a targeted reward runs the same filter and sort as
 * the visible list, so the computed position matches the screen.
 */
#include "pages/pet/journal/pet_journal_format.h"

#include <algorithm>
#include <cmath>

namespace {

// Label and unit bring their own spaces, so the number is joined to them directly.
QString petJournalCount(const char *label, qint64 value, const char *unit)
{
    return QString::fromUtf8(label) + QString::number(value) + QString::fromUtf8(unit);
}

} // namespace

QString petJournalGain(double value)
{
    // Written as a negated comparison so that NaN fails it too; the second test rejects infinity.
    // Losses and zero also give an empty text.
    if (!(value >= 0.1) || !std::isfinite(value)) return {};
    // Rounding to tenths comes before the whole-number test: 1.46 becomes 15 tenths and prints
    // "+1.5", while 1.96 becomes 20 tenths and prints "+2" without a decimal.
    const double tenths = std::round(value * 10.0);
    if (std::fmod(tenths, 10.0) != 0.0) return QStringLiteral("+") + QString::number(tenths / 10.0, 'f', 1);
    return QStringLiteral("+") + QString::number(qint64(tenths / 10.0));
}

QString petDiaryDayLine(const PetDiaryDayEntity &day)
{
    QString line = day.words >= 1 ? petJournalCount("写下 ", day.words, " 字") : QStringLiteral("陪伴的一天");
    if (day.careTiers >= 1) line += petJournalCount(" · 照料 ", day.careTiers, " 档");
    return line;
}

// Strokes, boarding and revivals appear without their counts here; petDiaryDetailLines gives the
// numbers.
QString petDiaryActivityLine(const PetDiaryDayEntity &day)
{
    QStringList parts;
    if (day.feeds > 0) parts << petJournalCount("喂食 ", day.feeds, " 次");
    if (day.toys > 0) parts << petJournalCount("玩具 ", day.toys, " 次");
    if (day.medicines > 0) parts << petJournalCount("用药 ", day.medicines, " 次");
    if (day.strokes > 0) parts << QStringLiteral("抚摸照料");
    if (day.boardingStarts > 0) parts << QStringLiteral("开始托管");
    if (day.boardingEnds > 0) parts << QStringLiteral("结束托管");
    if (day.revivals > 0) parts << QStringLiteral("再次相逢");
    return parts.join(QStringLiteral(" · "));
}

// Zero entries are left out, so a line exists only if it has something to say. A day with 1200
// words, growth 3 and 2 feeds gives "写下 1200 字", "成长 +3" and "喂食 2 次".
QStringList petDiaryDetailLines(const PetDiaryDayEntity &day)
{
    QStringList lines;
    if (day.words > 0) lines << petJournalCount("写下 ", day.words, " 字");
    QStringList care;
    if (day.careTiers > 0) care << petJournalCount("照料 ", day.careTiers, " 档");
    if (day.growth > 0) care << QStringLiteral("成长 +") + QString::number(day.growth);
    if (!care.isEmpty()) lines << care.join(QStringLiteral(" · "));
    const struct {
        const char *label;
        qint64 value;
    } counts[] = {{"喂食 ", day.feeds},           {"玩具 ", day.toys},
                  {"用药 ", day.medicines},       {"抚摸照料 ", day.strokes},
                  {"开始托管 ", day.boardingStarts}, {"结束托管 ", day.boardingEnds},
                  {"再次相逢 ", day.revivals}};
    for (const auto &c : counts)
        if (c.value > 0) lines << petJournalCount(c.label, c.value, " 次");
    // The three gains share one line, and petJournalGain decides which are large enough to appear.
    QStringList vitals;
    if (const QString g = petJournalGain(day.health); !g.isEmpty()) vitals << QStringLiteral("健康 ") + g;
    if (const QString g = petJournalGain(day.satiety); !g.isEmpty()) vitals << QStringLiteral("饱食 ") + g;
    if (const QString g = petJournalGain(day.mood); !g.isEmpty()) vitals << QStringLiteral("心情 ") + g;
    if (!vitals.isEmpty()) lines << vitals.join(QStringLiteral(" · "));
    return lines;
}

// ---- weekly writing ----

QString petWeeklyDayName(int index)
{
    // Index 0 is Monday; an index outside 0 to 6 gives an empty name.
    static const char *const names[] = {"一", "二", "三", "四", "五", "六", "日"};
    return index >= 0 && index < 7 ? QString::fromUtf8(names[index]) : QString();
}

// Each day is one bit, with the lowest bit for index 0. A mask of 5 (binary 101) marks the days 0
// and 2. The lower bound keeps out negative shift counts, which are undefined in C++.
bool petWeeklyQualified(const PetWeeklyWritingEntity &weekly, int index)
{
    return index >= 0 && index < 63 && ((weekly.qualifiedMask >> index) & 1) != 0;
}

// Whether the day counts comes from the mask alone; the word count is only reported and not
// compared with the daily goal.
QString petWeeklyDayLabel(const PetWeeklyWritingEntity &weekly, int index)
{
    const qint64 words = index >= 0 && index < weekly.dayWords.size() ? weekly.dayWords[index] : 0;
    return QStringLiteral("周") + petWeeklyDayName(index) + QStringLiteral("，")
           + (petWeeklyQualified(weekly, index) ? QStringLiteral("已达标") : QStringLiteral("未达标"))
           + QStringLiteral("，") + QString::number(words) + QStringLiteral(" 字");
}

QString petWeeklyRewardLine(const PetWeeklyWritingEntity &weekly)
{
    const QString gift = weekly.rewardName + QStringLiteral(" ×") + QString::number(weekly.rewardQuantity);
    return weekly.grantedAt < 1 ? QStringLiteral("完成自动送 ") + gift : gift + QStringLiteral(" 已送到背包");
}

// With no completed days the whole line is dropped, including the note about the delivered
// supplies.
QString petWeeklyPreviousLine(const PetWeeklyWritingEntity &weekly)
{
    if (weekly.previousCompletedDays <= 0) return {};
    QString line = QStringLiteral("上周写作 ") + QString::number(weekly.previousCompletedDays) + QStringLiteral(" 天");
    if (weekly.previousGrantedAt >= 1) line += QStringLiteral(" · 补给已送达");
    return line;
}

QString petWeeklyMilestoneState(const PetKeepsakeRewardEntity &milestone)
{
    return milestone.grantedAt < 1 ? milestone.progressText : QStringLiteral("已送达");
}

QString petWeeklyMilestoneGift(const PetKeepsakeRewardEntity &milestone)
{
    QString line = milestone.itemName + QStringLiteral(" ×") + QString::number(milestone.quantity);
    if (milestone.fallback) line += QStringLiteral(" · ") + milestone.replacementNote;
    return line;
}

// ---- keepsake rewards ----

const QStringList &petKeepsakeFilters()
{
    // The order here is the order of the tabs. A new key also needs its branch in
    // petKeepsakeFilterLabel and in petVisibleRewards, which otherwise give an empty label and an
    // empty list.
    static const QStringList filters = {QStringLiteral("pending"), QStringLiteral("collection"),
                                        QStringLiteral("received"), QStringLiteral("all")};
    return filters;
}

QString petKeepsakeFilterLabel(const QString &filter)
{
    if (filter == QLatin1String("pending")) return QStringLiteral("近期");
    if (filter == QLatin1String("collection")) return QStringLiteral("收藏");
    if (filter == QLatin1String("received")) return QStringLiteral("已送达");
    if (filter == QLatin1String("all")) return QStringLiteral("全部");
    return {};
}

// An ungranted reward of the "collection" group passes both "pending" and "collection". "received"
// is sorted by latest grant first, every other filter by highest progress first. An unknown filter
// keeps nothing.
QList<PetKeepsakeRewardEntity> petVisibleRewards(const QList<PetKeepsakeRewardEntity> &rewards, const QString &filter)
{
    QList<PetKeepsakeRewardEntity> out;
    for (const PetKeepsakeRewardEntity &r : rewards) {
        bool keep = false;
        if (filter == QLatin1String("pending")) keep = r.grantedAt == 0;
        else if (filter == QLatin1String("collection")) keep = r.grantedAt == 0 && r.group == QLatin1String("collection");
        else if (filter == QLatin1String("received")) keep = r.grantedAt >= 1;
        else if (filter == QLatin1String("all")) keep = true;
        if (keep) out << r;
    }
    // Stable: equal values keep the home's order.
    if (filter == QLatin1String("received"))
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.grantedAt > b.grantedAt; });
    else
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.progress > b.progress; });
    return out;
}

std::optional<PetKeepsakeReveal> petKeepsakeReveal(const QList<PetKeepsakeRewardEntity> &rewards, const QString &key)
{
    const auto found = std::find_if(rewards.begin(), rewards.end(), [&](const auto &r) { return r.key == key; });
    // An empty key is refused even if some reward has an empty key itself.
    if (key.isEmpty() || found == rewards.end()) return std::nullopt;
    PetKeepsakeReveal reveal;
    // The target is sought only under "pending" or "received", so the reveal never selects
    // "collection" or "all".
    reveal.filter = found->grantedAt < 1 ? QStringLiteral("pending") : QStringLiteral("received");
    const QList<PetKeepsakeRewardEntity> list = petVisibleRewards(rewards, reveal.filter);
    int index = 0;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].key == key) {
            index = i;
            break;
        }
    // Rounds up to whole batches of 6 so that the target is included: index 5 gives 6, index 6
    // gives 12 and index 13 gives 18.
    reveal.shown = (index / 6 + 1) * 6;
    return reveal;
}

// ---- story chapters ----

QString petStoryChapterState(const PetStoryChapterEntity &chapter)
{
    // The order of the tests matters: a chapter with anything completed reads "翻阅" even if it is
    // not unlocked, and the unlocking conditions appear only for a locked one.
    if (chapter.completed >= 1) return QStringLiteral("翻阅");
    if (chapter.unlocked) return QStringLiteral("写作后慢慢遇见");
    // A writing requirement shows progress: days 30 with 4 of 10 writing days gives "相伴 30 天 · 写作
    // 4 / 10 天". Without one, the same chapter reads "相伴 30 天后遇见".
    if (chapter.requiredWritingDays != 0)
        return QStringLiteral("相伴 ") + QString::number(chapter.days) + QStringLiteral(" 天 · 写作 ")
               + QString::number(chapter.writingDays) + QStringLiteral(" / ")
               + QString::number(chapter.requiredWritingDays) + QStringLiteral(" 天");
    if (chapter.days < 1) return QStringLiteral("随成长慢慢遇见");
    return QStringLiteral("相伴 ") + QString::number(chapter.days) + QStringLiteral(" 天后遇见");
}

QString petStoryChapterLine(const PetStoryChapterEntity &chapter)
{
    return QString::number(chapter.completed) + QStringLiteral(" / ") + QString::number(chapter.total)
           + QStringLiteral(" 篇 · ") + petStoryChapterState(chapter);
}

const QStringList &petStoryChapterFilters()
{
    static const QStringList filters = {QStringLiteral("current"), QStringLiteral("read"), QStringLiteral("all")};
    return filters;
}

QString petStoryChapterFilterLabel(const QString &filter)
{
    if (filter == QLatin1String("current")) return QStringLiteral("已开放");
    if (filter == QLatin1String("read")) return QStringLiteral("读过的");
    if (filter == QLatin1String("all")) return QStringLiteral("全部");
    return {};
}

QString petStoryChapterEmptyText(const QString &filter)
{
    if (filter == QLatin1String("current")) return QStringLiteral("暂无未完成的已开放章节");
    if (filter == QLatin1String("read")) return QStringLiteral("暂无读过的章节");
    return QStringLiteral("暂无故事章节");
}

// Works by exclusion, so an unknown filter keeps every chapter. An unlocked chapter with 2 of 5
// completed is under both "current" and "read"; at 5 of 5 it leaves "current".
QList<PetStoryChapterEntity> petVisibleChapters(const QList<PetStoryChapterEntity> &chapters, const QString &filter)
{
    QList<PetStoryChapterEntity> out;
    for (const PetStoryChapterEntity &c : chapters) {
        if (filter == QLatin1String("current") && !(c.unlocked && c.completed < c.total)) continue;
        if (filter == QLatin1String("read") && !(c.completed > 0)) continue;
        out << c;
    }
    return out;
}

PetMemoryArtChoice petMemoryArt(const PetMemoryEntity &memory)
{
    // Art and outfits are taken together or not at all. For this version an empty art falls back
    // to "idle" but keeps the outfits.
    if (memory.assetVersion == QLatin1String("quillo-v02"))
        return {memory.art.isEmpty() ? QStringLiteral("idle") : memory.art, memory.head, memory.chest};
    return {QStringLiteral("idle"), QString(), QString()};
}
