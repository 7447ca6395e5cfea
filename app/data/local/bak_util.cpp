#include "data/local/bak_util.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/singletons.h"
#include "core/worker_task.h"
#include "data/book_io/book_archive_exporter.h"
#include "data/book_io/book_ie_util.h"
#include "data/local/account_local_data.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/writer_db.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/book_io/book_file_name_util.h"
#include "utils/book_io/common_book_text_codec.h"
#include "utils/durable_file.h"
#include "utils/file_util.h"
#include "utils/format_error.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/time_util.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

// Longest file name the file systems take, in bytes of UTF-8.
constexpr qsizetype kBackupFileNameBytes = 255;
// How many names of books written in the text form the message lists.
constexpr int kNamedTextFormBooks = 3;

QString bakKey(const char *key)
{
    return QString::fromLatin1(key);
}

// The one backup run at a time, which later callers join.
core::SharedOperation<BookBackupResult> &runningBackupSlot()
{
    static auto operation = std::make_unique<core::SharedOperation<BookBackupResult>>();
    static const bool reset = core::registerSingletonReset(
        [] { operation = std::make_unique<core::SharedOperation<BookBackupResult>>(); });
    Q_UNUSED(reset);
    return *operation;
}

// The pace of an automatic run: one book per slice, with a pause between two books so
// that the run costs the program a small share of its time while the author writes. A
// manual backup that joins the run ends the pauses: its caller waits for the result.
struct BackupPace {
    bool hurried = false;
    std::optional<core::Completer<void>> waking;
    core::TimerHandle timer;

    void hurry()
    {
        hurried = true;
        timer.cancel();
        if (waking) {
            core::Completer<void> woken = *waking;
            waking.reset();
            woken.complete();
        }
    }
};

// The pace of the automatic run under way, if one is.
std::shared_ptr<BackupPace> &runningPace()
{
    static std::shared_ptr<BackupPace> pace;
    static const bool reset = core::registerSingletonReset([] { pace.reset(); });
    Q_UNUSED(reset);
    return pace;
}

// The pause before the next book: at least kAutomaticBookPauseMs, and longer after a book
// that took long, so that a long book is followed by as long a rest.
qint64 pauseAfterBook(qint64 bookMs)
{
    return std::max(BakUtil::kAutomaticBookPauseMs, BakUtil::kAutomaticPauseFactor * std::max<qint64>(0, bookMs));
}

QCoro::Task<> pauseBeforeNextBook(std::shared_ptr<BackupPace> pace, qint64 ms)
{
    if (pace->hurried) co_return;
    core::Completer<void> woken;
    pace->waking = woken;
    pace->timer = core::Scheduler::instance().after(ms, [pace, woken]() mutable {
        pace->waking.reset();
        woken.complete();
    });
    co_await woken;
}

BookBackupResult fixedBackupResult(const QString &message)
{
    BookBackupResult r;
    r.customMessage = message;
    return r;
}

