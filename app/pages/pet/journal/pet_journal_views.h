#pragma once

// The journal's building blocks: the weekly writing agreement in full, a memory's row
// and a diary day's row, the detail of either, the keepsake rewards block and a memory's
// still picture. Every text that came from the service is shown as plain text. Views
// keep no pet state: the rewards block keeps only its own filter and count in a state
// its owner holds, so that rebuilds of the journal do not reset them.

#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_journal_records.h"
#include "pages/pet/journal/pet_journal_format.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PetArt;
class PetPressable;
class PetGameButton;
class PetPanelTabs;
class QPainter;
class QVBoxLayout;

// ---- the memory still ----

// A memory's art as one still picture, drawn from a process-wide cache keyed by art,
// outfits, asset version and size; on a miss the art is composed once (a still PetArt)
// and the picture taken into the cache, so rows never animate.
class PetMemoryStill : public QWidget {
public:
    PetMemoryStill(const PetMemoryEntity &memory, int side, QWidget *parent = nullptr);
    ~PetMemoryStill() override;

    QString cacheKey() const { return m_key; }
    bool cached() const;
    static QString keyFor(const PetMemoryEntity &memory, int side, qreal ratio);
    // Puts a picture in the cache (benchmarks, tests); empties it with a null picture.
    static void putCached(const QString &key, const QPixmap &picture);
    static void clearCache();
    static int cacheSize();
    static bool isCached(const QString &key);
    // Composes the still of `key` unless it is cached or on its way; `view` is repainted
    // when it comes.
    static void request(const QString &key, const PetMemoryArtChoice &art, int side, QWidget *view);
    // The cached still of `key` in `box`, else the animation's plain still picture.
    static void paint(QPainter &painter, const QRect &box, const QString &key, const QString &animation);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_key;
    int m_side;
    QString m_animation;
    QString m_head;
    QString m_chest;
};

// ---- rows and detail ----

