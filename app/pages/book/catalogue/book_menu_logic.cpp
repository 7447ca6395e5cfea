/*
 * Drives the catalogue beside the editor: which tab, rows and scroll position are shown, and how
 * volumes and chapters are created. It reaches the editor through BookMenuEditor, whose default
 * form looks the controllers up at each call and copes with absent ones. Changes to the order, the
 * filter or an expanded volume drop the cached layout, may ask a scroll state to reveal a row, and
 * then call update(). Creations write through the mappers and then have the editor reload the
 * book. Callbacks and coroutines that may outlast the menu hold a weak or shared pointer to it and
 * test m_closed before going on.
 */
#include "pages/book/catalogue/book_menu_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_volume.h"
#include "data/trash_util.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/catalogue/time/book_menu_time_dialog.h"
#include "pages/book/catalogue/time/book_menu_time_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/catalogue/create/book_menu_chapter_title.h"
#include "utils/hive_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/string_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/hud_util.h"

#include <algorithm>

namespace {

const QString kBookMenuCreateFailed = QStringLiteral("新建失败，请稍后重试");
const QString kBookMenuDeleteFailed = QStringLiteral("删除失败，请稍后重试");
const QString kBookMenuChapterIndent = QStringLiteral("\u3000\u3000");
// How often a creation reads its place again when a sync renamed its book meanwhile.
constexpr int kBookMenuIdentityRereads = 3;

template<typename T>
std::shared_ptr<T> bookMenuNeighbour()
{
    // Null while no T is registered, which leaves each caller to choose its own answer for a
    // missing controller.
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
}

// The editor's controllers as the locator holds them at each call.
class LocatorBookMenuEditor final : public BookMenuEditor {
public:
    BookEntity &book() override
    {
        if (auto editor = bookMenuNeighbour<BookEditorLogic>()) return editor->book();
        // Callers need a reference even when no editor exists. This member outlives the call,
        // which a local book would not.
        return m_empty;
    }
    bool hasSearchTarget() const override
    {
        auto editor = bookMenuNeighbour<BookEditorLogic>();
        return editor && editor->searchTarget().has_value();
    }
    bool isJumpToRecentChapter() const override
    {
        auto config = bookMenuNeighbour<EditorConfigLogic>();
        return config && config->isJumpToRecentChapter();
    }
    bool isFormatIntent() const override
    {
        auto config = bookMenuNeighbour<EditorConfigLogic>();
        // Without a config, indenting counts as on, whereas isJumpToRecentChapter() above counts
        // as off.
        return !config || config->isFormatIntent();
    }
    QCoro::Task<bool> openChapterInActivePane(QString chapterId) override
    {
        auto manager = bookMenuNeighbour<EditorBodyTabManagerLogic>();
        if (!manager) co_return false;
        QCoro::Task<bool> open = manager->openChapterInActivePane(chapterId);
        co_return co_await std::move(open);
    }
    QCoro::Task<bool> openChapterInNewPane(QString chapterId) override
    {
        auto manager = bookMenuNeighbour<EditorBodyTabManagerLogic>();
        if (!manager) co_return false;
        QCoro::Task<bool> open = manager->openChapterInNewPane(chapterId);
        co_return co_await std::move(open);
    }
    bool activatePaneOf(const QString &chapterId) override
    {
        auto manager = bookMenuNeighbour<EditorBodyTabManagerLogic>();
        if (!manager) return false;
        // A chapter that a pane already shows is brought forward by switching to that pane. False
        // tells the caller that it still has to open one.
        const std::optional<EditorPaneSession> pane = manager->findPaneByChapterId(chapterId);
        if (!pane) return false;
        manager->switchPane(pane->id);
        return true;
    }
    QCoro::Task<> updateBookRecentChapterId(QString chapterId) override
    {
        auto editor = bookMenuNeighbour<BookEditorLogic>();
        if (!editor) co_return;
        QCoro::Task<> store = editor->updateBookRecentChapterId(chapterId);
        co_await std::move(store);
    }
    QCoro::Task<> reloadBook() override
    {
        auto editor = bookMenuNeighbour<BookEditorLogic>();
        if (!editor) co_return;
        QCoro::Task<> load = editor->getBook();
        co_await std::move(load);
    }
    QCoro::Task<bool> deleteChapters(QSet<QString> chapterIds, std::function<QCoro::Task<bool>()> step) override
    {
        auto manager = bookMenuNeighbour<EditorBodyTabManagerLogic>();
        // Without panes there is nothing to save or empty: the step alone decides.
        if (!manager) {
            QCoro::Task<bool> alone = step();
            co_return co_await std::move(alone);
        }
        QCoro::Task<bool> deleting = manager->deleteChapters(chapterIds, step);
        co_return co_await std::move(deleting);
    }
    QCoro::Task<bool> savePendingEdits() override
    {
        auto editor = bookMenuNeighbour<BookEditorLogic>();
        // Without an editor there are no edits to save, so this counts as saved. A failed save is
        // logged and turned into false rather than thrown, so the caller has to look at the
        // answer.
        if (!editor) co_return true;
        try {
            QCoro::Task<> flush = editor->flushPendingEdits();
            co_await std::move(flush);
        } catch (...) {
            LogUtil::w(QStringLiteral("目录操作前保存失败：") + core::describeException(std::current_exception()));
            co_return false;
        }
        co_return true;
    }
    QCoro::Task<> exitEditor() override
    {
        auto editor = bookMenuNeighbour<BookEditorLogic>();
        if (!editor || editor->isClosed()) co_return;
        QCoro::Task<> leave = editor->exitEditor(false);
        co_await std::move(leave);
    }
    QCoro::Task<> reloadPanesShowing(QString chapterId) override
    {
        auto manager = bookMenuNeighbour<EditorBodyTabManagerLogic>();
        if (!manager) co_return;
        // The loop runs over its own list of shared pointers, so panes opened or closed while a
        // reload is awaited neither disturb the iteration nor destroy a tab in use.
        const QList<std::shared_ptr<EditorBodyTabLogic>> tabs = manager->allTabLogics();
        for (const auto &tab : tabs) {
            if (tab->currentChapterId() != chapterId) continue;
            QCoro::Task<> reload = tab->reloadChapter();
            co_await std::move(reload);
        }
    }
    QCoro::Task<> reloadPanesOfBook(QString bookId) override
    {
        auto manager = bookMenuNeighbour<EditorBodyTabManagerLogic>();
        if (!manager) co_return;
        const QList<std::shared_ptr<EditorBodyTabLogic>> tabs = manager->allTabLogics();
        for (const auto &tab : tabs) {
            // A pane may hold no chapter, so that is tested before its book id is read.
            if (!tab->currentChapter() || tab->currentChapter()->bookId.value() != bookId) continue;
            QCoro::Task<> reload = tab->reloadChapter(true);
            co_await std::move(reload);
        }
    }
    BookMenuFormatOptions formatOptions() const override
    {
        auto config = bookMenuNeighbour<EditorConfigLogic>();
        if (!config) return {};
        return {config->emptyRowCount(), config->isFormatIntent(), config->isFormatRemoveSpace()};
    }

private:
    BookEntity m_empty;
};

// The one-field title dialog of a new volume or chapter.
void showBookMenuTitleDialog(const QString &title, const QString &hint, const QString &label, const QString &initialText,
                             std::function<void(const QString &)> onConfirm)
{
    SingleFieldDialog dialog;
    dialog.title = title;
    dialog.initialText = initialText;
    dialog.hintText = hint;
    dialog.maxLength = BookMenuLogic::kTitleMaxLength;
    dialog.storageKey = QStringLiteral("tb_book.name");
    dialog.titleLabel = label;
    dialog.onConfirm = std::move(onConfirm);
    dialog.show();
}

VolumeEntityPtr bookMenuVolumeById(const BookEntity &book, const QString &volumeId)
{
    // Returns the book's own record, not a copy: setting isExpanded on it changes what the next
    // layout is built from. An unknown id gives null.
    for (const VolumeEntityPtr &volume : book.volumeList)
        if (volume->id.value() == volumeId) return volume;
    return nullptr;
}

} // namespace

