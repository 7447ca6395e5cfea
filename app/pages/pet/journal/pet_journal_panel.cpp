/*
 * Builds the journal panel's widgets from the logic's state and turns taps into calls on that
 * logic. Notices from the scene lead to a full rebuild(); notices from the logic first try
 * appendInPlace(), which adds just the new rows, and fall back to a rebuild. After either,
 * scheduleFrame() waits one frame for the layout, restores the scroll offset, and lets
 * afterFrame() report the list as seen and scroll to a pending target. What has to outlast a
 * rebuild, such as the open entry, the scroll offsets and the blocks' shared states, is kept by
 * the panel and not by the widgets.
 */
#include "pages/pet/journal/pet_journal_panel.h"

#include "core/async.h"
#include "core/clock.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/panels/pet_scene_panel.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/journal/pet_journal_logic.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/panels/pet_care_panel.h"
#include "pages/pet/journal/pet_journal_views.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/journal/pet_story_views.h"

#include <QApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QScrollArea *journalScrollArea(QWidget *body)
{
    return petpanel::paperScroll(body);
}

// Empties `layout`; its widgets go once control is back in the event loop (the footer's
// button may be the one being tapped).
void journalDropLaterAll(QLayout *layout)
{
    // takeAt() hands the item over to the caller, hence the delete. The widget is separate and is
    // hidden at once, so that it does not show beside its replacement.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// The journal's rows, one under the other at their own (width-independent) heights: a
// page added places only its own rows, where a layout would place every row again.
class PetJournalRowColumn : public QWidget {
public:
    static constexpr int kSpacing = 4;
    using QWidget::QWidget;
    void append(QWidget *row)
    {
        row->setParent(this);
        // The height is asked for once and kept. Rows of 40 and 60 go to y 0 and 44 and leave
        // m_height at 44 + 60 + 4 = 108, which is where a third row would start.
        const int h = row->sizeHint().height();
        row->setGeometry(0, m_height, width(), h);
        m_rows.append({row, h});
        m_height += h + kSpacing;
        // The rows sit in no layout, so the column has to state its own height for the scrolled
        // content to grow.
        setFixedHeight(m_height);
        row->show();
    }
    QSize sizeHint() const override { return {width(), m_height}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // append() changes the height and so can trigger this too; returning on an equal width
        // keeps a new page from placing the earlier rows again.
        if (event->oldSize().width() == width()) return;
        int y = 0;
        for (const auto &[row, h] : m_rows) {
            if (row) row->setGeometry(0, y, width(), h);
            y += h + kSpacing;
        }
    }

private:
    QList<std::pair<QPointer<QWidget>, int>> m_rows;
    int m_height = 0;
};

PetPanelBody petJournalPanelBody(PetPanelStack &stack)
{
    const QPointer<PetPanelStack> self(&stack);
    PetJournalPanel::Inputs inputs;
    inputs.onDepthChanged = [self](bool deep) {
        if (self) self->setJournalDeep(deep);
    };
    inputs.onOpenCollection = [self](const PetKeepsakeRewardEntity &reward) {
        if (self) self->openCollection(reward);
    };
    inputs.target = stack.takeJournalTarget();
    inputs.pageStorage = stack.state().pageStorage;
    auto *panel = new PetJournalPanel(stack.scene(), std::move(inputs));
    const QPointer<PetJournalPanel> journal(panel);
    return PetPanelBody{panel, [journal] { return journal ? journal->back() : false; }};
}

PetJournalPanel::PetJournalPanel(std::shared_ptr<PetSceneLogic> scene, Inputs inputs, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_inputs(std::move(inputs)),
      m_rewardsState(std::make_shared<PetKeepsakeRewardsState>()),
      m_weeklyState(std::make_shared<PetWeeklyWritingState>()),
      m_chaptersState(std::make_shared<PetStoryChaptersState>())
{
    // Without storage from outside, scroll offsets last only as long as this panel.
    m_pageStorage = m_inputs.pageStorage ? m_inputs.pageStorage : std::make_shared<QHash<QString, int>>();
    m_logic = m_inputs.logic;
    if (!m_logic) {
        PetJournalLogic::Services services;
        services.coordinator = &m_scene->coordinator();
        const std::weak_ptr<PetSceneLogic> weak = m_scene;
        services.session = [weak] {
            const std::shared_ptr<PetSceneLogic> s = weak.lock();
            // The weak pointer keeps the logic from holding the scene alive; once the scene is
            // gone, the generation reads as -1.
            return s ? s->sessionGeneration() : qint64(-1);
        };
        m_logic = PetJournalLogic::create(services);
    }
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_sceneSubscription = m_scene->listen([this] { changed(); });
    m_logicSubscription = m_logic->listen([this] { logicChanged(); });
    rebuild();
}

PetJournalPanel::~PetJournalPanel()
{
    // Subscriptions go first, so that nothing dispose() sets off can call back into a
    // half-destroyed panel. A suspended load may keep the logic alive a little longer, but it then
    // ends silently.
    m_sceneSubscription.cancel();
    m_logicSubscription.cancel();
    m_logic->dispose();
}

void PetJournalPanel::changed()
{
    // Must come before the rebuild: it drops the lists of an ended session, and the rebuild then
    // finds an invalid logic and leaves the panel empty.
    m_logic->syncSession();
    rebuild();
}

void PetJournalPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstFrameDone) return;
    // The first load waits for the frame after the first show, so the panel's opening state is
    // built before the request goes out. Later shows do not load again.
    m_firstFrameDone = true;
    const QPointer<PetJournalPanel> self(this);
    core::Scheduler::instance().nextFrame(
        [self] {
            if (!self || !self->isVisible() || !self->m_logic->valid()) return;
            core::spawnDetached(self->m_logic->load(), QStringLiteral("PetJournalPanel.load"));
        },
        this);
}

