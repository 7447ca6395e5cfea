#pragma once

// The courtyard's journal "陪伴日记": tabs 纪念 / 故事 / 日常 over one scrolling column.
// 纪念 gathers the growth summary, the weekly writing agreement, the pending story's
// prompt, the keepsake rewards and the memories; 故事 lists the story chapters (or the
// memories of an open chapter); 日常 the diary days. A memory or a day opens its detail
// in place; `back` steps out of it (and out of a chapter) before the panel stack steps
// back. An opening journal can be aimed at the weekly agreement or at one keepsake
// reward: it scrolls there once. The pages come from a PetJournalLogic the panel owns;
// everything else from the home. The panel stack shows it as its journal panel.

#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_journal_records.h"
#include "pages/pet/panels/pet_scene_panel_open.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PetGameButton;
class PetPanelStack;
struct PetPanelBody;
class PetJournalLogic;
class PetJournalRowColumn;
class PetKeepsakeRewards;
class PetPanelTabs;
class PetSceneLogic;
class PetStoryChapters;
class QScrollArea;
class QVBoxLayout;
struct PetKeepsakeRewardsState;
struct PetWeeklyWritingState;
struct PetStoryChaptersState;

class PetJournalPanel : public QWidget {
public:
    static constexpr const char *kLoading = "正在翻开日记…";
    static constexpr const char *kReload = "重新加载";
    static constexpr const char *kMore = "更早的日记";

    struct Inputs {
        std::function<void(bool deep)> onDepthChanged;
        std::function<void(const PetKeepsakeRewardEntity &)> onOpenCollection;
        std::optional<PetJournalTarget> target;
        std::function<void()> onTargetDone;
        // Scroll offsets by key, kept by the panel stack while it is open.
        std::shared_ptr<QHash<QString, int>> pageStorage;
        // The journal's logic (tests); none: one with the scene's coordinator and session.
        std::shared_ptr<PetJournalLogic> logic;
    };

    PetJournalPanel(std::shared_ptr<PetSceneLogic> scene, Inputs inputs, QWidget *parent = nullptr);
    ~PetJournalPanel() override;

    // One step back inside the journal: out of a memory or a day, else out of a chapter;
    // false at the top.
    bool back();

    PetJournalLogic &logic() const { return *m_logic; }
    bool targetDone() const { return m_targetDone; }
    const std::optional<PetMemoryEntity> &openMemory() const { return m_openMemory; }
    const std::optional<PetDiaryDayEntity> &openDay() const { return m_openDay; }
    const std::optional<PetStoryChapterEntity> &openChapter() const { return m_openChapter; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QString scrollKey() const { return m_scrollKey; }
    PetPanelTabs *tabs() const { return m_tabs; }
    PetKeepsakeRewards *rewards() const { return m_rewards; }
    PetStoryChapters *chapters() const { return m_chapters; }
    QWidget *weeklyAnchor() const { return m_weeklyAnchor; }
    QWidget *keepsakesAnchor() const { return m_keepsakesAnchor; }
    // The buttons shown now, by label; none when not shown.
    PetGameButton *button(const QString &label) const;
    // The rows of memories and days shown now.
    QList<QWidget *> rows() const;

    // The section tabs, a row and a chapter, as the author presses them.
    void _select(const QString &kind);
    void _open(std::optional<PetMemoryEntity> memory, std::optional<PetDiaryDayEntity> day);
    void _openChapter(const PetStoryChapterEntity &chapter);
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void changed();
    void saveScroll();
    void afterFrame(bool wasLoading);
    void locateTarget();
    void finishTarget();
    const std::optional<PetJournalTarget> &initialTarget();
    void buildList(QVBoxLayout *column);
    void selectAndRebuild(const QString &kind, const QString &chapterCode);
    void buildFooter();
    void scheduleFrame(int savedScroll);
    void logicChanged();
    bool appendInPlace();
    void appendRows(int from);
    QString listingKey() const;
    QString entryKey(qsizetype index) const;
    qsizetype entryCount() const;
    void addNote(QVBoxLayout *column, const QString &text);

    std::shared_ptr<PetSceneLogic> m_scene;
    Inputs m_inputs;
    std::shared_ptr<PetJournalLogic> m_logic;
    std::shared_ptr<QHash<QString, int>> m_pageStorage;
    std::optional<PetJournalTarget> m_target;
    bool m_targetTaken = false;
    bool m_targetDone = false;
    bool m_firstFrameDone = false;
    std::optional<PetMemoryEntity> m_openMemory;
    std::optional<PetDiaryDayEntity> m_openDay;
    std::optional<PetStoryChapterEntity> m_openChapter;
    std::shared_ptr<PetKeepsakeRewardsState> m_rewardsState;
    std::shared_ptr<PetWeeklyWritingState> m_weeklyState;
    std::shared_ptr<PetStoryChaptersState> m_chaptersState;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    QScrollArea *m_scroll = nullptr;
    QString m_scrollKey;
    PetPanelTabs *m_tabs = nullptr;
    PetKeepsakeRewards *m_rewards = nullptr;
    PetStoryChapters *m_chapters = nullptr;
    QPointer<QWidget> m_weeklyAnchor;
    QPointer<QWidget> m_keepsakesAnchor;
    QPointer<QWidget> m_rewardAnchor;
    QList<QPointer<QWidget>> m_rows;
    PetJournalRowColumn *m_rowsColumn = nullptr;
    QVBoxLayout *m_footerLayout = nullptr;
    QVBoxLayout *m_summaryLayout = nullptr;
    QStringList m_builtKeys;
    QString m_builtListing;
    std::optional<PetProgressEntity> m_shownProgress;
    QList<QPointer<PetGameButton>> m_buttons;
    quint64 m_frameSerial = 0;
    quint64 m_rebuilds = 0;
    PetChangeNotifier::Subscription m_sceneSubscription;
    PetChangeNotifier::Subscription m_logicSubscription;
};

// The journal as the panel stack shows it (its target, its depth, the wardrobe it opens).
PetPanelBody petJournalPanelBody(PetPanelStack &stack);
