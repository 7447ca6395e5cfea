#pragma once

// The state of one open export dialog and its save. The dialog exports a whole book (as
// the book archive, "专用格式", or as text or a Word document, "通用格式", with a content
// scope), one chapter's text, or several chapters with their titles.
//
// A save runs one step after another: the file name, the account check, the open panes
// saved (so that the file holds what they show), the account check again, the content
// read, the system's save dialog, the Word document built in a worker, the file written.
// The account check repeats after every wait, and a dialog closed meanwhile stops the
// save before anything is written. The file replaces its old copy only once it is
// completely written: a failed write leaves the old file as it was. Every failure is
// told as a toast and leaves the dialog open with its choices.

#include "data/book_io/book_export_content_loader.h"
#include "entity/book/book_entity.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/export/book_export_mode.h"
#include "pages/book/export/book_export_scope_logic.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ExportBookLogic : public std::enable_shared_from_this<ExportBookLogic> {
public:
    // Visible characters the file name field takes.
    static constexpr int kFileNameMaxLength = 20;
    static constexpr int kArchiveFormat = 1;
    static constexpr int kGeneralFormat = 2;
    static constexpr const char *kEmptyName = "文件名不能为空或包含的字符无效";
    static constexpr const char *kSaveFailed = "保存失败，请稍后重试";

    struct Params {
        ExportMode mode = ExportMode::book;
        BookEntity book{};               // book mode
        QList<ChapterEntity> chapters{}; // the chapter modes
    };

    explicit ExportBookLogic(Params params);
    ~ExportBookLogic();
    ExportBookLogic(const ExportBookLogic &) = delete;
    ExportBookLogic &operator=(const ExportBookLogic &) = delete;

    ExportMode mode() const { return m_params.mode; }
    const BookEntity &book() const { return m_params.book; }
    const QList<ChapterEntity> &chapters() const { return m_params.chapters; }
    // "导出书籍", or "导出 <n> 章" for chapters.
    QString title() const;
    // The note under the file name ("" in the chapter modes).
    QString note() const;

    // ---- the choices (ignored while busy) ---------------------------------------------------
    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &name);
    ExportType exportType() const { return m_exportType; }
    void setExportType(ExportType type);
    int bookFormat() const { return m_bookFormat; }
    void setBookFormat(int format);
    BookExportScopeLogic &scopeLogic() { return m_scopeLogic; }
    const BookExportScopeLogic &scopeLogic() const { return m_scopeLogic; }
    // Takes the scope; answers the prompt text when it was refused. Nothing while busy.
    std::optional<QString> selectScope(BookExportScope scope);

    // ---- derived --------------------------------------------------------------------------
    bool isSaving() const { return m_saving; }
    bool isBusy() const { return m_saving || m_scopeLogic.isSelecting(); }
    bool isBookArchive() const { return mode() == ExportMode::book && m_bookFormat == kArchiveFormat; }
    // "vrekbook", "docx" or "txt".
    QString exportExtension() const;
    // The chosen scope for a book's general format; everything otherwise.
    BookExportScope effectiveScope() const;
    // The name the save dialog suggests: the sanitized name, in book mode with its
    // format and (for a part of the book) its scope, then "." and the extension.
    QString suggestedFileName() const;

    // ---- the save -------------------------------------------------------------------------
    // "确定": one save at a time; true when the file was written.
    QCoro::Task<bool> saveToLocal();
    // What the file would hold now, or why not.
    QCoro::Task<BookExportContentResult> getFileContent();
    // Writes `bytes` to `path`, replacing a file of that name only once all of it is
    // written; throws with the reason when it could not.
    static void writeFile(const QString &path, const QByteArray &bytes);

    // The view: how to close the dialog, and that it has closed.
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }
    void dismiss();
    void close();
    bool isShown() const { return !m_closed; }

    EditorChangeNotifier &changes() { return m_changes; }

private:
    static QCoro::Task<bool> runSave(std::shared_ptr<ExportBookLogic> self);
    static QCoro::Task<BookExportContentResult> runGetFileContent(std::shared_ptr<ExportBookLogic> self);
    // False when the dialog has closed or the session changed (the latter told).
    bool checkExportAccess();
    void showExportError(const QString &text) const;
    void notify();

    Params m_params;
    QString m_fileName;
    ExportType m_exportType = ExportType::txt;
    int m_bookFormat = kGeneralFormat;
    bool m_saving = false;
    bool m_closed = false;
    BookExportScopeLogic m_scopeLogic;
    EditorChangeNotifier::Subscription m_scopeSubscription;
    std::function<void()> m_dismiss;
    EditorChangeNotifier m_changes;
};