QString describeBackupError(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// A failure of the run as a whole (not of one book): logged, and the folder-failure
// result.
BookBackupResult failedRun(const QString &error)
{
    LogUtil::e(QStringLiteral("执行书籍备份失败: ") + error);
    return BookBackupResult::folderFailure();
}

// A folder of its own for this run, named by its local start time.
QString createRunFolder(const QString &base, qint64 startMs)
{
    const QString stamp = TimeUtil::format(startMs, QString::fromLatin1(BakUtil::kRunFolderPattern));
    const QDir dir(base);
    QString path = dir.filePath(stamp);
    // Two runs within one millisecond (a clock set back) never share a folder.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(stamp + QStringLiteral("-%1").arg(n));
    ensureStorageDirectory(path);
    return path;
}

// A name not taken in the run's folder: two books can sanitise to one name only when
// their ids differ in characters that sanitising replaces.
QString freeBackupPath(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    QString path = dir.filePath(fileName);
    const QFileInfo info(fileName);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(info.completeBaseName() + QStringLiteral("-%1.").arg(n) + info.suffix());
    return path;
}

// How one book went into the backup.
enum class BackupForm {
    asChosen,
    // Meant for the archive format, written in the text form: too large for the archive.
    textTooLarge,
    // The same, because the archive refused a damaged mind map of the book.
    textDamagedMap,
};

// Writes one book in the chosen format; a book the archive cannot take is written in
// the text form instead, which keeps every chapter and outline.
QCoro::Task<BackupForm> backupBook(BookEntity book, QString folder, bool dedicated, WriterSession session)
{
    const QString id = book.id.value();
    const QString name = book.name.optional().value_or(QString());
    BackupForm form = BackupForm::asChosen;
    if (dedicated) {
        QString archive;
        try {
            const std::shared_ptr<BookArchiveExporter> exporter = BookArchiveExporter::installed();
            QCoro::Task<QString> encoding = exporter->encode(book, session, BookArchiveCodec::kBackupCompressionLevel);
            archive = co_await encoding;
        } catch (const FormatError &e) {
            // The archive caps its payload (some ten million characters of text); such a
            // book is still backed up, completely, in the text form.
            if (!e.message().contains(QStringLiteral("过大"))) throw;
            form = BackupForm::textTooLarge;
        } catch (const BookArchiveExportException &e) {
            // The exporter logged which map it is; without a backup of the rest the book
            // would go unsaved every day until the map is mended.
            LogUtil::w(QStringLiteral("书籍含有内容异常的脑图，改用通用格式备份: ") + id + QStringLiteral(", ") + e.message());
            form = BackupForm::textDamagedMap;
        }
        if (form == BackupForm::asChosen) {
            const QString path = freeBackupPath(folder, BakUtil::backupFileName(name, id, true));
            // The archive text and the book's texts (tens of megabytes) are let go in the
            // worker too, not on this thread when the book is done.
            auto write = [&path, archive = std::move(archive), held = std::move(book)]() mutable {
                DurableFile::writeUtf8(path, archive);
                archive = QString();
                held = BookEntity();
            };
            QCoro::Task<void> writing = core::runInWorker(std::move(write));
            co_await writing;
            co_return form;
        }
        if (form == BackupForm::textTooLarge)
            LogUtil::w(QStringLiteral("书籍超出专用格式大小上限，改用通用格式备份: ") + id);
    }
    // The text form goes to the file as it is made, never whole in memory.
    const QString path = freeBackupPath(folder, BakUtil::backupFileName(name, id, false));
    auto write = [&path, held = std::move(book)]() mutable {
        DurableFile file(path);
        CommonBookTextCodec::encodeTo(held, BookExportScope::all, [&file](QStringView piece) { file.writeUtf8(piece); });
        file.commit();
        held = BookEntity();
    };
    QCoro::Task<void> writing = core::runInWorker(std::move(write));
    co_await writing;
    co_return form;
}

QCoro::Task<BookBackupResult> runBackupInSession(bool automatic)
{
    // Only the automatic run goes at its pace; a manual one writes book after book.
    if (automatic) runningPace() = std::make_shared<BackupPace>();
    struct PaceReset {
        bool automatic;
        ~PaceReset()
        {
            if (automatic) runningPace().reset();
        }
    } paceReset{automatic};
    QString failure;
    try {
        auto perform = [automatic](WriterSession session) { return BakUtil::_performBackup(automatic, session); };
        QCoro::Task<BookBackupResult> work = WriterDB::inCurrentSession(perform);
        BookBackupResult result = co_await work;
        co_return result;
    } catch (const WriterDatabaseSessionChangedException &) {
        // Dropped silently, like every piece of work of an ended session.
        co_return BookBackupResult::switched();
    } catch (const std::exception &e) {
        failure = describeBackupError(e);
    }
    // Whatever else went wrong (the settings store, for one) is reported, never thrown
    // at the automatic caller, which does not look at the result.
    co_return failedRun(failure);
}

} // namespace

QString BookBackupResult::message() const
{
    if (customMessage) return *customMessage;
    if (doneToday) return QStringLiteral("今日已完成自动备份");
    QString text;
    if (succeeded == 0 && failed == 0) {
        text = QStringLiteral("没有可备份的书籍");
    } else if (failed == 0) {
        text = QStringLiteral("备份完成，共%1本").arg(succeeded);
    } else if (succeeded == 0) {
        text = QStringLiteral("备份失败，共%1本").arg(failed);
    } else {
        text = QStringLiteral("已备份%1本，%2本失败").arg(succeeded).arg(failed);
    }
    if (!textFormBooks.isEmpty()) {
        QStringList named;
        for (const QString &book : textFormBooks.mid(0, kNamedTextFormBooks))
            named << QStringLiteral("《") + book + QStringLiteral("》");
        text += QStringLiteral("；") + named.join(QStringLiteral("、"));
        if (textFormBooks.size() > kNamedTextFormBooks) text += QStringLiteral("等%1本书").arg(textFormBooks.size());
        text += QStringLiteral("内容过大，已改用通用格式备份");
    }
    if (!damagedMapBooks.isEmpty()) {
        QStringList named;
        for (const QString &book : damagedMapBooks.mid(0, kNamedTextFormBooks))
            named << QStringLiteral("《") + book + QStringLiteral("》");
        text += QStringLiteral("；") + named.join(QStringLiteral("、"));
        if (damagedMapBooks.size() > kNamedTextFormBooks) text += QStringLiteral("等%1本书").arg(damagedMapBooks.size());
        text += QStringLiteral("的脑图内容异常，已改用通用格式备份");
    }
    return text;
}