const std::optional<PetJournalTarget> &PetJournalPanel::initialTarget()
{
    if (!m_targetTaken) {
        m_targetTaken = true;
        m_target = m_inputs.target;
    }
    return m_target;
}

void PetJournalPanel::finishTarget()
{
    // A panel opened without a target never reports one, and a target is reported at most once,
    // however many taps or frames end up here.
    if (m_targetDone || !initialTarget()) return;
    m_targetDone = true;
    if (m_inputs.onTargetDone) m_inputs.onTargetDone();
}

void PetJournalPanel::saveScroll()
{
    if (m_scroll && !m_scrollKey.isEmpty()) m_pageStorage->insert(m_scrollKey, m_scroll->verticalScrollBar()->value());
}

PetGameButton *PetJournalPanel::button(const QString &label) const
{
    for (const QPointer<PetGameButton> &b : m_buttons)
        if (b && b->labelWidget()->text() == label) return b;
    return nullptr;
}

QList<QWidget *> PetJournalPanel::rows() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &r : m_rows)
        if (r) out << r;
    return out;
}

void PetJournalPanel::addNote(QVBoxLayout *column, const QString &text)
{
    QLabel *note = petpanel::label(text, 13, PetScenePalette::current().mutedInk());
    note->setAlignment(Qt::AlignHCenter);
    note->setContentsMargins(0, 24, 0, 24);
    column->addWidget(note);
}

