/*
 * Turns a PetHomeEntity snapshot and the view's filters into what the wardrobe shows: tiles with
 * their texts, button states and actions, then the pixel sizes of a grid that holds them.
 * PetWardrobeState carries the section, the focus and the local previews from one snapshot to the
 * next, and update() drops the previews that a new snapshot has overtaken. The tile builders only
 * read the home; gold, ownership and hatching are judged again at each build, so tiles are stale
 * once the home changes. WardrobeGridMetrics::measure() takes finished tiles and needs only a
 * width and a text scale.
 */
#include "pages/pet/wardrobe/pet_wardrobe_rules.h"

#include "entity/pet/pet_home_entity.h"
#include "pages/pet/art/pet_nests.h"
#include "pages/pet/art/pet_outfits.h"
#include "utils/theme_util.h"

#include <QHash>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

// Holds one code per slot, so a second pick for a slot replaces the first and leaves other slots
// alone. A code for which PetOutfits knows no slot is ignored.
void PetOutfitPreview::select(const QString &code)
{
    const QString slot = PetOutfits::slotOf(code);
    if (!slot.isEmpty()) m_codes.insert(slot, code);
}

// A null reward gives the default state with only the session generation set. With a reward, the
// theme and section are chosen so that something it still lacks is in view.
PetWardrobeState PetWardrobeState::start(const PetHomeEntity &home, const PetKeepsakeRewardEntity *reward, qint64 generation)
{
    PetWardrobeState state;
    state.sessionGeneration = generation;
    if (!reward) return state;
    state.focus = true;
    state.theme = reward->theme;
    // Stands when none of the home's outfits is among the missing codes. Otherwise the first
    // missing outfit in home order picks the section, so a reward lacking both a chest piece and a
    // nest opens on the chest piece's slot.
    state.section = QStringLiteral("nest");
    for (const PetOutfitEntity &outfit : home.outfits) {
        if (reward->missingCodes.contains(outfit.code)) {
            state.section = outfit.slot;
            break;
        }
    }
    return state;
}

// Returns false only for the same snapshot within the same session. The two previews fall
// separately: a new equipment version clears the outfit preview but keeps a nest being tried, and
// a changed nest does the reverse. A new session clears both, since they were made against another
// home.
bool PetWardrobeState::update(const PetHomeEntity &before, const PetHomeEntity &after, bool sameSnapshot, qint64 generation)
{
    const bool sessionChanged = generation != sessionGeneration;
    if (sessionChanged || before.equipment.version != after.equipment.version) outfitPreview.clear();
    if (sessionChanged || before.nest.code != after.nest.code || before.nest.version != after.nest.version)
        nestPreview.reset();
    // Stored only after the comparison above; set earlier, sessionChanged would never be true.
    sessionGeneration = generation;
    return !sameSnapshot || sessionChanged;
}

// A nest being tried wins over the home's own. Without one, an unhatched pet (hatchedAt below 1)
// yields an empty code even if the home names a nest.
QString PetWardrobeState::previewNest(const PetHomeEntity &home) const
{
    if (nestPreview) return *nestPreview;
    return home.pet.hatchedAt < 1 ? QString() : home.nest.code;
}

