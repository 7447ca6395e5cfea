#pragma once

// The daily backup: every live book of the current database written as one file into
// a time-stamped folder of the backup folder, once a day automatically and on demand.
// Each file is written to a temporary file, flushed to the disk and renamed, so a
// crash never leaves a truncated backup under a final name.

#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

struct BookBackupResult {
    int succeeded = 0;
    int failed = 0;
    bool doneToday = false;
    std::optional<QString> customMessage;
    // Books too large for the archive format that were written in the general text
    // form instead (their names); they count as succeeded.
    QStringList textFormBooks;
    // Books meant for the archive format whose archive refused a damaged mind map: their
    // text form was written instead (the maps are named in the log).
    QStringList damagedMapBooks;

    // The text shown to the user.
    QString message() const;

    static BookBackupResult busy();
    static BookBackupResult switched();
    static BookBackupResult folderFailure();
    static BookBackupResult noBooks();
    static BookBackupResult doneTodayResult();

    bool operator==(const BookBackupResult &) const = default;
};

class BakUtil {
public:
    static constexpr const char *kCustomBakPathKey = "customBakPath";
    static constexpr const char *kInnerFormatKey = "isInnerFormat";
    static constexpr const char *kLastBakTimeKey = "lastBakTime";
    // Local time of the last backup in which every book was written.
    static constexpr const char *kLastBakTimePattern = "yyyy-MM-dd HH:mm:ss";
    // A run's folder, by its local start time to the millisecond.
    static constexpr const char *kRunFolderPattern = "yyyy-MM-dd HH-mm-ss-zzz";
    // The automatic run writes one book per slice of time: after each book it pauses
    // this long, or kAutomaticPauseFactor times as long as the book took, whichever is
    // longer. Any 11 s then hold at most two books (a long one alone), and the run takes
    // a few per cent of the program's time while the author writes.
    static constexpr qint64 kAutomaticBookPauseMs = 6000;
    static constexpr qint64 kAutomaticPauseFactor = 40;

    // Runs a backup in the current account session, or joins the one running (whatever
    // its `automatic`). The busy result while local content cannot be opened; the
    // switched result when the account changed during the run. The automatic run writes
    // one book per slice (see kAutomaticBookPauseMs); a manual call that joins it has
    // the remaining books written without pauses.
    static QCoro::Task<BookBackupResult> doOnceBak(bool automatic);
    static QCoro::Task<BookBackupResult> _performBackup(bool automatic, WriterSession session);

    // The backup folder ("customBakPath", else the default in the documents folder),
    // created with its parents when missing.
    static QCoro::Task<QString> getBakDirectory();
    static QCoro::Task<void> modifyBakDirectory(QString path);
    static QCoro::Task<void> modifyBakFormat(bool dedicated);
    // "isInnerFormat", true when unset: the archive format ("专用格式").
    static bool isDedicatedFormat();
    // "lastBakTime", empty when absent or unreadable.
    static QString lastBakTime();
    // What the author is told after the automatic run: nothing when every book was
    // written (or there was nothing to do), else which books could not be.
    static std::optional<QString> automaticRunNotice(const BookBackupResult &result);

    // The file name of a book's backup: sanitised name, "-", sanitised id, "-", the
    // format word, ".", the extension; the name part is shortened when the whole name
    // would not fit a file name (255 bytes of UTF-8).
    static QString backupFileName(const QString &bookName, const QString &bookId, bool dedicated);
};