std::shared_ptr<BookMenuEditor> BookMenuEditor::fromLocator()
{
    return std::make_shared<LocatorBookMenuEditor>();
}

// A null editor is replaced by the one that uses the locator, so m_editor is set from here on and
// is used without a check.
BookMenuLogic::BookMenuLogic(std::shared_ptr<BookMenuEditor> editor)
    : m_editor(editor ? std::move(editor) : BookMenuEditor::fromLocator())
{
}

BookMenuLogic::~BookMenuLogic()
{
    // Covers a menu destroyed without onClose(). After onClose() these pointers are still set, so
    // both objects are disposed a second time here and have to accept that.
    if (m_timeDisplayDialog) m_timeDisplayDialog->dispose();
    if (m_timeDisplayLogic) m_timeDisplayLogic->dispose();
}

const QStringList &BookMenuLogic::tabTitles()
{
    static const QStringList titles = {QStringLiteral("章节"), QStringLiteral("大纲"), QStringLiteral("角色"),
                                       QStringLiteral("伏笔"), QStringLiteral("脑图")};
    return titles;
}

const QStringList &BookMenuLogic::outlineTypes()
{
    static const QStringList types = {QStringLiteral("全部"),     QStringLiteral("作品大纲"), QStringLiteral("分卷大纲"),
                                      QStringLiteral("章节大纲"), QStringLiteral("灵感记录"), QStringLiteral("角色设定"),
                                      QStringLiteral("其他大纲")};
    return types;
}

// ---- life cycle ---------------------------------------------------------------------------

