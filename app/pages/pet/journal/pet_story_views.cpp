/*
 * Builds two journal widgets: a row that opens the pending story, and a filtered chapter list that
 * grows in batches. The prompt reads the home once, in its constructor, and does not follow later
 * changes, so its owner learns through onClosed when to look again. The chapter list rebuilds its
 * whole content from the shared state after a filter change or a request for more, and its
 * callbacks check that the widget still exists before using it.
 */
#include "pages/pet/journal/pet_story_views.h"

#include "core/async.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/journal/pet_story_dialog.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/journal/pet_journal_format.h"
#include "pages/pet/journal/pet_journal_views.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

// ---- prompt ----

PetStoryPrompt::PetStoryPrompt(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onClosed, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const PetCoordinatorApi &c = scene->coordinator();
    // Readiness and the home are tested before the story is read. With nothing pending the widget
    // hides itself, and m_pressable stays null.
    if (!c.ready() || !c.home() || c.home()->pendingStory.code.isEmpty()) {
        setVisible(false);
        return;
    }
    const PetScenePalette palette = PetScenePalette::current();
    const QString title = c.home()->pendingStory.title;
    auto *row = new QWidget;
    row->setMinimumHeight(kMinHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(new PetJournalParagraph(title, 13, palette.ink(), 1.4, Qt::AlignLeft), 1, Qt::AlignVCenter);
    layout->addWidget(petpanel::label(QStringLiteral("听一听"), 12, palette.accent(), QFont::Normal, false));
    m_pressable = new PetPressable(row);
    m_pressable->setLabel(QStringLiteral("小院故事：") + title);
    // The tap handler must not keep the scene alive; if the scene has gone, the tap does nothing.
    const std::weak_ptr<PetSceneLogic> weak = scene;
    m_pressable->setOnTap([weak, onClosed] {
        const std::shared_ptr<PetSceneLogic> s = weak.lock();
        if (!s) return;
        // Scene and callback are passed as parameters because a coroutine copies its parameters
        // into its frame, whereas captures would live in the temporary lambda, which is destroyed
        // at the end of this statement while the dialog is still open.
        core::spawnDetached(
            [](std::shared_ptr<PetSceneLogic> s, std::function<void()> onClosed) -> QCoro::Task<> {
                QCoro::Task<> opening = PetStoryDialog::open(s);
                co_await std::move(opening);
                // Also runs when open() returned without showing anything, for instance because
                // the story had been answered in the meantime.
                if (onClosed) onClosed();
            }(s, onClosed),
            QStringLiteral("PetStoryPrompt.open"));
    });
    outer->addWidget(m_pressable);
}

// Draws a half-transparent rule one pixel high along the top edge; at a width of 300 it fills x 0
// to 299 at y 0.
void PetStoryPrompt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor rule = PetScenePalette::current().line();
    rule.setAlphaF(0.5);
    painter.fillRect(QRect(0, 0, width(), 1), rule);
}

// ---- chapters ----

PetStoryChapters::PetStoryChapters(QList<PetStoryChapterEntity> chapters,
                                   std::function<void(const PetStoryChapterEntity &)> onOpen,
                                   std::shared_ptr<PetStoryChaptersState> state, QWidget *parent)
    : QWidget(parent), m_chapters(std::move(chapters)), m_onOpen(std::move(onOpen)),
      m_state(state ? std::move(state) : std::make_shared<PetStoryChaptersState>())
{
    // A state passed in by the owner keeps filter and count when this widget is replaced; with a
    // null one the widget starts from its own defaults, "current" and six.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    build();
}

// A new filter starts again at one batch: after 18 chapters under one filter, the next shows at
// most 6.
void PetStoryChapters::selectFilter(const QString &filter)
{
    m_state->filter = filter;
    m_state->shown = kBatch;
    build();
}

void PetStoryChapters::build()
{
    // The lists and m_more point into the old content, so they are emptied together with it and
    // refilled below.
    petpanel::retire(m_content);
    m_blocks.clear();
    m_codes.clear();
    m_more = nullptr;
    const PetScenePalette palette = PetScenePalette::current();
    QVBoxLayout *column = nullptr;
    QWidget *content = petpanel::column(&column, QMargins(0, 8, 0, 12), 8);
    m_content = content;
    column->addWidget(petpanel::label(QStringLiteral("每个达标写作日留下一篇，每天最多遇见一篇。"), 12, palette.mutedInk()));
    // The callbacks sit in child widgets; the QPointer turns null when this list is destroyed,
    // which makes a late call harmless.
    const QPointer<PetStoryChapters> self(this);
    column->addWidget(petJournalFilterTabs(petStoryChapterFilters(), petStoryChapterFilterLabel, m_state->filter,
                                           [self](const QString &filter) {
                                               if (self) self->selectFilter(filter);
                                           }));
    const QList<PetStoryChapterEntity> visible = petVisibleChapters(m_chapters, m_state->filter);
    if (visible.isEmpty()) column->addWidget(petJournalEmptyLine(petStoryChapterEmptyText(m_state->filter)));
    // Both bounds are needed, since `shown` grows in whole batches: with 14 chapters and shown at
    // 18 the loop ends at 14.
    for (int i = 0; i < visible.size() && i < m_state->shown; ++i) {
        const PetStoryChapterEntity &chapter = visible[i];
        QVBoxLayout *b = nullptr;
        QWidget *block = petpanel::column(&b, QMargins(0, 6, 0, 6), 4);
        b->addWidget(petpanel::label(chapter.title, 14, palette.ink(), QFont::Bold));
        b->addWidget(petpanel::label(petStoryChapterLine(chapter), 12, palette.mutedInk()));
        auto *pressable = new PetPressable(block);
        // Spoken form of the block; 2 read of 5 gives the title followed by "，已读 2 / 5 篇".
        pressable->setLabel(chapter.title + QStringLiteral("，已读 ") + QString::number(chapter.completed)
                            + QStringLiteral(" / ") + QString::number(chapter.total) + QStringLiteral(" 篇"));
        // Only a chapter with a story met has something to leaf through.
        pressable->setFadeWhenDisabled(false);
        if (chapter.completed >= 1) {
            // A copy, because `visible` ends with this call while the tap comes later.
            const PetStoryChapterEntity opened = chapter;
            pressable->setOnTap([self, opened] {
                if (self && self->m_onOpen) self->m_onOpen(opened);
            });
        }
        m_blocks << pressable;
        m_codes << chapter.code;
        column->addWidget(pressable);
    }
    // With 14 chapters the button is there at 6 and at 12 and gone at 18.
    if (m_state->shown < visible.size()) {
        // The six in this text is written out, so it has to change together with kBatch.
        m_more = new PetGameButton(QStringLiteral("再看 6 章"), [self] {
            if (self) self->showMore();
        });
        column->addWidget(m_more, 0, Qt::AlignHCenter);
    }
    m_layout->addWidget(content);
    content->show();
}

void PetStoryChapters::showMore()
{
    // Not capped at the number of chapters; build() copes with a count beyond the end.
    m_state->shown += kBatch;
    build();
}