void PetJournalPanel::rebuild()
{
    ++m_rebuilds;
    // Has to run before the scroll area and its key are cleared. The key was stored when the area
    // was built, so the offset goes to the old listing even when the logic has already moved to
    // another.
    saveScroll();
    petpanel::retire(m_content);
    m_scroll = nullptr;
    m_scrollKey.clear();
    m_tabs = nullptr;
    m_rewards = nullptr;
    m_chapters = nullptr;
    m_rows.clear();
    m_buttons.clear();
    m_rowsColumn = nullptr;
    m_footerLayout = nullptr;
    m_summaryLayout = nullptr;
    m_builtKeys.clear();
    m_builtListing.clear();
    const PetCoordinatorApi &c = m_scene->coordinator();
    if (!m_logic->valid() || !c.home()) return;

    auto *content = new QWidget;
    m_content = content;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_layout->addWidget(content);

    if (c.home()->pet.hatchedAt == 0) {
        addNote(outer, QStringLiteral("孵化后，一起写下第一篇日记。"));
        outer->addStretch(1);
        content->show();
        return;
    }

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(4);
    // An open entry takes the place of the whole list, tabs included. It has a scroll key of its
    // own, for example pet.journal.detail.42 for the memory with id 42, so the list's saved offset
    // is still there when the entry closes.
    if (m_openMemory || m_openDay) {
        if (m_openMemory) {
            column->addWidget(new PetJournalDetail(*m_openMemory, true));
            m_scrollKey = QStringLiteral("pet.journal.detail.") + QString::number(m_openMemory->id);
        } else {
            column->addWidget(new PetJournalDetail(*m_openDay, true));
            m_scrollKey = QStringLiteral("pet.journal.detail.") + m_openDay->day;
        }
    } else {
        const QPointer<PetJournalPanel> self(this);
        PetPanelTabs::Tabs tabs = {{QVariant(QStringLiteral("memories")), QStringLiteral("纪念")},
                                   {QVariant(QStringLiteral("stories")), QStringLiteral("故事")},
                                   {QVariant(QStringLiteral("daily")), QStringLiteral("日常")}};
        m_tabs = new PetPanelTabs(tabs, QVariant(m_logic->kind()), [self](const QVariant &value) {
            if (self) self->_select(value.toString());
        });
        auto *tabsBox = new QWidget;
        auto *tabsLayout = new QVBoxLayout(tabsBox);
        tabsLayout->setContentsMargins(20, 4, 20, 0);
        tabsLayout->addWidget(m_tabs);
        outer->addWidget(tabsBox);
        buildList(column);
        // Ends in a bare dot for the chapter list, "pet.journal.stories.", while a chapter with
        // code c1 gets "pet.journal.stories.c1", so the two keep separate offsets.
        m_scrollKey = QStringLiteral("pet.journal.") + m_logic->kind() + QLatin1Char('.') + m_logic->chapter();
    }
    column->addStretch(1);
    m_scroll = journalScrollArea(body);
    outer->addWidget(m_scroll, 1);
    content->show();

    scheduleFrame(m_pageStorage->value(m_scrollKey, 0));
}

void PetJournalPanel::scheduleFrame(int savedScroll)
{
    const bool wasLoading = m_logic->loading();
    const bool list = !m_openMemory && !m_openDay;
    // Several frames can be pending when a load finishes quickly. If serials 5 and 6 are both
    // waiting, frame 5 sees 6 in the panel and skips afterFrame(), so the list is handled once, by
    // the newest.
    const quint64 serial = ++m_frameSerial;
    const QPointer<PetJournalPanel> self(this);
    const QPointer<QScrollArea> scroll(m_scroll);
    core::Scheduler::instance().nextFrame(
        [self, scroll, savedScroll, wasLoading, list, serial] {
            if (!self || !scroll) return;
            // Without flushing the pending layout, the scroll bar could still have its old range
            // and clamp the saved value. A saved value of 0 leaves the bar alone, which
            // appendInPlace() relies on to keep the reader's place.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (savedScroll > 0) scroll->verticalScrollBar()->setValue(savedScroll);
            if (list && serial == self->m_frameSerial) self->afterFrame(wasLoading);
        },
        this);
}

QString PetJournalPanel::listingKey() const
{
    // The panel's open chapter is part of the key beside the logic's, because it changes first.
    // Going back from chapter c1 clears it before the logic switches, so "stories|c1|c1" no longer
    // matches and the old rows are not extended with another listing's.
    return m_logic->kind() + QLatin1Char('|') + m_logic->chapter() + QLatin1Char('|')
           + (m_openChapter ? m_openChapter->code : QString());
}

QString PetJournalPanel::entryKey(qsizetype index) const
{
    if (m_logic->kind() == QLatin1String("daily")) return m_logic->days()[index].day;
    return QString::number(m_logic->memories()[index].id);
}

qsizetype PetJournalPanel::entryCount() const
{
    if (m_logic->kind() == QLatin1String("daily")) return m_logic->days().size();
    if (m_logic->kind() == QLatin1String("memories") || m_openChapter) return m_logic->memories().size();
    return 0;
}