void BookMenuLogic::onInit()
{
    // No book (the route gave none): the editor leaves; nothing is remembered for it.
    m_scrollBookId = book().id.optional().value_or(QString());
    // With the settings store closed, both orders keep the values the members already have.
    if (HiveUtil::isOpen()) {
        const HiveUtil hive;
        m_isDescOrder = hive.preferenceBool(QString::fromLatin1(kDescOrderKey), false);
        m_isOutlineDescOrder = hive.preferenceBool(QString::fromLatin1(kOutlineDescOrderKey), false);
    }
    ChapterEntityPtr start;
    // With a search target the recent chapter is neither marked nor revealed, so that it does not
    // compete with the place the search will show.
    if (!m_editor->hasSearchTarget()) {
        const QString recent = book().recentChapterId;
        if (!recent.isEmpty()) start = book().getChapterEntity(recent);
        // The id is kept as active even if the book has no such chapter; start is then null, and
        // nothing is expanded or revealed.
        m_activeChapterId = recent.isEmpty() ? std::nullopt : std::optional<QString>(recent);
    } else {
        m_activeChapterId.reset();
    }
    // A type below 1 is a chapter, 1 and above an outline. The chapter's volume is opened even
    // when jumping is switched off.
    if (start && start->type < 1) expandChapterVolume(start->id.value());
    const bool jump = start && m_editor->isJumpToRecentChapter();
    // A recent item of type 2 opens the outline tab if jumping is on; with jumping off the chapter
    // tab opens.
    m_tabIndex = jump && start->type > 0 ? kOutlineTab : kChapterTab;
    // Both indexes are set together, so the next onTabChanged() sees no switch and does not cancel
    // the reveal requested just below.
    m_lastTabIndex = m_tabIndex;
    if (jump) {
        BookMenuScrollState &state = m_tabIndex == kOutlineTab ? outlineScrollState() : chapterScrollState();
        state.reveal(BookMenuRow::chapterRowId(start->id.value()));
    }
    m_timeDisplayLogic = std::make_shared<BookMenuTimeLogic>();
    // The subscription and the dialog belong to this object, so a strong pointer in their
    // callbacks would keep it alive in a cycle. weak_from_this() needs an owning shared_ptr, which
    // does not exist yet during construction.
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    m_timeSubscription = m_timeDisplayLogic->changes().listen([weak] {
        if (auto self = weak.lock(); self && !self->m_closed) self->update();
    });
    m_timeDisplayDialog = std::make_shared<BookMenuTimeDialog>(
        [weak] {
            auto self = weak.lock();
            return self && !self->m_closed;
        },
        m_timeDisplayLogic);
}

void BookMenuLogic::onClose()
{
    if (m_closed) return;
    cancelPendingLocations();
    // Set before the disposals, so that a callback fired by one of them already finds the menu
    // closed and does nothing.
    m_closed = true;
    if (m_timeDisplayDialog) m_timeDisplayDialog->dispose();
    m_timeSubscription.cancel();
    if (m_timeDisplayLogic) m_timeDisplayLogic->dispose();
    // Clearing the openers also releases whatever their callers captured in them.
    m_outlineDialogOpener = nullptr;
    m_bookDialogOpener = nullptr;
    m_volumePickerOpener = nullptr;
    m_exportOpener = nullptr;
    m_changes.dispose();
}

// ---- state --------------------------------------------------------------------------------

void BookMenuLogic::setCurrentTab(int index)
{
    if (index < 0 || index >= kTabCount) return;
    m_tabIndex = index;
    onTabChanged();
}

void BookMenuLogic::onTabChanged()
{
    // A pending reveal is cancelled on the lists that are being left. A call without a change of
    // tab leaves it alone and just updates, which lets callers use this method freely after
    // setting m_tabIndex.
    if (m_tabIndex != m_lastTabIndex) {
        m_lastTabIndex = m_tabIndex;
        if (m_tabIndex != kChapterTab) chapterScrollState().cancel();
        if (m_tabIndex != kOutlineTab)
            for (const auto &state : std::as_const(m_outlineScrollStates)) state->cancel();
    }
    update();
}

void BookMenuLogic::setPageMode(int mode)
{
    // Out-of-range values are pulled to the nearest page instead of being refused. No update()
    // happens here, so callers that need a redraw call it themselves, as the enter methods below
    // do.
    m_pageMode = std::clamp(mode, int(tabs), int(mindMapTrash));
    if (m_pageMode != tabs) cancelPendingLocations();
}

QCoro::Task<> BookMenuLogic::setDescOrder(bool descending)
{
    m_isDescOrder = descending;
    // The layout has to go before the reveal, which looks the active row up in the new order. The
    // view is updated before the setting is stored, so it does not wait for the storage.
    dropChapterLayout();
    revealActiveAfterOrderChange(kChapterTab);
    update();
    QCoro::Task<> store = HiveUtil().setBool(QString::fromLatin1(kDescOrderKey), descending);
    co_await std::move(store);
}

QCoro::Task<> BookMenuLogic::setOutlineDescOrder(bool descending)
{
    m_isOutlineDescOrder = descending;
    dropOutlineLayout();
    revealActiveAfterOrderChange(kOutlineTab);
    update();
    QCoro::Task<> store = HiveUtil().setBool(QString::fromLatin1(kOutlineDescOrderKey), descending);
    co_await std::move(store);
}

void BookMenuLogic::revealActiveAfterOrderChange(int tab)
{
    // The reversed list keeps the active chapter in view (when its row is listed).
    if (m_tabIndex != tab || !m_activeChapterId) return;
    const QString rowId = BookMenuRow::chapterRowId(*m_activeChapterId);
    const BookMenuLayout &layout = tab == kOutlineTab ? outlineLayout() : chapterLayout();
    // Asking for the layout rebuilds it if it was dropped. A row missing from it is left alone:
    // with filter 2 selected, an active outline of type 3 is not listed.
    if (!layout.indexOf(rowId)) return;
    BookMenuScrollState &state = tab == kOutlineTab ? outlineScrollState() : chapterScrollState();
    state.reveal(rowId, BookMenuRevealOptions{.alignTop = false, .animated = true, .isCurrent = {}});
}

BookMenuScrollState &BookMenuLogic::outlineScrollState()
{
    return *outlineScrollStatePtr();
}

