#pragma once

// What the wardrobe shows, as plain values: its state (section, filters, the reward it
// focuses on, the local previews) and how a new home or account session changes it; the
// tiles of the outfit and nest sections with every state line, badge, gift note, button
// label and enabling rule; the empty text; the "恢复默认小窝" rule; and the grid metrics
// (columns, tile and line heights, which tiles have more to read) measured once per
// layout. No widget and no request here: the panel builds from these.

#include <QFont>
#include <QList>
#include <QMap>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QSet>
#include <QString>

#include <optional>

struct PetHomeEntity;
struct PetKeepsakeRewardEntity;

// Outfits tried on locally: one code per slot.
class PetOutfitPreview {
public:
    // Only codes the built-in outfit table places in a slot.
    void select(const QString &code);
    void clear() { m_codes.clear(); }
    QString resolve(const QString &slot, const QString &fallback) const { return m_codes.value(slot, fallback); }
    bool active() const { return !m_codes.isEmpty(); }

private:
    QMap<QString, QString> m_codes;
};

struct PetWardrobeState {
    QString section = QStringLiteral("head"); // "head", "chest" or "nest"
    QString filter = QStringLiteral("all");   // "all", "owned" or "unowned"
    QString theme;                            // empty: every theme
    bool focus = false;
    std::optional<QString> nestPreview;
    PetOutfitPreview outfitPreview;
    qint64 sessionGeneration = 0;

    // Focused on `reward` when given: its theme, and the section of its first missing outfit
    // (the nests when none).
    static PetWardrobeState start(const PetHomeEntity &home, const PetKeepsakeRewardEntity *reward, qint64 generation);
    // A new home or session: clears what no longer matches. True when the hint must close.
    bool update(const PetHomeEntity &before, const PetHomeEntity &after, bool sameSnapshot, qint64 generation);
    void resetPreviews()
    {
        outfitPreview.clear();
        nestPreview.reset();
    }
    bool previewing() const { return outfitPreview.active() || nestPreview.has_value(); }
    // The nest the preview stage shows.
    QString previewNest(const PetHomeEntity &home) const;
};

struct PetWardrobeTile {
    enum class Action { none, equip, takeOff, buy, select, acquire };

    QString code;
    QString name;
    QString status;
    QString badge;   // empty: none
    QString note;    // empty: none
    QString picture; // the image path
    QString buttonLabel;
    bool enabled = false;
    Action action = Action::none;

    // The second line: the badge when there is one, else the status.
    QString secondLine() const { return badge.isEmpty() ? status : badge; }
};

namespace petwardrobe {

inline constexpr const char *kAllCollected = "目标外观已收齐";
inline constexpr const char *kNothingHere = "当前筛选下暂无外观";

struct Filter {
    QString filter = QStringLiteral("all");
    QString theme;
    std::optional<QSet<QString>> focusCodes; // while focused: the reward's missing codes
};

// Code → requirement of every reward not granted yet (a later reward wins).
QMap<QString, QString> giftNotes(const PetHomeEntity &home);
QList<PetWardrobeTile> outfitTiles(const PetHomeEntity &home, const QString &section, const Filter &filter,
                                   bool sceneCanAct);
QList<PetWardrobeTile> nestTiles(const PetHomeEntity &home, const Filter &filter, bool canAct);
// "恢复默认小窝" above the nests.
bool offersDefaultNest(const PetHomeEntity &home, const QList<PetWardrobeTile> &shownNests);
QString emptyText(const PetHomeEntity &home, const PetKeepsakeRewardEntity *focusedReward);

} // namespace petwardrobe

// The grid's measures for one width, taken once before any tile is built: every tile is
// `tileWidth` × `tileHeight`, 12 apart.
struct WardrobeGridMetrics {
    static constexpr int kGap = 12;
    static constexpr int kPicture = 76;

    int columns = 1;
    int tileWidth = 0;
    int titleHeight = 0;  // th
    int lineHeight = 14;  // lh
    int buttonHeight = 48; // bh
    int infoHeight = 48;  // ih
    QList<bool> moreToRead;

    int tileHeight() const { return 118 + infoHeight + buttonHeight; }
    // `scale`: the text scale (a p-pixel font drawn at p × scale).
    static WardrobeGridMetrics measure(const QList<PetWardrobeTile> &items, int width, double scale);
};