void PetJournalPanel::appendRows(int from)
{
    const QPointer<PetJournalPanel> self(this);
    if (m_logic->kind() == QLatin1String("daily")) {
        const QList<PetDiaryDayEntity> &days = m_logic->days();
        for (qsizetype i = from; i < days.size(); ++i) {
            // A copy goes into the tap handler, since the logic's list can be replaced by a reload
            // while the tile is on screen.
            const PetDiaryDayEntity day = days[i];
            auto *tile = new PetDiaryDayTile(day, [self, day] {
                if (self) self->_open(std::nullopt, day);
            });
            m_rows << tile;
            m_rowsColumn->append(tile);
            m_builtKeys << day.day;
        }
        return;
    }
    if (m_logic->kind() != QLatin1String("memories") && !m_openChapter) return;
    const QList<PetMemoryEntity> &memories = m_logic->memories();
    for (qsizetype i = from; i < memories.size(); ++i) {
        const PetMemoryEntity memory = memories[i];
        auto *tile = new PetMemoryTile(memory, [self, memory] {
            if (self) self->_open(memory, std::nullopt);
        });
        m_rows << tile;
        m_rowsColumn->append(tile);
        m_builtKeys << QString::number(memory.id);
    }
}

void PetJournalPanel::logicChanged()
{
    if (!appendInPlace()) rebuild();
}

bool PetJournalPanel::appendInPlace()
{
    // Paging changes only the rows at the end and the footer: those alone are built, so a
    // page added to a long journal costs its own rows.
    if (!m_scroll || !m_rowsColumn || !m_footerLayout || m_openMemory || m_openDay) return false;
    if (!m_logic->valid() || !m_scene->coordinator().home()) return false;
    // A pending target needs the blocks built with the logic idle (the reveal).
    if (!m_targetDone && initialTarget()) return false;
    if (m_builtListing != listingKey()) return false;
    // The logic only appends to a listing or starts it again: the rows shown are still
    // its first ones when the first and the last of them are.
    const qsizetype built = m_builtKeys.size();
    // With 20 rows built and 40 entries now held, the entries at index 20 to 39 are added. A
    // reload that shrinks the list from 40 back to 20, or puts a new entry on top, fails these
    // tests and is rebuilt.
    if (entryCount() < built) return false;
    if (built > 0 && (entryKey(0) != m_builtKeys.first() || entryKey(built - 1) != m_builtKeys.last())) return false;
    appendRows(int(built));
    if (m_summaryLayout && m_logic->progress() && m_logic->progress() != m_shownProgress) {
        m_shownProgress = m_logic->progress();
        journalDropLaterAll(m_summaryLayout);
        m_summaryLayout->addWidget(new PetGrowthSummary(*m_logic->progress()));
    }
    buildFooter();
    // Needed even though nothing is scrolled: the frame leads to viewed(), which can then report
    // the page just added.
    scheduleFrame(0);
    return true;
}