std::shared_ptr<BookMenuScrollState> BookMenuLogic::outlineScrollStatePtr()
{
    // Each outline filter has a scroll state of its own, made at its first use. Going from filter
    // 1 to 2 and back therefore finds the state of filter 1 again, until resetForBook() clears
    // them.
    auto it = m_outlineScrollStates.find(m_outlineSelectedIndex);
    if (it == m_outlineScrollStates.end())
        it = m_outlineScrollStates.insert(m_outlineSelectedIndex, std::make_shared<BookMenuScrollState>());
    return it.value();
}

BookMenuLayoutPtr BookMenuLogic::chapterLayoutPtr()
{
    // Built once and kept until dropChapterLayout(). Whoever changes the order, the volumes or
    // their isExpanded has to drop it, or the old rows stay. Code that holds the shared pointer
    // keeps its layout intact when a new one is built.
    if (!m_chapterLayout) m_chapterLayout = std::make_shared<const BookMenuLayout>(BookMenuLayout::chapters(book(), m_isDescOrder));
    return m_chapterLayout;
}

BookMenuLayoutPtr BookMenuLogic::outlineLayoutPtr()
{
    if (!m_outlineLayout) m_outlineLayout = std::make_shared<const BookMenuLayout>(BookMenuLayout::outlines(showOutlineList()));
    return m_outlineLayout;
}

QList<ChapterEntityPtr> BookMenuLogic::showOutlineList() const
{
    QList<ChapterEntityPtr> shown;
    // The filter's index is the outline type itself, and 0 takes all: index 3, the chapter
    // outlines, lists type 3. The order of outlineTypes() therefore has to match the type numbers.
    for (const ChapterEntityPtr &outline : book().outlineList)
        if (m_outlineSelectedIndex == 0 || outline->type == m_outlineSelectedIndex) shown.append(outline);
    // This reverses the local list; the book's own outlineList keeps its order.
    if (m_isOutlineDescOrder) std::reverse(shown.begin(), shown.end());
    return shown;
}

void BookMenuLogic::setHandler(Slot slot, Handler handler)
{
    m_handlers.insert(int(slot), std::move(handler));
}

void BookMenuLogic::clearHandler(Slot slot, const Handler &handler)
{
    const auto it = m_handlers.constFind(int(slot));
    // The comparison keeps a late clean-up harmless to others: if B has replaced A in the slot,
    // clearing with A leaves B in place.
    if (it != m_handlers.cend() && it.value() == handler) m_handlers.remove(int(slot));
}

BookMenuLogic::Handler BookMenuLogic::handler(Slot slot) const
{
    return m_handlers.value(int(slot));
}

// ---- operations ---------------------------------------------------------------------------

void BookMenuLogic::updateActiveChapter(std::optional<QString> chapterId)
{
    // An empty id means no active chapter, so revealActiveAfterOrderChange() has one case to test
    // instead of two.
    if (chapterId && chapterId->isEmpty()) chapterId.reset();
    m_activeChapterId = std::move(chapterId);
    update();
}

void BookMenuLogic::autoScrollToChapter(const ChapterEntity &chapter, bool animated, std::function<bool()> isCurrent)
{
    if (m_closed || (isCurrent && !isCurrent())) return;
    // The caller's entity may be an old copy, so the book's current record decides the type and
    // thus the tab. A chapter the book no longer holds is ignored.
    const ChapterEntityPtr found = book().getChapterEntity(chapter.id.value());
    if (!found) return;
    BookMenuScrollState *target = nullptr;
    if (found->type < 1) {
        // The volume is opened before the reveal, because the row has to be part of the layout
        // that the reveal works on.
        expandChapterVolume(found->id.value());
        m_tabIndex = kChapterTab;
        target = &chapterScrollState();
    } else {
        // An outline hidden by the filter would have no row: with filter 2 and an outline of type
        // 4, the filter goes back to 0. This has to come before outlineScrollState(), which picks
        // the state by the filter.
        if (m_outlineSelectedIndex != 0 && found->type != m_outlineSelectedIndex) setOutlineSelectedIndex(0);
        m_tabIndex = kOutlineTab;
        target = &outlineScrollState();
    }
    // The tab listener runs first (it would cancel a reveal made for the tab being left).
    onTabChanged();
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    std::function<bool()> check;
    if (isCurrent) {
        // The reveal may be carried out later, when the menu is closed or gone, so the caller's
        // test is joined with one on the menu itself.
        check = [weak, isCurrent] {
            auto self = weak.lock();
            return self && !self->m_closed && isCurrent();
        };
    }
    target->reveal(BookMenuRow::chapterRowId(found->id.value()),
                   BookMenuRevealOptions{.alignTop = false, .animated = animated, .isCurrent = std::move(check)});
    update();
}

void BookMenuLogic::revealSearchVolume(const QString &volumeId, std::function<bool()> searchIsCurrent)
{
    if (m_closed || (searchIsCurrent && !searchIsCurrent())) return;
    if (!volumeId.isEmpty()) {
        const VolumeEntityPtr volume = bookMenuVolumeById(book(), volumeId);
        if (!volume) return;
        // The volume is forced open rather than toggled, so repeated searches in it do not close
        // it again. An unknown volume id leaves the tab and the list as they are.
        volume->isExpanded = true;
        dropChapterLayout();
    }
    m_tabIndex = kChapterTab;
    onTabChanged();
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    auto check = [weak, searchIsCurrent] {
        auto self = weak.lock();
        return self && !self->m_closed && (!searchIsCurrent || searchIsCurrent());
    };
    chapterScrollState().reveal(volumeId.isEmpty() ? std::nullopt : std::optional<QString>(BookMenuRow::volumeRowId(volumeId)),
                                BookMenuRevealOptions{.alignTop = true, .animated = false, .isCurrent = check});
    update();
}