std::optional<QString> BakUtil::automaticRunNotice(const BookBackupResult &result)
{
    // A folder that could not be used wrote no book either.
    const bool unwritten = result == BookBackupResult::folderFailure() || (!result.customMessage && result.failed > 0);
    if (!unwritten || result.doneToday) return std::nullopt;
    return QStringLiteral("自动备份：") + result.message();
}

BookBackupResult BookBackupResult::busy()
{
    return fixedBackupResult(QStringLiteral("本机数据正在处理，请稍后备份"));
}

BookBackupResult BookBackupResult::switched()
{
    return fixedBackupResult(QStringLiteral("账号已切换，请重新备份"));
}

BookBackupResult BookBackupResult::folderFailure()
{
    return fixedBackupResult(QStringLiteral("备份失败，请检查备份目录后重试"));
}

BookBackupResult BookBackupResult::noBooks()
{
    return BookBackupResult();
}

BookBackupResult BookBackupResult::doneTodayResult()
{
    BookBackupResult r;
    r.doneToday = true;
    return r;
}

QCoro::Task<BookBackupResult> BakUtil::doOnceBak(bool automatic)
{
    if (!AccountLocalData::current()->canOpenLocalContent()) co_return BookBackupResult::busy();
    // The author asked and waits: the automatic run under way writes its other books at once.
    if (!automatic && runningPace()) runningPace()->hurry();
    core::SharedOperation<BookBackupResult>::Factory start = [automatic]() { return runBackupInSession(automatic); };
    QCoro::Task<BookBackupResult> joined = runningBackupSlot().run(std::move(start));
    BookBackupResult result = co_await joined;
    co_return result;
}