void PetJournalPanel::buildList(QVBoxLayout *column)
{
    const PetHomeEntity &home = *m_scene->coordinator().home();
    const PetScenePalette palette = PetScenePalette::current();
    const QPointer<PetJournalPanel> self(this);
    const QString &kind = m_logic->kind();
    const bool chapterList = kind == QLatin1String("stories") && !m_openChapter;
    auto addRows = [&] {
        m_rowsColumn = new PetJournalRowColumn;
        column->addWidget(m_rowsColumn);
        appendRows(0);
    };
    if (kind == QLatin1String("memories")) {
        auto *summary = new QWidget;
        m_summaryLayout = new QVBoxLayout(summary);
        m_summaryLayout->setContentsMargins(0, 0, 0, 0);
        // Before the first page arrives the logic has no progress, so the summary shows the
        // home's. m_shownProgress stays empty then, and the first reply's progress counts as a
        // change and replaces the summary.
        m_shownProgress = m_logic->progress();
        m_summaryLayout->addWidget(new PetGrowthSummary(m_logic->progress() ? *m_logic->progress() : home.progress));
        column->addWidget(summary);
        auto *weekly = new PetWeeklyWritingPanel(home.weeklyWriting, m_weeklyState);
        m_weeklyAnchor = weekly;
        column->addWidget(weekly);
        column->addWidget(new PetStoryPrompt(m_scene, [self] {
            if (self && self->isVisible() && self->m_logic->valid())
                core::spawnDetached(self->m_logic->load(), QStringLiteral("PetJournalPanel.reload"));
        }));
        std::optional<QString> revealKey;
        const std::optional<PetJournalTarget> &target = initialTarget();
        // The reveal key is handed over only at construction and only with the logic idle. That is
        // why appendInPlace() refuses while a target is pending and so forces a rebuild.
        if (!m_logic->loading() && !m_targetDone && target && target->section == QLatin1String("keepsakes"))
            revealKey = target->rewardKey;
        m_rewards = new PetKeepsakeRewards(
            home.keepsakeRewards,
            [self](const PetKeepsakeRewardEntity &reward) {
                if (!self) return;
                self->finishTarget();
                if (self->m_inputs.onOpenCollection) self->m_inputs.onOpenCollection(reward);
            },
            revealKey, m_rewardsState);
        m_keepsakesAnchor = m_rewards;
        m_rewardAnchor = m_rewards->anchorRow();
        column->addWidget(m_rewards);
        addRows();
    } else if (chapterList) {
        // No rows column is made in this branch, so a later notice from the logic fails
        // appendInPlace()'s first test and rebuilds.
        m_chapters = new PetStoryChapters(
            home.storyChapters,
            [self](const PetStoryChapterEntity &chapter) {
                if (self) self->_openChapter(chapter);
            },
            m_chaptersState);
        column->addWidget(m_chapters);
    } else if (kind == QLatin1String("stories")) {
        column->addWidget(petpanel::label(m_openChapter->title, 14, palette.ink()));
        addRows();
    } else {
        addRows();
    }
    auto *footer = new QWidget;
    m_footerLayout = new QVBoxLayout(footer);
    m_footerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(footer);
    m_builtListing = listingKey();
    buildFooter();
}

