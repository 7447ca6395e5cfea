#pragma once

// A book with a volume of chapters on a real SQLite file (the editor page's fixture),
// and the pieces a split test needs: the split of a stored chapter at given offsets,
// the dump of every table a split may write, and the refusal a step raised.

#include "../editor_page/editor_page_fixture.h"

#include "data/chapter_split/chapter_split_save_guard.h"
#include "data/chapter_split/chapter_split_writer.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/sync/sync_util.h"
#include "settled_sync_neighbours.h"
#include "utils/pending_save_util.h"
#include "utils/chapter_split/chapter_split_engine.h"
#include "utils/argument_error.h"
#include "utils/format_error.h"

namespace chaptersplit {

using namespace editorpage;

class SplitTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // No sync runs; the commit's flush is every editor's pending save.
        syncNeighbours = std::make_shared<testenv::SettledSyncNeighbours>();
        syncNeighbours->flush = [] { return PendingSaveUtil::flushAll(); };
        SyncUtil::installNeighbours(syncNeighbours);
    }
    void TearDown() override
    {
        if (ChapterSplitSaveGuard::isRunning()) ChapterSplitSaveGuard::end();
        EditorPageTest::TearDown();
    }

    ChapterSplitWriter::Document analyse(const QString &text)
    {
        return std::make_shared<const ChapterSplitDocument>(ChapterSplitEngine::analyze(text));
    }
    // The segments of the stored chapter cut at `points` (manual titles 第N章 after the first).
    QList<ChapterSplitSegment> cut(const ChapterSplitWriter::Document &document, QList<int> points,
                                   ChapterSplitMode mode = ChapterSplitMode::manual)
    {
        return ChapterSplitEngine::segments(*document, std::move(points), true, mode, QStringLiteral("原章"), 1);
    }
    // The offset just before the first occurrence of `marker` in the text.
    static int at(const QString &text, const QString &marker) { return int(text.indexOf(marker)); }

    ChapterSplitWriteResult writeSplit(const ChapterEntity &chapter, const ChapterSplitWriter::Document &document,
                                       const QList<ChapterSplitSegment> &segments,
                                       std::function<void()> canWrite = [] {})
    {
        return run(ChapterSplitWriter::writeInTransaction(1000, canWrite, document, chapter, segments));
    }
    // The message of the FormatError the call raised ("" when it went through).
    template<typename F>
    static QString refusalOf(F &&call)
    {
        try {
            call();
        } catch (const FormatError &e) {
            return e.message();
        }
        return QString();
    }

    // Every row of every table a split writes, in row order.
    QString dump()
    {
        QString out;
        for (const char *table : {"book", "book_volume", "book_chapter", "book_chapter_history", "book_foreshadow",
                                  "character_scan_meta"}) {
            const auto rows = run(TBBase(session()).rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid")
                                                                 .arg(QString::fromLatin1(table))));
            for (const auto &row : rows) out += QString::fromStdString(row.toJson().dump()) + u'\n';
        }
        return out;
    }

    // Chapters c1..cN of volume v1 in book b1 with the given sorts; `splitText` is the
    // text of the chapter at `splitIndex`.
    void seedVolumeChapters(const QList<qint64> &sorts, int splitIndex, const QString &splitText)
    {
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"), 1);
        for (qsizetype i = 0; i < sorts.size(); ++i) {
            ChapterEntity c = chapterRecord(QStringLiteral("c%1").arg(i + 1), QStringLiteral("b1"),
                                            QStringLiteral("第%1章").arg(i + 1),
                                            i == splitIndex ? splitText : QStringLiteral("正文%1。").arg(i + 1), -1,
                                            sorts[i]);
            c.volumeId = QStringLiteral("v1");
            seedChapter(c);
        }
    }
    std::shared_ptr<testenv::SettledSyncNeighbours> syncNeighbours;

    void sql(const QString &statement) { run(TBBase(session()).rawUpdate(statement)); }
    QHash<QString, qint64> sortsOf(const QString &bookId)
    {
        QHash<QString, qint64> sorts;
        const auto rows = run(TBBase(session()).rawQuery(
            QStringLiteral("SELECT id, sort FROM book_chapter WHERE bookId=?"), core::sqlArgs(bookId)));
        for (const auto &row : rows) sorts.insert(row.value(0).toString(), row.value(1).toInt64());
        return sorts;
    }
};

} // namespace chaptersplit