QCoro::Task<BookBackupResult> BakUtil::_performBackup(bool automatic, WriterSession session)
{
    const HiveUtil hive;
    const QString lastKey = bakKey(kLastBakTimeKey);
    const qint64 startMs = TimeUtil::currentMilliseconds();

    if (automatic && hive.containsKey(lastKey)) {
        QString stored;
        QString failure;
        try {
            const std::optional<HiveValue> value = hive.value(lastKey);
            if (!value || value->type() != HiveValue::Type::String)
                throw FormatError(QStringLiteral("备份日期不是文本"));
            stored = std::get<QString>(value->storage());
            if (!stored.isEmpty()) {
                const qint64 last = TimeUtil::getFormattedTimeMilliseconds(stored);
                if (TimeUtil::isSameDay(QDateTime::fromMSecsSinceEpoch(last), QDateTime::fromMSecsSinceEpoch(startMs))) {
                    LogUtil::d(QStringLiteral("今日已自动备份，无需重复备份: ") + stored);
                    co_return BookBackupResult::doneTodayResult();
                }
            }
        } catch (const std::exception &e) {
            failure = describeBackupError(e);
        }
        if (!failure.isEmpty()) {
            LogUtil::w(QStringLiteral("备份日期解析失败，已清理异常缓存: ") + failure);
            QString removeFailure;
            try {
                QCoro::Task<> removing = hive.remove(lastKey);
                co_await removing;
            } catch (const std::exception &e) {
                removeFailure = describeBackupError(e);
            }
            if (!removeFailure.isEmpty()) LogUtil::w(QStringLiteral("清理异常备份日期失败: ") + removeFailure);
        }
    }

    QList<BookEntityPtr> books;
    QString runFolder;
    bool dedicated = true;
    QString setupFailure;
    try {
        BookListFilter filter;
        filter.isDeleted = false;
        filter.isExpunged = false;
        QCoro::Task<QList<BookEntityPtr>> listing = TBBook(session).findBookList(filter);
        books = co_await listing;
        if (books.isEmpty()) co_return BookBackupResult::noBooks();
        QCoro::Task<QString> base = getBakDirectory();
        const QString baseFolder = co_await base;
        runFolder = createRunFolder(baseFolder, startMs);
        dedicated = isDedicatedFormat();
    } catch (const WriterDatabaseSessionChangedException &) {
        throw;
    } catch (const std::exception &e) {
        setupFailure = describeBackupError(e);
    }
    if (!setupFailure.isEmpty()) co_return failedRun(setupFailure);

    // A run that wrote nothing leaves no empty dated folder behind, whichever way it
    // ends (only an empty folder is removed).
    struct EmptyRunFolderRemover {
        QString path;
        ~EmptyRunFolderRemover()
        {
            if (!path.isEmpty() && QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                QDir().rmdir(path);
        }
    } emptyRunFolder{runFolder};

    BookBackupResult result;
    const std::shared_ptr<BackupPace> pace = automatic ? runningPace() : nullptr;
    qint64 bookMs = -1;
    for (const BookEntityPtr &listed : books) {
        if (pace && bookMs >= 0) {
            QCoro::Task<> pausing = pauseBeforeNextBook(pace, pauseAfterBook(bookMs));
            co_await std::move(pausing);
        }
        const qint64 bookStart = core::Clock::instance().monotonicMs();
        struct BookTime {
            qint64 start;
            qint64 &took;
            ~BookTime() { took = core::Clock::instance().monotonicMs() - start; }
        } bookTime{bookStart, bookMs};
        const QString id = listed->id.value();
        QString failure;
        try {
            // One full book in memory at a time: its catalogue, then its texts.
            QCoro::Task<std::optional<BookEntity>> reading = BookIEUtil::readBookWithTexts(id, session);
            std::optional<BookEntity> read = co_await reading;
            if (!read) {
                LogUtil::w(QStringLiteral("备份书籍失败，书籍已不存在: ") + id);
                ++result.failed;
                continue;
            }
            BookEntity book = std::move(*read);
            const QString name = book.name.optional().value_or(QString());
            QCoro::Task<BackupForm> writing = backupBook(std::move(book), runFolder, dedicated, session);
            const BackupForm form = co_await writing;
            ++result.succeeded;
            if (form == BackupForm::textTooLarge) result.textFormBooks << name;
            if (form == BackupForm::textDamagedMap) result.damagedMapBooks << name;
        } catch (const WriterDatabaseSessionChangedException &) {
            // Every later read of this run would fail the same way: the run ends as a
            // whole with the switched result.
            throw;
        } catch (const std::exception &e) {
            failure = describeBackupError(e);
        }
        if (!failure.isEmpty()) {
            LogUtil::e(QStringLiteral("备份书籍失败: ") + id + QStringLiteral(", ") + failure);
            ++result.failed;
        }
    }

    if (result.succeeded > 0 && result.failed == 0) {
        // A run that outlived its account session marks nothing as done.
        session.check();
        QString storeFailure;
        try {
            const QString now = TimeUtil::format(TimeUtil::currentMilliseconds(), QString::fromLatin1(kLastBakTimePattern));
            QCoro::Task<> storing = hive.setString(lastKey, now);
            co_await storing;
        } catch (const std::exception &e) {
            storeFailure = describeBackupError(e);
        }
        if (!storeFailure.isEmpty()) co_return failedRun(storeFailure);
    }
    co_return result;
}

QCoro::Task<QString> BakUtil::getBakDirectory()
{
    const std::optional<HiveValue> custom = HiveUtil().value(bakKey(kCustomBakPathKey));
    QString path;
    if (custom && custom->type() == HiveValue::Type::String) path = std::get<QString>(custom->storage());
    if (path.isEmpty()) path = FileUtil::defaultBakPath();
    ensureStorageDirectory(path);
    co_return path;
}

QCoro::Task<void> BakUtil::modifyBakDirectory(QString path)
{
    QCoro::Task<> storing = HiveUtil().setString(bakKey(kCustomBakPathKey), path);
    co_await storing;
}

QCoro::Task<void> BakUtil::modifyBakFormat(bool dedicated)
{
    QCoro::Task<> storing = HiveUtil().setBool(bakKey(kInnerFormatKey), dedicated);
    co_await storing;
}

bool BakUtil::isDedicatedFormat()
{
    const std::optional<HiveValue> value = HiveUtil().value(bakKey(kInnerFormatKey));
    if (!value || value->type() != HiveValue::Type::Bool) return true;
    return std::get<bool>(value->storage());
}

QString BakUtil::lastBakTime()
{
    const std::optional<HiveValue> value = HiveUtil().value(bakKey(kLastBakTimeKey));
    if (!value || value->type() != HiveValue::Type::String) return {};
    return std::get<QString>(value->storage());
}

QString BakUtil::backupFileName(const QString &bookName, const QString &bookId, bool dedicated)
{
    const QString tail = QStringLiteral("-") + BookFileNameUtil::sanitize(bookId, QStringLiteral("book"))
                         + (dedicated ? QStringLiteral("-专用格式.vrekbook") : QStringLiteral("-通用格式.txt"));
    QString name = BookFileNameUtil::sanitize(bookName, QStringLiteral("未命名"));
    // Eighty Chinese characters are 240 bytes: with the id and the format word the name
    // would not fit, and that book's backup would fail every day.
    while (name.size() > 1 && (name + tail).toUtf8().size() > kBackupFileNameBytes) {
        const bool pair = name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate()
                          && name.at(name.size() - 2).isHighSurrogate();
        name.chop(pair ? 2 : 1);
    }
    return name + tail;
}