// A plain-text paragraph whose lines stand `lineHeight` × the font size apart (the
// story's text and a memory's caption read at 1.7).
class PetJournalParagraph : public QLabel {
public:
    PetJournalParagraph(const QString &text, double px, const QColor &colour, double lineHeight,
                        Qt::Alignment alignment, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    double lineHeight() const { return m_lineHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_lineHeight;
    QColor m_colour;
};

class PetMemoryTile : public QWidget {
public:
    static constexpr int kArtSide = 64;
    PetMemoryTile(const PetMemoryEntity &memory, std::function<void()> onTap, QWidget *parent = nullptr);
    PetPressable *pressable() const { return m_pressable; }
    // The row draws its still itself (one widget less per row).
    const QString &stillKey() const { return m_stillKey; }
    bool stillCached() const { return PetMemoryStill::isCached(m_stillKey); }
    // The title and the day the row shows (drawn, not labels).
    const QStringList &texts() const { return m_texts; }
    static QString accessibleLabel(const PetMemoryEntity &memory);

private:
    QStringList m_texts;
    QString m_stillKey;
    PetPressable *m_pressable = nullptr;
};

class PetDiaryDayTile : public QWidget {
public:
    PetDiaryDayTile(const PetDiaryDayEntity &day, std::function<void()> onTap, QWidget *parent = nullptr);
    PetPressable *pressable() const { return m_pressable; }

private:
    PetPressable *m_pressable = nullptr;
};

// The detail of a memory (art 160, title, day and name, story, choice, caption) or of a
// day (its title and lines); body lines left-aligned in the journal, centred elsewhere.
class PetJournalDetail : public QWidget {
public:
    static constexpr int kArtSide = 160;
    PetJournalDetail(const PetMemoryEntity &memory, bool leftAligned, QWidget *parent = nullptr);
    PetJournalDetail(const PetDiaryDayEntity &day, bool leftAligned, QWidget *parent = nullptr);
    // The body lines (not the title), as shown.
    const QList<QLabel *> &bodyLines() const { return m_body; }
    QLabel *titleLabel() const { return m_title; }

private:
    QVBoxLayout *column();
    QLabel *addBody(const QString &text, double px, bool muted, bool leftAligned);

    QList<QLabel *> m_body;
    QLabel *m_title = nullptr;
};

// ---- the weekly writing agreement ----

class PetWeeklyDayCell : public QWidget {
public:
    PetWeeklyDayCell(const PetWeeklyWritingEntity &weekly, int index, QWidget *parent = nullptr);
    bool filled() const { return m_filled; }
    bool today() const { return m_today; }
    QString mark() const;
    static int cellWidth();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_filled = false;
    bool m_today = false;
};

// Whether the milestone gifts are open; kept by the journal so a rebuilt agreement
// opens as the author left it.
struct PetWeeklyWritingState {
    bool expanded = false;
};

class PetWeeklyWritingPanel : public QWidget {
public:
    explicit PetWeeklyWritingPanel(const PetWeeklyWritingEntity &weekly,
                                   std::shared_ptr<PetWeeklyWritingState> state = nullptr, QWidget *parent = nullptr);
    bool expanded() const { return m_state->expanded; }
    const QList<PetWeeklyDayCell *> &cells() const { return m_cells; }
    PetPressable *milestoneToggle() const { return m_toggle; }
    void setExpanded(bool expanded);

private:
    void build();

    PetWeeklyWritingEntity m_weekly;
    std::shared_ptr<PetWeeklyWritingState> m_state;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    QList<PetWeeklyDayCell *> m_cells;
    PetPressable *m_toggle = nullptr;
};

// ---- filtered lists ----

// The pieces the journal's filtered lists (keepsake rewards, story chapters) share: the
// filter tabs with `selected` lit (a tap hands over its filter), and the centred muted
// line shown when no entry passes.
PetPanelTabs *petJournalFilterTabs(const QStringList &filters, QString (*label)(const QString &),
                                   const QString &selected, std::function<void(const QString &)> onSelect);
QLabel *petJournalEmptyLine(const QString &text);

// ---- keepsake rewards ----

struct PetKeepsakeRewardsState {
    bool expanded = false;
    QString filter = QStringLiteral("pending");
    int shown = 6;
    bool revealed = false;
};

class PetKeepsakeRewards : public QWidget {
public:
    static constexpr int kBatch = 6;
    PetKeepsakeRewards(QList<PetKeepsakeRewardEntity> rewards,
                       std::function<void(const PetKeepsakeRewardEntity &)> onOpenCollection,
                       std::optional<QString> revealKey, std::shared_ptr<PetKeepsakeRewardsState> state,
                       QWidget *parent = nullptr);

    const PetKeepsakeRewardsState &state() const { return *m_state; }
    PetPressable *header() const { return m_header; }
    // The row of the revealed reward; none when no such row was built.
    QWidget *anchorRow() const { return m_anchor; }
    // The reward rows built now, by key, in order.
    QStringList shownKeys() const { return m_shownKeys; }
    PetGameButton *moreButton() const { return m_more; }
    void selectFilter(const QString &filter);
    void toggle();
    static QString headerText(const QList<PetKeepsakeRewardEntity> &rewards, bool expanded);
    static QString headerLabel(const QList<PetKeepsakeRewardEntity> &rewards, bool expanded);

private:
    void revealInitialReward();
    void build();
    void showMore();

    QList<PetKeepsakeRewardEntity> m_rewards;
    std::function<void(const PetKeepsakeRewardEntity &)> m_onOpenCollection;
    std::optional<QString> m_revealKey;
    std::shared_ptr<PetKeepsakeRewardsState> m_state;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    PetPressable *m_header = nullptr;
    QWidget *m_anchor = nullptr;
    QStringList m_shownKeys;
    PetGameButton *m_more = nullptr;
};
