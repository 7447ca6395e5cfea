/*
 * Keeps four stacked pages and lets refresh() choose one from the shared logic's state, in a fixed
 * order: selected note, first load, error, nothing to list, list. Taps don't touch the pages; they
 * call the logic, and the owner has to call refresh() again for the result to show. The viewer is
 * the one part built on demand, and it lives only while a note is selected.
 */
#include "pages/book/reference/editor_reference_memo_widget.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/reference/editor_reference_rows.h"
#include "pages/memo/memo_editor_components.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace editor_reference;


EditorReferenceMemoWidget::EditorReferenceMemoWidget(std::shared_ptr<EditorReferenceLogic> logic,
                                                     EditorReferenceRowList::ScrollMemory memory, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    m_stack = new QStackedLayout(this);

    m_preview = new QWidget(this);
    auto *previewColumn = new QVBoxLayout(m_preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(0);
    // Taken from m_logic because the parameter was moved from above. The callbacks hold it weakly,
    // so a button can't keep the logic alive, and a tap after its end does nothing.
    std::weak_ptr<EditorReferenceLogic> weak = m_logic;
    auto *header = new EditorReferenceDetailHeader([weak] {
        if (auto l = weak.lock()) l->closeMemoPreview();
    }, m_preview, QStringLiteral("返回备忘录列表"));
    m_previewHeader = header;
    m_previewPin = new QLabel(header);
    m_previewPin->setPixmap(SvgAssetWidget::render(iconPath(QStringLiteral("reference_pin")), 16, accentColor(),
                                                   devicePixelRatioF()));
    m_previewPin->setAccessibleName(QStringLiteral("已置顶"));
    header->trailing()->addWidget(m_previewPin);
    previewColumn->addWidget(header);
    m_previewBody = new QWidget(m_preview);
    auto *bodyColumn = new QVBoxLayout(m_previewBody);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->addWidget(m_previewBody, 1);
    // A stacked layout makes its first widget current, so shown() reports the preview until
    // refresh() has picked a page.
    m_stack->addWidget(m_preview);

    m_spinner = new EditorReferenceCentredSpinner(this);
    m_stack->addWidget(m_spinner);
    m_state = new EditorReferenceCentreState(this);
    m_stack->addWidget(m_state);

    m_listPage = new QWidget(this);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_progress = new EditorReferenceProgressBar(m_listPage);
    listColumn->addWidget(m_progress);
    m_list = new EditorReferenceRowList(std::move(memory), m_listPage);
    m_list->setAccessibleName(QStringLiteral("备忘录"));
    listColumn->addWidget(m_list, 1);
    m_stack->addWidget(m_listPage);
    // The pane refreshes the view of the active tab only; a hidden tab builds nothing.
}

EditorReferenceMemoWidget::Shown EditorReferenceMemoWidget::shown() const
{
    QWidget *current = m_stack->currentWidget();
    if (current == m_preview) return Shown::preview;
    if (current == m_spinner) return Shown::spinner;
    if (current == m_state) return Shown::state;
    return Shown::list;
}

void EditorReferenceMemoWidget::refresh()
{
    const EditorReferenceLogic &logic = *m_logic;
    // A selected note wins over loading, errors and the list, so a reload in the background
    // doesn't close the preview.
    if (const auto &note = logic.selectedMemo()) {
        m_previewHeader->setTitle(note->displayTitle());
        m_previewPin->setVisible(note->pinnedAt > 0);
        // Another note gets a viewer of its own.
        if (!m_viewer || m_viewerNoteId != note->id) {
            // Deleting the widget also takes it out of the body's layout, so the new viewer stands
            // there alone. On the first note the pointer is null and the delete does nothing.
            delete m_viewer;
            m_viewer = new MemoReadonlyViewer(m_previewBody);
            m_viewer->setSpacing(QMarginsF(16, 16, 16, 24));
            m_previewBody->layout()->addWidget(m_viewer);
            m_viewerNoteId = note->id;
        }
        // Runs for a kept viewer too, so changed text or assets of the same note reach it.
        m_viewer->setNote(*note, logic.selectedMemoAssets());
        m_stack->setCurrentWidget(m_preview);
        return;
    }
    // Back from the preview: the viewer and its note id are dropped together, and the next
    // selection starts from a new one.
    if (m_viewer) {
        delete m_viewer;
        m_viewer = nullptr;
        m_viewerNoteId.clear();
    }
    std::weak_ptr<EditorReferenceLogic> weak = m_logic;
    // The spinner needs an empty note list. A reload with notes at hand falls through to the list,
    // where the progress bar shows the work.
    if (logic.loadingMemos() && logic.memoNotes().isEmpty()) {
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    // Tested after loading, so a running retry shows the spinner even if the old message is still
    // set. Notes already held keep the list on screen instead.
    if (!logic.memoError().isEmpty() && logic.memoNotes().isEmpty()) {
        m_state->setState(QStringLiteral("reference_error"), logic.memoError(), {}, [weak] {
            if (auto l = weak.lock()) core::spawnDetached(l->loadMemos(), QStringLiteral("EditorReferenceMemoWidget.retry"));
        });
        m_stack->setCurrentWidget(m_state);
        return;
    }
    const QList<EditorReferenceMemoSection> sections = logic.memoSections();
    if (sections.isEmpty()) {
        m_state->setState(QStringLiteral("reference_note"), QStringLiteral("暂无备忘录"),
                          QStringLiteral("可前往备忘录工作区新建内容"));
        m_stack->setCurrentWidget(m_state);
        return;
    }
    m_progress->setVisible(logic.loadingMemos());
    // One reading of the clock serves all rows, so their times are measured against the same
    // moment.
    MemoRows built = memoRows(sections, core::Clock::instance().nowMs());
    // The tap handler outlives this call, so it owns the entries through a shared pointer. They
    // come from the same build as the rows, which keeps the row numbers valid for them.
    auto entries = std::make_shared<QList<MemoEntry>>(std::move(built.entries));
    m_list->setRows(QStringLiteral("editor_reference_memo_list"), std::move(built.rows), [weak, entries](int row) {
        auto l = weak.lock();
        if (!l || row >= entries->size()) return;
        // A group header's entry holds no note, so get_if gives null and the tap is ignored.
        if (const auto *note = std::get_if<MemoNoteEntity>(&entries->at(row)))
            core::spawnDetached(l->selectMemo(*note), QStringLiteral("EditorReferenceMemoWidget.select"));
    });
    m_stack->setCurrentWidget(m_listPage);
}