void BookMenuLogic::setOutlineSelectedIndex(int index)
{
    if (index == m_outlineSelectedIndex || index < 0 || index >= outlineTypes().size()) return;
    // Looks the state up without outlineScrollState(), which would create one just to cancel it.
    // It has to run while m_outlineSelectedIndex still names the filter being left.
    if (const auto it = m_outlineScrollStates.constFind(m_outlineSelectedIndex); it != m_outlineScrollStates.cend())
        it.value()->cancel();
    m_outlineSelectedIndex = index;
    dropOutlineLayout();
    update();
}

void BookMenuLogic::refreshCatalog()
{
    dropChapterLayout();
    dropOutlineLayout();
}

void BookMenuLogic::replaceCatalogIdentities(const QHash<QString, QString> &chapters,
                                             const QHash<QString, QString> &volumes)
{
    // Maps old row ids to new ones for both kinds of row, so a scroll state that remembers a row
    // follows it to its new id. The layouts are dropped last because their rows still carry the
    // old ids.
    QHash<QString, QString> rows;
    for (auto it = chapters.cbegin(); it != chapters.cend(); ++it)
        rows.insert(BookMenuRow::chapterRowId(it.key()), BookMenuRow::chapterRowId(it.value()));
    for (auto it = volumes.cbegin(); it != volumes.cend(); ++it)
        rows.insert(BookMenuRow::volumeRowId(it.key()), BookMenuRow::volumeRowId(it.value()));
    chapterScrollState().replaceRowIds(rows);
    for (const auto &state : std::as_const(m_outlineScrollStates)) state->replaceRowIds(rows);
    refreshCatalog();
}

void BookMenuLogic::resetForBook(std::optional<ChapterEntity> chapter)
{
    cancelPendingLocations();
    // The chapter list of the book being left keeps its place for when the author comes
    // back to it in this editor; a book not seen here yet starts at the top. A fresh
    // state object makes the list view start anew from it instead of keeping the old
    // book's offset.
    if (!m_scrollBookId.isEmpty()) m_chapterOffsetsByBook.insert(m_scrollBookId, m_chapterScrollState->offset);
    // This relies on the editor already holding the new book: book() names the one being entered,
    // while m_scrollBookId still named the one being left when its offset was stored above.
    m_scrollBookId = book().id.optional().value_or(QString());
    m_chapterScrollState = std::make_shared<BookMenuScrollState>();
    m_chapterScrollState->offset = m_chapterOffsetsByBook.value(m_scrollBookId, 0);
    // Outline positions are not remembered per book, unlike the chapter list's offset; they start
    // afresh with the filter at 0.
    m_outlineScrollStates.clear();
    m_outlineSelectedIndex = 0;
    m_pageMode = tabs;
    m_selectedMindMapId.reset();
    m_activeChapterId = chapter ? std::optional<QString>(chapter->id.value()) : std::nullopt;
    m_handlers.clear();
    refreshCatalog();
    m_tabIndex = chapter && chapter->type >= 1 ? kOutlineTab : kChapterTab;
    // Comes before autoScrollToChapter(), so the change of tab is settled before a reveal is
    // requested.
    onTabChanged();
    if (chapter && m_editor->isJumpToRecentChapter()) autoScrollToChapter(*chapter, false);
    // updateCollapseStatus() toggles, hence the test first: a collapsed sidebar is opened when
    // there is no chapter to show, and an open one is not closed.
    if (!chapter && m_isCollapse) updateCollapseStatus();
    update();
}

QCoro::Task<> BookMenuLogic::onLeftClickChapter(ChapterEntity chapter)
{
    return openChapter(shared_from_this(), std::move(chapter), false);
}

QCoro::Task<> BookMenuLogic::openChapterInNewPane(ChapterEntity chapter)
{
    return openChapter(shared_from_this(), std::move(chapter), true);
}

// Static, with the menu passed as a shared pointer: the coroutine keeps its parameters for its
// whole life, so the menu survives the waits even if its owner lets go of it.
QCoro::Task<> BookMenuLogic::openChapter(std::shared_ptr<BookMenuLogic> self, ChapterEntity chapter, bool newPane)
{
    if (self->m_closed) co_return;
    const QString chapterId = chapter.id.value();
    bool shown = false;
    // For a new pane, one that already shows the chapter is used first; a second pane is asked for
    // if there is none.
    if (newPane && self->m_editor->activatePaneOf(chapterId)) {
        shown = true;
    } else {
        QCoro::Task<bool> open = newPane ? self->m_editor->openChapterInNewPane(chapterId)
                                         : self->m_editor->openChapterInActivePane(chapterId);
        shown = co_await std::move(open);
    }
    // If the pane refused the chapter or the menu closed during the wait, neither the active mark
    // nor the book's recent chapter is changed.
    if (!shown || self->m_closed) co_return;
    self->updateActiveChapter(chapterId);
    QCoro::Task<> store = self->m_editor->updateBookRecentChapterId(chapterId);
    co_await std::move(store);
}

void BookMenuLogic::onLeftClickVolume(const QString &volumeId)
{
    // The user has taken over the list, so a pending reveal must not scroll it away afterwards.
    chapterScrollState().cancel();
    const VolumeEntityPtr volume = bookMenuVolumeById(book(), volumeId);
    if (!volume) return;
    volume->isExpanded = !volume->isExpanded;
    dropChapterLayout();
    update();
}

