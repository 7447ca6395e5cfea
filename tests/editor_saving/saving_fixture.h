#pragma once

// A book of two chapters open in the editor page on a real SQLite file, virtual time, and
// a trigger in the file that counts every write of a chapter row.

#include "../editor_page/editor_page_fixture.h"

#include "data/sync/sync_chapter_conflict.h"
#include "utils/state_error.h"

#include <QHash>

namespace editorsaving {

using namespace editorpage;

class ThrottledSavingTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // Conflict holds as the sync engine keeps them, counted per chapter.
        paneServices = [this] {
            EditorPaneServices services;
            services.isResolvingConflictChapter = [this](const QString &id) { return resolving.value(id) > 0; };
            return services;
        };
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("开头。"), -1, 1));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"),
                                  QStringLiteral("另一章。"), -1, 2));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(1000);
        sql(QStringLiteral("CREATE TABLE chapter_writes(n INTEGER)"));
        sql(QStringLiteral("INSERT INTO chapter_writes VALUES(0)"));
        sql(QStringLiteral("CREATE TRIGGER count_chapter_writes AFTER UPDATE ON book_chapter "
                           "BEGIN UPDATE chapter_writes SET n = n + 1; END"));
    }

    void sql(const QString &statement) { run(TBBase(session()).rawUpdate(statement)); }
    qint64 writes()
    {
        const auto rows = run(TBBase(session()).rawQuery(QStringLiteral("SELECT n FROM chapter_writes")));
        return rows.empty() ? -1 : rows[0].value(0).toInt64();
    }
    QString stored() { return storedChapter(QStringLiteral("c1"))->content; }
    QString field() { return tab()->bodyController().text(); }
    // One key: the character appended at the end.
    void key(QChar c) { tab()->bodyController().setText(field() + c); }
    // A conflict resolution of the chapter begins or ends, announced as the engine does.
    void holdForConflict(const QString &chapterId, bool held)
    {
        resolving[chapterId] += held ? 1 : -1;
        eventBus.fire(ChapterConflictHoldsChangedEvent());
    }
    QHash<QString, int> resolving;
    // The message the pane's flush fails with; empty when it goes through.
    QString flushFailure()
    {
        try {
            run(tab()->flushPendingSave());
        } catch (const StateError &e) {
            return e.message();
        }
        return QString();
    }
    // Lets every save under way finish without moving time.
    void settle()
    {
        pump([&] { return !tab()->isSaving(); });
    }
};

} // namespace editorsaving