namespace petwardrobe {

namespace {

// A filter other than "all" and "owned" keeps just the pieces not owned yet.
bool passesOwnership(const QString &filter, bool owned)
{
    return filter == QLatin1String("all") || owned == (filter == QLatin1String("owned"));
}

} // namespace

// Maps a gift's code to the requirement that earns it, leaving out rewards already granted. If two
// pending rewards give the same code, the later one's text is kept.
QMap<QString, QString> giftNotes(const PetHomeEntity &home)
{
    QMap<QString, QString> notes;
    for (const PetKeepsakeRewardEntity &reward : home.keepsakeRewards)
        if (reward.grantedAt == 0 && !reward.code.isEmpty()) notes.insert(reward.code, reward.requirement);
    return notes;
}

QList<PetWardrobeTile> outfitTiles(const PetHomeEntity &home, const QString &section, const Filter &filter, bool sceneCanAct)
{
    const QMap<QString, QString> notes = giftNotes(home);
    const bool canAct = sceneCanAct && home.pet.hatchedAt > 0;
    QList<PetWardrobeTile> tiles;
    for (const PetOutfitEntity &outfit : home.outfits) {
        // The slot in the home and the slot PetOutfits derives from the code must agree, because
        // PetOutfitPreview::select files a pick under the derived one.
        if (outfit.slot != section || PetOutfits::slotOf(outfit.code) != section) continue;
        if (!passesOwnership(filter.filter, outfit.owned)) continue;
        if (!filter.theme.isEmpty() && outfit.theme != filter.theme) continue;
        // Under focus an owned piece is left out as well, so a piece disappears from the list once
        // it has been obtained.
        if (filter.focusCodes && (!filter.focusCodes->contains(outfit.code) || outfit.owned)) continue;
        const bool exclusive = !outfit.unlockHint.isEmpty();
        PetWardrobeTile tile;
        tile.code = outfit.code;
        tile.name = outfit.name;
        // The order of the cases matters: ownership hides the unlock hint, and the hint hides the
        // price.
        if (outfit.owned && outfit.equipped) tile.status = QStringLiteral("穿戴中");
        else if (outfit.owned) tile.status = QStringLiteral("已拥有");
        else if (exclusive) tile.status = outfit.unlockHint;
        else if (outfit.available) tile.status = QStringLiteral("%1 积分").arg(outfit.priceGold);
        else tile.status = QStringLiteral("暂未出售");
        if (!outfit.owned && exclusive) tile.badge = QStringLiteral("写作专属");
        if (!outfit.owned) tile.note = notes.contains(outfit.code) ? QStringLiteral("小礼可得 · ") + notes.value(outfit.code) : QString();
        tile.picture = QStringLiteral("assets/pet/quillo-outfits-v02/images/") + outfit.code + QStringLiteral(".png");
        const bool affordable = home.gold >= outfit.priceGold;
        if (outfit.equipped) tile.buttonLabel = QStringLiteral("卸下");
        else if (outfit.owned) tile.buttonLabel = QStringLiteral("穿戴");
        else if (exclusive) tile.buttonLabel = QStringLiteral("写作专属");
        else if (outfit.available) tile.buttonLabel = affordable ? QStringLiteral("购买") : QStringLiteral("积分不足");
        else tile.buttonLabel = QStringLiteral("暂未出售");
        // Gold counts only for pieces not owned. With 300 gold, an outfit priced 500 is disabled,
        // while an owned one can still be put on or taken off.
        tile.enabled = canAct && (outfit.owned || (outfit.available && affordable));
        if (outfit.owned) tile.action = outfit.equipped ? PetWardrobeTile::Action::takeOff : PetWardrobeTile::Action::equip;
        else tile.action = PetWardrobeTile::Action::buy;
        // Keeps action and enabled in step: a disabled tile never carries an action to run.
        if (!tile.enabled) tile.action = PetWardrobeTile::Action::none;
        tiles.append(tile);
    }
    return tiles;
}

// Works like outfitTiles, but canAct is taken as given: hatching is not looked at here.
QList<PetWardrobeTile> nestTiles(const PetHomeEntity &home, const Filter &filter, bool canAct)
{
    const QMap<QString, QString> notes = giftNotes(home);
    QList<PetWardrobeTile> tiles;
    for (const PetNestEntity &nest : home.nests) {
        // A nest without artwork gets no tile, as there would be no picture to draw.
        if (!PetNests::asset(nest.code)) continue;
        if (!passesOwnership(filter.filter, nest.owned)) continue;
        if (!filter.theme.isEmpty() && nest.theme != filter.theme) continue;
        if (filter.focusCodes && (!filter.focusCodes->contains(nest.code) || nest.owned)) continue;
        const bool isDefault = nest.unlockType == QLatin1String("default");
        const bool growth = nest.unlockType == QLatin1String("growth");
        const bool exclusive = nest.requiredWritingWeeks >= 1;
        const bool affordable = home.gold >= nest.priceGold;
        PetWardrobeTile tile;
        tile.code = nest.code;
        tile.name = nest.name;
        if (nest.owned) tile.status = nest.selected ? QStringLiteral("使用中") : QStringLiteral("已拥有");
        else if (isDefault) tile.status = QStringLiteral("孵化后赠送");
        else if (exclusive) tile.status = nest.unlockHint;
        else if (nest.available && growth) tile.status = nest.unlocked ? QStringLiteral("成长礼物") : nest.stageName + QStringLiteral("后领取");
        else if (nest.available) tile.status = QStringLiteral("%1 积分").arg(nest.priceGold);
        else tile.status = QStringLiteral("暂未开放");
        if (nest.owned || isDefault) tile.badge.clear();
        else if (exclusive) tile.badge = QStringLiteral("写作专属");
        else if (nest.available && growth && !nest.unlocked) tile.badge = QStringLiteral("未解锁");
        if (!nest.owned && notes.contains(nest.code)) tile.note = QStringLiteral("小礼可得 · ") + notes.value(nest.code);
        tile.picture = PetNests::image(nest.code);
        if (nest.selected) tile.buttonLabel = QStringLiteral("使用中");
        else if (nest.owned) tile.buttonLabel = QStringLiteral("使用");
        else if (isDefault) tile.buttonLabel = QStringLiteral("待孵化");
        else if (exclusive) tile.buttonLabel = QStringLiteral("写作专属");
        else if (nest.available && growth) tile.buttonLabel = nest.unlocked ? QStringLiteral("免费领取") : QStringLiteral("未解锁");
        else if (nest.available) tile.buttonLabel = affordable ? QStringLiteral("购买") : QStringLiteral("积分不足");
        else tile.buttonLabel = QStringLiteral("暂未开放");
        // Gold is checked only for nests of type "points", so an unlocked growth nest can be
        // claimed with 0 gold. The default nest is not obtainable here; it becomes selectable once
        // owned.
        const bool obtainable = nest.available && nest.unlocked && !isDefault
                                && (nest.unlockType != QLatin1String("points") || affordable);
        tile.enabled = canAct && !nest.selected && (nest.owned || obtainable);
        tile.action = !tile.enabled ? PetWardrobeTile::Action::none
                      : nest.owned  ? PetWardrobeTile::Action::select
                                    : PetWardrobeTile::Action::acquire;
        tiles.append(tile);
    }
    return tiles;
}

// Offers the way back to the default nest only when another nest is in use and the default has no
// tile among those shown, for example because a theme filter hides it. An empty current code
// offers nothing.
bool offersDefaultNest(const PetHomeEntity &home, const QList<PetWardrobeTile> &shownNests)
{
    const QString current = home.nest.code;
    if (current.isEmpty() || current == QLatin1String(PetNests::kDefault)) return false;
    for (const PetWardrobeTile &tile : shownNests)
        if (tile.code == QLatin1String(PetNests::kDefault)) return false;
    return true;
}

// The "all collected" text needs each missing code to be owned as an outfit or a nest; a code
// found in neither list counts as not owned. An empty missing list counts as collected.
QString emptyText(const PetHomeEntity &home, const PetKeepsakeRewardEntity *focusedReward)
{
    if (focusedReward) {
        bool allOwned = true;
        for (const QString &code : focusedReward->missingCodes) {
            bool owned = false;
            for (const PetOutfitEntity &outfit : home.outfits) owned = owned || (outfit.code == code && outfit.owned);
            for (const PetNestEntity &nest : home.nests) owned = owned || (nest.code == code && nest.owned);
            if (!owned) {
                allOwned = false;
                break;
            }
        }
        if (allOwned) return QString::fromUtf8(kAllCollected);
    }
    return QString::fromUtf8(kNothingHere);
}

} // namespace petwardrobe