void BookMenuLogic::selectMindMap(const QString &mindMapId)
{
    if (m_selectedMindMapId == mindMapId) return;
    m_selectedMindMapId = mindMapId;
    update();
}

void BookMenuLogic::enterCharacterTrash()
{
    setPageMode(characterTrash);
    update();
}

void BookMenuLogic::enterForeshadowTrash()
{
    setPageMode(foreshadowTrash);
    update();
}

void BookMenuLogic::enterMindMapTrash()
{
    setPageMode(mindMapTrash);
    update();
}

void BookMenuLogic::switchCharacterListOrder()
{
    // Changes the running menu and stores nothing, unlike setDescOrder(); the two switches below
    // do the same.
    m_isCharacterListReversed = !m_isCharacterListReversed;
    update();
}

void BookMenuLogic::switchForeshadowListOrder()
{
    m_isForeshadowListReversed = !m_isForeshadowListReversed;
    update();
}

void BookMenuLogic::switchMindMapListOrder()
{
    m_isMindMapListReversed = !m_isMindMapListReversed;
    update();
}

void BookMenuLogic::updateCollapseStatus()
{
    m_isCollapse = !m_isCollapse;
    if (m_isCollapse) {
        cancelPendingLocations();
        // The width has to be remembered before it becomes 0: a sidebar of 280 goes to 0 on
        // collapsing and back to 280 on the next call.
        m_lastSidebarWidth = m_sidebarWidth;
        setSidebarWidth(0);
    } else {
        setSidebarWidth(m_lastSidebarWidth);
    }
}

void BookMenuLogic::setSidebarWidth(double width)
{
    // There is no clamping here, because collapsing needs the width 0. The limits are applied in
    // dragSidebarWidth().
    m_sidebarWidth = width;
    update();
}

void BookMenuLogic::dragSidebarWidth(double delta)
{
    // While collapsed, the clamp would lift the width from 0 to the minimum although m_isCollapse
    // is still set. A NaN would pass through std::clamp unchanged and stay in the width.
    if (m_isCollapse || !std::isfinite(delta)) return;
    setSidebarWidth(std::clamp(m_sidebarWidth + delta, kMinSidebarWidth, kMaxSidebarWidth));
}

QCoro::Task<> BookMenuLogic::updateBookInfo()
{
    QCoro::Task<> reload = m_editor->reloadBook();
    co_await std::move(reload);
}

void BookMenuLogic::backFromPage()
{
    const int left = m_pageMode;
    m_pageMode = tabs;
    // The pages from outlineSort to bookTrash have the book reloaded on return, and the others do
    // not. The test compares numbers, so a page added to the enum has to be placed inside or
    // outside that span on purpose.
    if (left >= outlineSort && left <= bookTrash) {
        core::spawnDetached(updateBookInfo(), QStringLiteral("BookMenuLogic.backFromPage"));
    }
    update();
}

void BookMenuLogic::cancelPendingLocations()
{
    chapterScrollState().cancel();
    for (const auto &state : std::as_const(m_outlineScrollStates)) state->cancel();
}

void BookMenuLogic::expandChapterVolume(const QString &chapterId)
{
    for (const VolumeEntityPtr &volume : book().volumeList) {
        // The first volume holding the chapter is opened and the search ends there. A chapter
        // outside all volumes changes nothing, and a volume already open keeps its cached layout.
        const bool holds = std::any_of(volume->chapterList.cbegin(), volume->chapterList.cend(),
                                       [&chapterId](const ChapterEntityPtr &c) { return c->id.value() == chapterId; });
        if (!holds) continue;
        if (!volume->isExpanded) {
            volume->isExpanded = true;
            dropChapterLayout();
        }
        return;
    }
}

// ---- creation -----------------------------------------------------------------------------

void BookMenuLogic::onClickAdd(QWidget *anchor)
{
    if (m_closed) return;
    // The menu's entries may be tapped after this object is gone, so they hold a weak pointer and
    // look at m_closed again.
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    switch (m_tabIndex) {
    case kChapterTab: {
        CustomPopoverMenu menu;
        menu.anchorContext = anchor;
        menu.items = {
            {.title = QStringLiteral("新建章节"),
             .onTap =
                 [weak] {
                     if (auto self = weak.lock(); self && !self->m_closed) self->showCreateChapterOfVolumeDialog();
                 }},
            {.title = QStringLiteral("新建分卷"),
             .onTap =
                 [weak] {
                     if (auto self = weak.lock(); self && !self->m_closed) self->showCreateVolumeDialog();
                 }},
        };
        menu.show();
        return;
    }
    case kOutlineTab:
        showCreateOutlineDialog();
        return;
    default: {
        // Tabs 2, 3 and 4 map to entries 0, 1 and 2, so tab 3 runs foreshadowCreate. The array has
        // to keep the order of tabTitles().
        static const Slot createSlots[] = {Slot::characterCreate, Slot::foreshadowCreate, Slot::mindMapCreate};
        // Both the handler and the function it points to may be empty; the click then does
        // nothing.
        if (const Handler run = handler(createSlots[m_tabIndex - 2]); run && *run) (*run)(anchor);
        return;
    }
    }
}

void BookMenuLogic::showCreateVolumeDialog()
{
    askVolumeTitle(QString());
}

