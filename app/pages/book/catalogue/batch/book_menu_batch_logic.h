#pragma once

// The controller of the catalogue's batch page: the book's volumes and chapters (no
// outlines), each chapter selectable, and four actions on the selection: move to a
// volume, merge into one new chapter, export, move to the trash.
//
// The page holds its own copy of the book, read without texts; the selection lives on
// that copy and ends with every reload. Every walk over the selection goes in list
// order: volume by volume with their chapters, then the chapters outside volumes.
//
// The move and the export open dialogs another part of the catalogue provides; until
// they are installed (`setVolumePicker`, `setExportOpener`) the page does not offer
// those actions. The merge saves the open panes first, so that it merges what they
// show; move, merge and delete each run in one transaction, and a failure is told as a
// toast with nothing of the action left behind.

#include "pages/book/catalogue/book_menu_page_logic.h"

#include <QList>
#include <QStringList>

class BookMenuBatchLogic : public BookMenuPageLogic {
public:
    // How the export dialog opens: one chapter or several.
    enum class ExportMode { singleChapter = 1, multiChapter = 2 };
    enum class VolumeCheck { none, partial, all };

    // Asks for a volume of the book; answers its id, the empty id for no volume.
    using VolumePicker = std::function<void(const QString &bookId, std::function<void(const QString &volumeId)> onChosen)>;
    using ExportOpener = std::function<void(const QList<ChapterEntity> &chapters, ExportMode mode)>;

    // One row of the list as it is shown now.
    struct Row {
        VolumeEntityPtr volume;   // a volume row
        ChapterEntityPtr chapter; // a chapter row
    };

    static constexpr const char *kDeleteFailed = "删除失败，请稍后重试";
    static constexpr const char *kMoveFailed = "移动失败，请稍后重试";
    static constexpr const char *kMergeFailed = "合并失败，请稍后重试";
    static constexpr const char *kSaveFailed = "保存失败，请稍后重试";

    BookMenuBatchLogic(QString bookId, std::shared_ptr<BookMenuEditor> editor, std::function<void()> onExit);

    bool isLoaded() const { return m_book.has_value(); }
    const std::optional<BookEntity> &book() const { return m_book; }
    const QList<Row> &rows() const;
    QCoro::Task<> load();
    void switchVolumeExpandStatus(const VolumeEntityPtr &volume);

    // ---- selection ------------------------------------------------------------------------
    void switchSelectedChapterStatus(const ChapterEntityPtr &chapter);
    void switchSelectedVolumeStatus(const VolumeEntityPtr &volume);
    void switchSelectedAllStatus();
    bool isExistsSelected() const;
    bool isSelectedAll() const;
    bool isExistsNotSelectedOfVolume(const VolumeEntityPtr &volume) const;
    bool isOneNotSelectedOfVolume(const VolumeEntityPtr &volume) const;
    VolumeCheck volumeCheck(const VolumeEntityPtr &volume) const;
    // The selected chapters in list order.
    QList<ChapterEntityPtr> selectedChapters() const;

    // ---- the dialogs the page opens -----------------------------------------------------
    void setVolumePicker(VolumePicker picker) { m_volumePicker = std::move(picker); }
    void setExportOpener(ExportOpener opener) { m_exportOpener = std::move(opener); }
    bool canMoveToVolume() const { return bool(m_volumePicker); }
    bool canExport() const { return bool(m_exportOpener); }

    // The bottom bar's actions: each does nothing without a selection.
    void showSelectVolumeDialog();
    void showMergeNewChapterDialog();
    void exportOfSelected();
    void showDeleteOfSelectedDialog();

    // ---- the actions ---------------------------------------------------------------------
    // Each answers true when it wrote (or, for the export, opened the dialog).
    QCoro::Task<bool> moveToVolumeOfSelected(QString volumeId);
    QCoro::Task<bool> mergeOfSelected(QString title);
    QCoro::Task<bool> collectExportOfSelected();
    QCoro::Task<bool> deleteOfSelected();

protected:
    void onOpen() override;
    void onIdentityRepair(const SyncIdentityRepairResult &result) override;

private:
    static QCoro::Task<> runLoad(std::shared_ptr<BookMenuBatchLogic> self);
    static QCoro::Task<bool> runMove(std::shared_ptr<BookMenuBatchLogic> self, QString volumeId);
    static QCoro::Task<bool> runMerge(std::shared_ptr<BookMenuBatchLogic> self, QString title);
    static QCoro::Task<bool> runExport(std::shared_ptr<BookMenuBatchLogic> self);
    static QCoro::Task<bool> runDelete(std::shared_ptr<BookMenuBatchLogic> self);
    template<typename F>
    void forEachChapter(F visit) const;
    void changed();

    std::optional<BookEntity> m_book;
    mutable QList<Row> m_rows;
    mutable bool m_rowsStale = true;
    VolumePicker m_volumePicker;
    ExportOpener m_exportOpener;
};