namespace {

// The size of a text kept on one line: its height in whole pixels, and whether it is wider than
// its space and will be elided.
struct PetGridMeasure {
    int height = 0;
    bool cut = false;
};

// A factor of 0 takes the font's natural height; otherwise the height is pixel size times factor,
// so 12 px at 1.5 gives 18. The font must be sized in pixels, as Qt reports -1 for one sized in
// points. The 0.01 keeps a text that fits exactly from counting as cut through rounding.
PetGridMeasure petGridOneLine(const QString &text, const QFont &font, double width, double lineHeightFactor)
{
    const QFontMetricsF metrics(font);
    const double line = lineHeightFactor > 0 ? font.pixelSize() * lineHeightFactor : metrics.height();
    return {int(std::ceil(line)), metrics.horizontalAdvance(text) > width + 0.01};
}

// Qt's wrapped box serves only to count lines; the height then comes from the factor. Two lines at
// 14 px and 1.3 make 36.4, rounded up to 37. The box lacks the leading after its last line, hence
// round rather than floor.
int petGridWrapped(const QString &text, const QFont &font, double width, double lineHeightFactor)
{
    const QFontMetricsF metrics(font);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::AlignCenter | Qt::TextWordWrap, text);
    const double lines = std::max(1.0, std::round(box.height() / metrics.lineSpacing()));
    return int(std::ceil(lines * font.pixelSize() * lineHeightFactor));
}