void BookMenuLogic::askVolumeTitle(const QString &initialText)
{
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    showBookMenuTitleDialog(QStringLiteral("新建分卷"), QStringLiteral("请输入分卷名称"), QStringLiteral("分卷名称"), initialText,
                            [weak](const QString &text) {
                                auto self = weak.lock();
                                if (!self || self->m_closed) return;
                                const QString title = text.trimmed();
                                // A failed insert keeps the author's text: the dialog opens again with it.
                                auto reopen = [weak, title] {
                                    if (auto again = weak.lock(); again && !again->m_closed) again->askVolumeTitle(title);
                                };
                                // QCoro tasks start when they are called, so the insert is already
                                // running when runCreation() receives it. An exception from it
                                // stays in the task and comes out at the co_await there.
                                core::spawnDetached(runCreation(self, insertVolume(self, title), reopen),
                                                    QStringLiteral("BookMenuLogic.createVolume"));
                            });
}

void BookMenuLogic::askChapterTitle(const QString &volumeId, const QString &initialText)
{
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    showBookMenuTitleDialog(QStringLiteral("新建章节"), QStringLiteral("请输入章节名称"), QStringLiteral("章节名称"), initialText,
                            [weak, volumeId](const QString &text) {
                                auto self = weak.lock();
                                if (!self || self->m_closed) return;
                                const QString title = text.trimmed();
                                // The volume id is captured along with the title, so a second try
                                // puts the chapter in the same place.
                                auto reopen = [weak, volumeId, title] {
                                    if (auto again = weak.lock(); again && !again->m_closed)
                                        again->askChapterTitle(volumeId, title);
                                };
                                core::spawnDetached(runCreation(self, insertChapter(self, volumeId, title), reopen),
                                                    QStringLiteral("BookMenuLogic.createChapter"));
                            });
}

void BookMenuLogic::showCreateChapterOfVolumeDialog()
{
    // A copy of the list: the index the dialog returns refers to the volumes it offered, even if
    // the book is reloaded while it is open.
    const QList<VolumeEntityPtr> volumes = book().volumeList;
    if (volumes.isEmpty()) {
        showCreateChapterDialog(nullptr);
        return;
    }
    QStringList items{QStringLiteral("未分卷")};
    for (const VolumeEntityPtr &volume : volumes) items << volume->title.value();
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    SingleSelectionDialog{
        .title = QStringLiteral("请选择分卷"),
        .items = items,
        .selectedIndex = 0,
        .onSelected =
            [weak, volumes](int index) {
                auto self = weak.lock();
                if (!self || self->m_closed) return;
                // Entry 0 is the place outside all volumes and passes null; entry 2 is volumes[1].
                self->showCreateChapterDialog(index >= 1 && index <= volumes.size() ? volumes[index - 1] : nullptr);
            },
    }
        .show();
}

void BookMenuLogic::showCreateChapterDialog(VolumeEntityPtr volume)
{
    const QString volumeId = volume ? volume->id.value() : QString();
    // The volume as the open book holds it now (a reload may have replaced the record).
    const VolumeEntityPtr current = volume ? bookMenuVolumeById(book(), volumeId) : nullptr;
    // In a volume the dialog starts with the next title worked out from its chapters, and the
    // offered record serves if the book no longer holds the volume. Without a volume the field
    // starts empty.
    askChapterTitle(volumeId, volume ? parseNextChapterTitle((current ? current : volume)->chapterList) : QString());
}

void BookMenuLogic::showCreateOutlineDialog()
{
    if (!m_outlineDialogOpener) {
        LogUtil::w(QStringLiteral("新建大纲：没有可用的对话框"));
        return;
    }
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    // The reload runs when the opener calls back, and not if the menu has closed by then.
    m_outlineDialogOpener(bookId(), outlineDialogInitialKind(), [weak] {
        if (auto self = weak.lock(); self && !self->m_closed)
            core::spawnDetached(self->updateBookInfo(), QStringLiteral("BookMenuLogic.createOutline"));
    });
}

QCoro::Task<> BookMenuLogic::createVolume(QString title)
{
    // Called this way, a failed insert reaches the awaiting caller as an exception. The log entry,
    // the toast and the reopened dialog come from runCreation(), which this path does not use.
    return insertVolume(shared_from_this(), std::move(title));
}

QCoro::Task<> BookMenuLogic::createChapter(VolumeEntityPtr volume, std::optional<QString> title)
{
    // A null volume becomes an empty volume id, which puts the chapter outside all volumes.
    return insertChapter(shared_from_this(), volume ? volume->id.value() : QString(), std::move(title));
}

QCoro::Task<> BookMenuLogic::insertVolume(std::shared_ptr<BookMenuLogic> self, QString title)
{
    if (self->m_closed) co_return;
    // Captured before the first wait, so the reading of the place and the insert use the same
    // session.
    const WriterSession session = WriterSession::capture();
    VolumeEntity volume;
    volume.id = IDUtil::getId();
    // Callers of createVolume() pass their text unchecked, so leading white space is cut here too;
    // trailing white space stays.
    qsizetype lead = 0;
    while (lead < title.size() && title.at(lead).isSpace()) ++lead;
    volume.title = title.mid(lead);
    // A sync may give the book a new id while its place is read: the volume goes into
    // the book under the id it has after the wait, at the place read under that id.
    QString bookId = self->bookId();
    qint64 maxSort = 0;
    for (int attempt = 0; attempt < kBookMenuIdentityRereads; ++attempt) {
        // If the book is A when asked and B after the wait, the second pass reads the place under
        // B and, finding B unchanged, leaves the loop.
        const QString asked = SyncUtil::instance().resolveIdentity(QStringLiteral("book"), bookId);
        QCoro::Task<qint64> readSort = TBVolume(session).getVolumeMaxSort(asked);
        maxSort = co_await std::move(readSort);
        bookId = SyncUtil::instance().resolveIdentity(QStringLiteral("book"), asked);
        if (bookId == asked) break;
    }
    volume.bookId = bookId;
    volume.sort = maxSort + 1;
    QCoro::Task<qint64> insert = TBVolume(session).createVolume(volume);
    co_await std::move(insert);
    // The volume is stored at this point; a closed menu merely skips the reload.
    if (self->m_closed) co_return;
    QCoro::Task<> reload = self->updateBookInfo();
    co_await std::move(reload);
}

