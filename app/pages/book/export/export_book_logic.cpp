/*
 * Holds the choices of one open export dialog and carries out its save as a coroutine. The setters
 * change a choice only when no save or scope selection is running, so the name, type, format and
 * scope stay fixed throughout a save. exportExtension(), effectiveScope() and suggestedFileName()
 * derive their answers from those choices on demand, and nothing derived is stored. runSave() gets
 * its text from runGetFileContent(), asks for a place and hands the writing to a worker. Closing
 * is final: m_closed is never reset, and the code tests it after waits because the dialog can go
 * while a coroutine is suspended.
 */
#include "pages/book/export/export_book_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "core/worker_task.h"
#include "data/book_io/book_ie_util.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "platform/file_dialog_service.h"
#include "utils/book_io/book_file_name_util.h"
#include "utils/durable_file.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"


namespace {

const QString kExportContentMissing = QStringLiteral("生成导出内容失败");
const QString kExportDocxFailed = QStringLiteral("生成DOCX失败");
const QString kExportChapterGone = QStringLiteral("章节已不存在，无法导出");

// Called when content is about to be read, after the open panes were saved, and not when the
// dialog opens. The ids in m_params stay as they were given.
QString exportResolved(const QString &kind, const QString &id)
{
    return SyncUtil::instance().resolveIdentity(kind, id);
}

// The one type the save dialog offers: the extension the dialog chose.
QList<FileTypeGroup> exportFileTypes(const QString &extension)
{
    if (extension == QLatin1String("docx")) {
        return {FileTypeGroup{QStringLiteral("Word"), {extension},
                              {QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")}}};
    }
    if (extension == QLatin1String("txt"))
        return {FileTypeGroup{QStringLiteral("TXT"), {extension}, {QStringLiteral("text/plain")}}};
    // Reached for the book archive: the extension doubles as the label, and no MIME type is given.
    return {FileTypeGroup{extension, {extension}}};
}

} // namespace

// m_params is filled before the body runs, so mode() is already valid here. With several chapters
// no single title fits, so the name starts empty and has to be typed.
ExportBookLogic::ExportBookLogic(Params params) : m_params(std::move(params))
{
    m_bookFormat = mode() == ExportMode::book ? kArchiveFormat : kGeneralFormat;
    if (mode() == ExportMode::book) m_fileName = m_params.book.name.optional().value_or(QString());
    else if (mode() == ExportMode::singleChapter && !m_params.chapters.isEmpty())
        m_fileName = m_params.chapters.first().title.optional().value_or(QString());
    // The listener holds a bare `this`, so the subscription must be cancelled before the object
    // goes.
    m_scopeSubscription = m_scopeLogic.changes().listen([this] { notify(); });
}

// The object can be destroyed without close() having run, so the scope teardown is repeated here.
// After a close() both calls come a second time and have to tolerate that.
ExportBookLogic::~ExportBookLogic()
{
    m_scopeSubscription.cancel();
    m_scopeLogic.dispose();
}

QString ExportBookLogic::title() const
{
    if (mode() == ExportMode::book) return QStringLiteral("导出书籍");
    return QStringLiteral("导出 %1 章").arg(m_params.chapters.size());
}

QString ExportBookLogic::note() const
{
    if (mode() != ExportMode::book) return QString();
    return isBookArchive() ? QStringLiteral("专用格式固定导出全部，用于完整恢复书籍。")
                           : QStringLiteral("通用格式适合其他应用阅读；仅正文、仅大纲仍保留书名和作者。");
}

void ExportBookLogic::setFileName(const QString &name)
{
    // Unlike the type and format setters this sends no notification, so a listener does not hear
    // of a new name.
    if (isBusy() || name == m_fileName) return;
    m_fileName = name;
}

void ExportBookLogic::setExportType(ExportType type)
{
    if (isBusy() || type == m_exportType) return;
    m_exportType = type;
    notify();
}

void ExportBookLogic::setBookFormat(int format)
{
    if (isBusy() || mode() != ExportMode::book || format == m_bookFormat) return;
    // Other numbers are dropped, because isBookArchive() would treat any value but kArchiveFormat
    // as the general format.
    if (format != kArchiveFormat && format != kGeneralFormat) return;
    m_bookFormat = format;
    notify();
}

std::optional<QString> ExportBookLogic::selectScope(BookExportScope scope)
{
    // After close() the scope logic is disposed and must not be asked to select.
    if (isBusy() || m_closed) return std::nullopt;
    return m_scopeLogic.select(scope);
}

QString ExportBookLogic::exportExtension() const
{
    // The archive format overrides the chosen type without clearing it: with docx chosen,
    // switching to the archive gives "vrekbook", and switching back gives "docx" again.
    if (isBookArchive()) return QStringLiteral("vrekbook");
    return m_exportType == ExportType::docx ? QStringLiteral("docx") : QStringLiteral("txt");
}

BookExportScope ExportBookLogic::effectiveScope() const
{
    // A scope picked earlier is kept while the archive format is chosen, but has no effect until
    // the general format returns.
    if (mode() == ExportMode::book && m_bookFormat == kGeneralFormat) return m_scopeLogic.scope();
    return BookExportScope::all;
}

QString ExportBookLogic::suggestedFileName() const
{
    // For a name "Dawn" that sanitizing leaves alone: a book gives "Dawn-专用格式.vrekbook" as an
    // archive and "Dawn-通用格式.txt" as full text, and a chapter gives "Dawn.docx". An empty name is
    // not caught here; runGetFileContent() has refused it earlier in the save.
    QString name = BookFileNameUtil::sanitize(m_fileName);
    if (mode() == ExportMode::book) {
        name += isBookArchive() ? QStringLiteral("-专用格式") : QStringLiteral("-通用格式");
        const BookExportScope scope = effectiveScope();
        if (scope != BookExportScope::all) name += QLatin1Char('-') + bookExportScopeLabel(scope);
    }
    return name + QLatin1Char('.') + exportExtension();
}

void ExportBookLogic::dismiss()
{
    if (m_closed) return;
    // With a callback set, m_closed stays false until close() is called, so the callback has to
    // lead there.
    if (m_dismiss) m_dismiss();
    else close();
}

void ExportBookLogic::close()
{
    if (m_closed) return;
    // Set before the teardown, so that a notification arriving during it is already dropped by
    // notify().
    m_closed = true;
    m_scopeSubscription.cancel();
    m_scopeLogic.dispose();
    m_changes.dispose();
}

void ExportBookLogic::notify()
{
    if (!m_closed) m_changes.notify();
}

bool ExportBookLogic::checkExportAccess()
{
    if (m_closed) return false;
    // A closed dialog is refused silently, a failed validation with a toast. Callers therefore
    // just stop on false and add no message of their own.
    if (const std::optional<QString> refused = m_scopeLogic.validate(effectiveScope())) {
        showExportError(*refused);
        return false;
    }
    return true;
}

void ExportBookLogic::showExportError(const QString &text) const
{
    if (m_closed) return;
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("ExportBookLogic.error"));
}

// ---- the content ---------------------------------------------------------------------------

QCoro::Task<BookExportContentResult> ExportBookLogic::getFileContent()
{
    // The shared pointer is copied into the coroutine and keeps the logic alive across its waits,
    // even if the dialog lets go of it. It requires the object to be owned by a shared_ptr;
    // otherwise shared_from_this() throws.
    return runGetFileContent(shared_from_this());
}

QCoro::Task<BookExportContentResult> ExportBookLogic::runGetFileContent(std::shared_ptr<ExportBookLogic> self)
{
    if (BookFileNameUtil::sanitize(self->m_fileName).isEmpty())
        co_return BookExportContentResult::failure(QString::fromUtf8(kEmptyName));
    // Read once, so that both validations and the book loader work with the same scope.
    const BookExportScope scope = self->effectiveScope();
    if (const auto refused = self->m_scopeLogic.validate(scope)) co_return BookExportContentResult::failure(*refused);
    // The open panes' typing goes to the database first, so that the file holds it.
    if (Get::isRegistered<EditorBodyTabManagerLogic>()) {
        // An exception from this save is not caught here. It ends the export before any content is
        // read, and runSave() reports it.
        QCoro::Task<> saving = Get::find<EditorBodyTabManagerLogic>()->saveOpenChaptersNow();
        co_await std::move(saving);
    }
    if (const auto refused = self->m_scopeLogic.validate(scope)) co_return BookExportContentResult::failure(*refused);
    // Nothing suspends between the check above and this capture, so the loaders get the session
    // that was just validated.
    const WriterSession session = WriterSession::capture();
    switch (self->mode()) {
    case ExportMode::multiChapter: {
        QList<ChapterEntityPtr> chapters;
        for (const ChapterEntity &chapter : self->m_params.chapters) {
            // A copy takes the resolved id, leaving the dialog's own chapter list untouched.
            auto record = std::make_shared<ChapterEntity>(chapter);
            record->id = exportResolved(QStringLiteral("chapter"), chapter.id.value());
            chapters << record;
        }
        QCoro::Task<BookExportContentResult> loading = BookExportContentLoader::loadMultipleChapters(chapters, session);
        co_return co_await std::move(loading);
    }
    case ExportMode::singleChapter: {
        if (self->m_params.chapters.isEmpty()) co_return BookExportContentResult::failure(kExportChapterGone);
        const QString id = exportResolved(QStringLiteral("chapter"), self->m_params.chapters.first().id.value());
        QCoro::Task<BookExportContentResult> loading = BookExportContentLoader::loadSingleChapter(id, session);
        co_return co_await std::move(loading);
    }
    case ExportMode::book:
        // The book case continues below the switch; both chapter cases have returned by then.
        break;
    }
    const QString bookId = exportResolved(QStringLiteral("book"), self->m_params.book.id.optional().value_or(QString()));
    QCoro::Task<BookExportContentResult> loading =
        BookExportContentLoader::loadBook(bookId, self->isBookArchive(), scope, session);
    co_return co_await std::move(loading);
}

// ---- the save ------------------------------------------------------------------------------

QCoro::Task<bool> ExportBookLogic::saveToLocal()
{
    return runSave(shared_from_this());
}

// Static, so the worker needs no access to the logic object.
void ExportBookLogic::writeFile(const QString &path, const QByteArray &bytes)
{
    // Written beside the old file, flushed to the disk and renamed over it once
    // complete: a full disk or a failing device never leaves a half-written file in
    // its place.
    DurableFile file(path);
    file.write(bytes.constData(), bytes.size());
    file.commit();
}

QCoro::Task<bool> ExportBookLogic::runSave(std::shared_ptr<ExportBookLogic> self)
{
    if (self->isBusy() || self->m_closed) co_return false;
    // No wait lies between the busy test and this flag, so a second confirmation finds the save
    // running and returns false.
    self->m_saving = true;
    self->notify();
    bool written = false;
    bool docxLoading = false;
    try {
        QCoro::Task<BookExportContentResult> loading = runGetFileContent(self);
        const BookExportContentResult result = co_await std::move(loading);
        if (self->m_closed) co_return false;
        // A result with neither an error nor content also counts as a failure and gets the general
        // message.
        if (result.errorMessage || !result.content) {
            self->showExportError(result.errorMessage.value_or(kExportContentMissing));
        } else if (self->checkExportAccess()) {
            const QString extension = self->exportExtension();
            const bool docx = extension == QLatin1String("docx");
            QCoro::Task<std::optional<QString>> asking =
                FileDialogService::instance().getSaveLocation(self->suggestedFileName(), exportFileTypes(extension));
            const std::optional<QString> path = co_await std::move(asking);
            std::optional<QByteArray> bytes;
            // A text file's bytes are made in the worker that writes them: a long book's
            // text is tens of megabytes of UTF-8.
            std::optional<QString> text;
            // A cancelled save dialog gives no path: no check, no toast, and the dialog stays open
            // for another try.
            if (path && self->checkExportAccess()) {
                if (docx) {
                    docxLoading = true;
                    QCoro::Task<> indicator = HUDUtil::showLoading(QStringLiteral("正在生成DOCX"));
                    co_await std::move(indicator);
                    QCoro::Task<std::optional<QByteArray>> building = BookIEUtil::archiveToDocx(*result.content);
                    bytes = co_await std::move(building);
                    docxLoading = false;
                    QCoro::Task<> closing = HUDUtil::dismiss();
                    co_await std::move(closing);
                    // If access was lost during the build, the finished document is discarded. The
                    // check has already told the reason, so the document error is shown only when
                    // access still holds.
                    if (!self->checkExportAccess()) bytes.reset();
                    else if (!bytes) self->showExportError(kExportDocxFailed);
                } else {
                    text = *result.content;
                }
            }
            // At most one of the two is set, `bytes` for docx and `text` otherwise. With neither,
            // nothing is written.
            if (path && (bytes || text)) {
                const QString target = *path;
                const QByteArray data = bytes ? std::move(*bytes) : QByteArray();
                const QString plain = text ? std::move(*text) : QString();
                const bool encode = text.has_value();
                // The lambda captures copies, so the worker shares no variable with this
                // coroutine.
                QCoro::Task<void> writing = core::runInWorker(
                    [target, data, plain, encode] { writeFile(target, encode ? plain.toUtf8() : data); },
                    "ExportBookLogic.writeFile");
                co_await std::move(writing);
                // Reached only when the write did not throw, so a later exception would still let
                // the caller learn that the file exists.
                written = true;
                core::spawnDetached(HUDUtil::showToast(QStringLiteral("保存成功")), QStringLiteral("ExportBookLogic.saved"));
                self->dismiss();
            }
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        self->showExportError(QString::fromUtf8(BookExportScopeLogic::kSessionChanged));
    } catch (...) {
        // Logged even when the dialog has closed; only the toast depends on it being open.
        LogUtil::e(QStringLiteral("导出文件失败: ") + core::describeException(std::current_exception()));
        if (!self->m_closed)
            core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(kSaveFailed)), QStringLiteral("ExportBookLogic.failed"));
    }
    // Still true only when an exception struck between raising the loading indicator and the end
    // of the build. A handler cannot co_await, so the indicator is taken down here, or it would
    // stay on screen.
    if (docxLoading) core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("ExportBookLogic.docx"));
    // After a successful save dismiss() has normally closed the dialog and no listener is left. If
    // it is still open, its controls become usable again here.
    if (!self->m_closed) {
        self->m_saving = false;
        self->notify();
    }
    co_return written;
}