// Never below one pixel, since Qt rejects a pixel size of 0.
QFont petGridFont(int pixels, double scale, QFont::Weight weight)
{
    return ThemeUtil::uiFont(std::max(1, int(std::round(pixels * scale))), weight);
}

} // namespace

// Heights are the maximum over the items, which makes the tiles equal. With a gap of 12, width 360
// at scale 1 gives two columns of 174, with 148 left for text.
WardrobeGridMetrics WardrobeGridMetrics::measure(const QList<PetWardrobeTile> &items, int width, double scale)
{
    WardrobeGridMetrics m;
    // Reached above a scale of about 1.43; such text gets a single column whatever the width.
    const bool large = 14 * scale > 20;
    m.columns = (width < 280 || large) ? 1 : 2;
    m.tileWidth = (width - kGap * (m.columns - 1)) / m.columns;
    const double x = m.tileWidth - 26;
    const QFont title = petGridFont(14, scale, QFont::DemiBold);
    const QFont second = petGridFont(12, scale, QFont::Normal);
    const QFont button = petGridFont(14, scale, QFont::DemiBold);
    QList<PetGridMeasure> names, lines;
    names.reserve(items.size());
    lines.reserve(items.size());
    int buttonText = 0;
    // A catalogue repeats its names, statuses and button labels: each text is measured once.
    QHash<QString, PetGridMeasure> nameMeasures, lineMeasures;
    QHash<QString, int> buttonMeasures;
    for (const PetWardrobeTile &item : items) {
        auto name = nameMeasures.constFind(item.name);
        if (name == nameMeasures.cend()) name = nameMeasures.insert(item.name, petGridOneLine(item.name, title, x, 0));
        const QString secondLine = item.secondLine();
        auto line = lineMeasures.constFind(secondLine);
        if (line == lineMeasures.cend())
            line = lineMeasures.insert(secondLine, petGridOneLine(secondLine, second, x, 1.5));
        names.append(*name);
        lines.append(*line);
        m.titleHeight = std::max(m.titleHeight, names.last().height);
        m.lineHeight = std::max(m.lineHeight, lines.last().height);
        auto label = buttonMeasures.constFind(item.buttonLabel);
        if (label == buttonMeasures.cend())
            label = buttonMeasures.insert(item.buttonLabel, petGridWrapped(item.buttonLabel, button, x - 30.4, 1.3));
        buttonText = std::max(buttonText, *label);
    }
    // 26.4 is added around the label, with a floor of 48. One line (19) gives 46 and is raised to
    // 48; two lines (37) give 64.
    m.buttonHeight = std::max(48, int(std::ceil(buttonText + 26.4)));
    m.infoHeight = std::max(48, m.titleHeight + 4 + m.lineHeight);
    m.moreToRead.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PetWardrobeTile &item = items[i];
        // A badge that merely repeats the status adds nothing to read. The flags follow the order
        // of the items, so an index fits both lists.
        const bool more = !item.note.isEmpty() || (!item.badge.isEmpty() && item.badge != item.status) || names[i].cut
                          || lines[i].cut;
        m.moreToRead.append(more);
    }
    return m;
}