QCoro::Task<> BookMenuLogic::insertChapter(std::shared_ptr<BookMenuLogic> self, QString volumeId,
                                           std::optional<QString> title, std::optional<QString> content)
{
    if (self->m_closed) co_return;
    const WriterSession session = WriterSession::capture();
    // Used up to the first wait and not after it, since a reload during a wait may change what the
    // reference points to. The id is copied out for that reason.
    const BookEntity &book = self->book();
    ChapterEntity chapter;
    chapter.id = IDUtil::getId();
    // A missing title is worked out here, but an empty one that was given is kept as it is.
    if (title) {
        chapter.title = *title;
    } else {
        // For an empty or unknown volume id the next title is worked out from the book's own
        // chapterList.
        const VolumeEntityPtr volume = volumeId.isEmpty() ? nullptr : bookMenuVolumeById(book, volumeId);
        chapter.title = parseNextChapterTitle(volume ? volume->chapterList : book.chapterList);
    }
    if (content) {
        chapter.content = *content;
        chapter.wordCount = StringUtil::getTextContentCount(chapter.content);
    } else {
        // A chapter without given content starts with two full-width spaces when indenting is on.
        // They are not counted as words: wordCount keeps its default here.
        chapter.content = self->m_editor->isFormatIntent() ? kBookMenuChapterIndent : QString();
    }
    // The book and the volume may get new ids from a sync while the place is read: the
    // chapter is written under the ids they have after the wait (never under one that
    // no longer exists), at the place read under those ids.
    QString bookId = book.id.value();
    qint64 maxSort = 0;
    for (int attempt = 0; attempt < kBookMenuIdentityRereads; ++attempt) {
        const QString askedBook = SyncUtil::instance().resolveIdentity(QStringLiteral("book"), bookId);
        const QString askedVolume = SyncUtil::instance().resolveIdentity(QStringLiteral("volume"), volumeId);
        QCoro::Task<qint64> readSort = TBChapter(session).getChapterMaxSort(askedBook, askedVolume, false);
        maxSort = co_await std::move(readSort);
        bookId = SyncUtil::instance().resolveIdentity(QStringLiteral("book"), askedBook);
        volumeId = SyncUtil::instance().resolveIdentity(QStringLiteral("volume"), askedVolume);
        // Both ids have to come through the wait unchanged. A volume that changed under the same
        // book still calls for another pass, as the place was read for the old pair.
        if (bookId == askedBook && volumeId == askedVolume) break;
    }
    chapter.bookId = bookId;
    chapter.volumeId = volumeId;
    chapter.sort = maxSort + 1;
    QCoro::Task<qint64> insert = TBChapter(session).createChapter(chapter);
    co_await std::move(insert);
    if (self->m_closed) co_return;
    QCoro::Task<> reload = self->updateBookInfo();
    co_await std::move(reload);
}

QCoro::Task<> BookMenuLogic::runCreation(std::shared_ptr<BookMenuLogic> self, QCoro::Task<> creation,
                                         std::function<void()> onFailure)
{
    try {
        co_await std::move(creation);
    } catch (...) {
        LogUtil::e(QStringLiteral("新建目录项失败：") + core::describeException(std::current_exception()), QString(),
                   false);
        // With the menu closed the failure is in the log, but no toast appears and no dialog opens
        // again.
        if (self->m_closed) co_return;
        // A catch block may not contain co_await, so the toast is started on its own. onFailure
        // therefore runs at once, without waiting for the toast to end.
        core::spawnDetached(HUDUtil::showToast(kBookMenuCreateFailed), QStringLiteral("BookMenuLogic.create"));
        if (onFailure) onFailure();
    }
}

void BookMenuLogic::createChapterFromRow(const QString &volumeId)
{
    if (m_closed) return;
    auto self = shared_from_this();
    // No title was typed here, so there is none to give back: nullopt has it worked out, and the
    // null callback means a failure ends with the toast.
    core::spawnDetached(runCreation(self, insertChapter(self, volumeId, std::nullopt), nullptr),
                        QStringLiteral("BookMenuLogic.createChapterFromRow"));
}

QString BookMenuLogic::parseNextChapterTitle(const QList<ChapterEntityPtr> &chapters)
{
    return book_menu_chapter_title::next(chapters);
}

void BookMenuLogic::showTimeDisplayDialog()
{
    // The dialog is made in onInit(), so a call before that does nothing.
    if (m_timeDisplayDialog && !m_closed)
        core::spawnDetached(m_timeDisplayDialog->show(), QStringLiteral("BookMenuLogic.timeDisplay"));
}
