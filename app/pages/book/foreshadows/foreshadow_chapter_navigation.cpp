/*
 * Jumps from a foreshadow to its planted or payoff text in the editor. open() wraps runOpen(),
 * which finds the stored text in the chapter's current content and then drives a
 * ForeshadowNavigationEditor: open the chapter, select the text, update the catalogue and the
 * recent chapter, focus the pane. That editor is the installed one or, failing that, one that
 * reaches the page's logics through the locator. A jump that cannot be made, or that throws, comes
 * back as false.
 */
#include "pages/book/foreshadows/foreshadow_chapter_navigation.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "utils/character/foreshadow_anchor.h"
#include "utils/log_util.h"

namespace {

// Returns a reference so that installEditor() can replace the pointer; it is null until something
// is installed.
std::shared_ptr<ForeshadowNavigationEditor> &installedEditor()
{
    static std::shared_ptr<ForeshadowNavigationEditor> editor;
    return editor;
}

// Holds no logic itself and looks it up again at each call, since a registration may end while a
// jump is waiting. A missing logic then gives false or does nothing.
class LocatorNavigationEditor final : public ForeshadowNavigationEditor {
public:
    QCoro::Task<bool> openChapterInActivePane(QString chapterId) override
    {
        if (!Get::isRegistered<EditorBodyTabManagerLogic>()) co_return false;
        const auto panes = Get::find<EditorBodyTabManagerLogic>();
        QCoro::Task<bool> opening = panes->openChapterInActivePane(chapterId);
        co_return co_await std::move(opening);
    }
    QCoro::Task<bool> selectInActivePane(QString chapterId, int start, int length) override
    {
        if (!Get::isRegistered<EditorBodyTabManagerLogic>()) co_return false;
        const auto panes = Get::find<EditorBodyTabManagerLogic>();
        const auto pane = panes->getTabLogic(panes->activePaneId());
        if (!pane) co_return false;
        QCoro::Task<bool> selecting = pane->openChapterAt(chapterId, start, length);
        co_return co_await std::move(selecting);
    }
    // Without a catalogue this does nothing, and the jump still counts as done.
    void updateActiveChapter(const QString &chapterId) override
    {
        if (Get::isRegistered<BookMenuLogic>()) Get::find<BookMenuLogic>()->updateActiveChapter(chapterId);
    }
    QCoro::Task<> updateBookRecentChapterId(QString chapterId) override
    {
        if (!Get::isRegistered<BookEditorLogic>()) co_return;
        const auto editor = Get::find<BookEditorLogic>();
        QCoro::Task<> updating = editor->updateBookRecentChapterId(chapterId);
        co_await std::move(updating);
    }
    void focusActivePane() override
    {
        if (!Get::isRegistered<EditorBodyTabManagerLogic>()) return;
        if (const auto pane = Get::find<EditorBodyTabManagerLogic>()->getActiveTabLogic()) pane->focusContentEditor();
    }
};

QCoro::Task<bool> runOpen(BookForeshadowEntity foreshadow, ForeshadowAnchorType type)
{
    const bool plant = type == ForeshadowAnchorType::plant;
    const QString chapterId = plant ? foreshadow.plantChapterId : foreshadow.payoffChapterId;
    const QString text = plant ? foreshadow.plantText : foreshadow.payoffText;
    // An anchor needs both a chapter and a text; with either one empty there is nowhere to jump.
    if (chapterId.isEmpty() || text.isEmpty()) co_return false;

    QCoro::Task<std::optional<ChapterEntity>> reading = TBChapter(WriterSession::capture()).findChapter(chapterId);
    const std::optional<ChapterEntity> chapter = co_await std::move(reading);
    // Checked before the editor is touched, so a deleted chapter is not opened in a pane.
    if (!chapter || chapter->deletedAt != 0 || chapter->expunged == 1)
        co_return false;

    const QString &content = chapter->content;
    const auto location = plant ? ForeshadowAnchorLocator::locate(content, text, foreshadow.plantPrefix, foreshadow.plantSuffix,
                                                                   int(foreshadow.plantOffsetHint))
                                 : ForeshadowAnchorLocator::locate(content, text, foreshadow.payoffPrefix,
                                                                   foreshadow.payoffSuffix, int(foreshadow.payoffOffsetHint));
    // A text that fits several places is refused rather than selecting one that may be wrong.
    if (!location || location->ambiguous) co_return false;

    // The copied pointer keeps the editor alive across the awaits below, even if another is
    // installed meanwhile.
    std::shared_ptr<ForeshadowNavigationEditor> editor = installedEditor();
    if (!editor) editor = ForeshadowNavigationEditor::fromLocator();
    if (!editor) co_return false;
    QCoro::Task<bool> opening = editor->openChapterInActivePane(chapterId);
    if (!co_await std::move(opening)) co_return false;
    // Selection comes after opening because it acts on the pane active at that moment. Example:
    // offset 120 and a text of 8 UTF-16 units ask for 8 units from 120.
    QCoro::Task<bool> selecting = editor->selectInActivePane(chapterId, location->offset, int(text.size()));
    if (!co_await std::move(selecting)) co_return false;
    // Reached once the selection has succeeded, so a refused jump leaves the catalogue's active
    // chapter and the book's recent chapter as they were.
    editor->updateActiveChapter(chapterId);
    QCoro::Task<> recent = editor->updateBookRecentChapterId(chapterId);
    co_await std::move(recent);
    editor->focusActivePane();
    co_return true;
}

} // namespace

std::shared_ptr<ForeshadowNavigationEditor> ForeshadowNavigationEditor::fromLocator()
{
    if (!Get::isRegistered<EditorBodyTabManagerLogic>()) return nullptr;
    return std::make_shared<LocatorNavigationEditor>();
}

// Installing null brings the locator's editor back into use.
void ForeshadowChapterNavigation::installEditor(std::shared_ptr<ForeshadowNavigationEditor> editor)
{
    installedEditor() = std::move(editor);
}

QCoro::Task<bool> ForeshadowChapterNavigation::open(BookForeshadowEntity foreshadow, ForeshadowAnchorType type)
{
    // Copied before the entity is moved away, because the log line in the handler still needs it.
    const QString id = foreshadow.id;
    try {
        QCoro::Task<bool> opening = runOpen(std::move(foreshadow), type);
        // Awaited inside the try block, so that an exception thrown after a suspension is caught
        // here too.
        co_return co_await std::move(opening);
    } catch (...) {
        // A failing editor answers as a refused jump: the caller's toast tells the author.
        LogUtil::e(QStringLiteral("跳转伏笔原文失败: foreshadowId=%1, error=%2")
                       .arg(id, core::describeException(std::current_exception())));
        co_return false;
    }
}