void PetJournalPanel::buildFooter()
{
    journalDropLaterAll(m_footerLayout);
    m_buttons.clear();
    const QPointer<PetJournalPanel> self(this);
    const QString &kind = m_logic->kind();
    const bool chapterList = kind == QLatin1String("stories") && !m_openChapter;
    QVBoxLayout *column = m_footerLayout;
    if (!m_logic->error().isEmpty()) {
        addNote(column, m_logic->error());
        std::function<void()> reload;
        if (!m_logic->loading())
            reload = [self] {
                // The retry asks for the first page, also when it was a next page that failed.
                if (self) core::spawnDetached(self->m_logic->load(), QStringLiteral("PetJournalPanel.reload"));
            };
        auto *button = new PetGameButton(QString::fromUtf8(kReload), reload);
        m_buttons << button;
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    if (!chapterList) {
        // A listing fills one of the two lists and select() clears both, so both being empty means
        // that the current listing has no entries.
        const bool empty = m_logic->memories().isEmpty() && m_logic->days().isEmpty();
        if (m_logic->loading()) {
            addNote(column, QString::fromUtf8(kLoading));
        } else if (m_logic->error().isEmpty() && m_logic->loaded() && empty) {
            addNote(column, kind == QLatin1String("memories") ? QStringLiteral("暂无纪念记录")
                            : kind == QLatin1String("daily") ? QStringLiteral("暂无日常记录")
                                                             : QStringLiteral("本章暂无故事"));
        } else if (m_logic->error().isEmpty() && m_logic->hasMore()) {
            auto *button = new PetGameButton(QString::fromUtf8(kMore), [self] {
                if (self) core::spawnDetached(self->m_logic->load(true), QStringLiteral("PetJournalPanel.more"));
            });
            m_buttons << button;
            column->addWidget(button, 0, Qt::AlignHCenter);
        }
    }
    // Added to a column that may be on screen already.
    for (int i = 0; i < column->count(); ++i)
        if (QWidget *w = column->itemAt(i)->widget()) w->show();
}

void PetJournalPanel::afterFrame(bool wasLoading)
{
    if (m_openMemory || m_openDay || !isVisible()) return;
    // viewed() moves the read cursor, so it must wait until the list is really on screen: a scene
    // in the background, or a cover count other than 1, ends here.
    if (!m_scene->foreground() || !m_scene->visible() || m_scene->coverCount() != 1) return;
    m_logic->viewed();
    // Blocks built while loading are not final, so the target is left for the frame after the
    // load.
    if (!wasLoading) locateTarget();
}

void PetJournalPanel::locateTarget()
{
    const std::optional<PetJournalTarget> &target = initialTarget();
    if (!target || m_targetDone || m_logic->loading() || !m_logic->valid()) return;
    if (m_logic->kind() != QLatin1String("memories")) return;
    // Only once the first page has come (or failed): the list above the anchor is final.
    if (!m_logic->loaded() && m_logic->error().isEmpty()) return;
    QWidget *anchor = nullptr;
    // A section other than "weeklyWriting" goes to the reward's row, or to the whole keepsakes
    // block when there is no such row.
    if (target->section == QLatin1String("weeklyWriting")) anchor = m_weeklyAnchor;
    else anchor = m_rewardAnchor ? m_rewardAnchor.data() : m_keepsakesAnchor.data();
    // These returns come before finishTarget(), so the target stays pending and a later frame can
    // try again.
    if (!anchor || !m_scroll || !m_scroll->widget() || anchor->isHidden()) return;
    finishTarget();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Measured in the scrolled widget's own coordinates, so the result does not depend on the
    // current offset; the flush above brings the layout up to date first.
    const int top = anchor->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
    m_scroll->verticalScrollBar()->setValue(top);
}

void PetJournalPanel::_open(std::optional<PetMemoryEntity> memory, std::optional<PetDiaryDayEntity> day)
{
    if (!m_logic->valid()) return;
    finishTarget();
    saveScroll();
    m_openMemory = std::move(memory);
    m_openDay = std::move(day);
    if (m_inputs.onDepthChanged) m_inputs.onDepthChanged(true);
    rebuild();
}

void PetJournalPanel::_openChapter(const PetStoryChapterEntity &chapter)
{
    finishTarget();
    saveScroll();
    // Set before the selection starts: the rebuild happens inside selectAndRebuild(), and with no
    // open chapter it would build the chapter list instead of the chapter's rows.
    m_openChapter = chapter;
    if (m_inputs.onDepthChanged) m_inputs.onDepthChanged(true);
    selectAndRebuild(QStringLiteral("stories"), chapter.code);
}

void PetJournalPanel::_select(const QString &kind)
{
    finishTarget();
    saveScroll();
    m_openChapter.reset();
    if (m_inputs.onDepthChanged) m_inputs.onDepthChanged(false);
    selectAndRebuild(kind, QString());
}

bool PetJournalPanel::back()
{
    if (!m_openMemory && !m_openDay && !m_openChapter) return false;
    saveScroll();
    // With an entry open inside a chapter, the first call closes the entry and keeps the chapter,
    // the second closes the chapter, and a third returns false.
    if (m_openMemory || m_openDay) {
        m_openMemory.reset();
        m_openDay.reset();
        if (m_inputs.onDepthChanged) m_inputs.onDepthChanged(m_openChapter.has_value());
        rebuild();
    } else {
        m_openChapter.reset();
        if (m_inputs.onDepthChanged) m_inputs.onDepthChanged(false);
        selectAndRebuild(QStringLiteral("stories"), QString());
    }
    return true;
}

void PetJournalPanel::selectAndRebuild(const QString &kind, const QString &chapterCode)
{
    // A listing that starts loading says so at once, and the panel rebuilds from that
    // notice; only a select that changes nothing leaves the rebuild to be done here.
    const quint64 before = m_rebuilds;
    core::spawnDetached(m_logic->select(kind, chapterCode), QStringLiteral("PetJournalPanel.select"));
    // The coroutine runs at once up to its first real wait, so the notice has already come when
    // this line compares. With 7 rebuilds before, a new listing makes it 8 and nothing more is
    // done; selecting the listing already shown leaves it at 7 and rebuilds here.
    if (m_rebuilds == before) rebuild();
}
