#pragma once

// What a chosen global-search hit opens, and the token that says whether the search
// (and the editor opened from it) still belongs to the account session that made it.

#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A chosen hit as found: the row's id (before identity repair), its source, the keyword
// that found it, whether it matched in the title, and the account session of the search.
struct BookSearchTarget {
    QString id;
    int source = 2;
    QString queryText;
    bool matchedInTitle = false;
    qint64 sessionNumber = 0;
    std::optional<qint64> userId;
};

// Valid while not disposed, no login expiry was announced, and the same user is logged
// in with the same, ready session. Copies share one state: disposing one disposes all.
class BookSearchSession {
public:
    // A token that is always current: for callers outside any search (tests, tools).
    BookSearchSession() = default;
    // The account session `sessionNumber` of `userId` (by default the logged-in user).
    explicit BookSearchSession(qint64 sessionNumber, std::optional<qint64> userId = std::nullopt);
    // A token decided by `isCurrent` alone.
    explicit BookSearchSession(std::function<bool()> isCurrent);

    bool isCurrent() const;
    void dispose();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Where a hit lies in an opened row: in the title or the text, at `offset`.
struct BookSearchLocation {
    int offset = 0;
    int length = 0;
    bool inTitle = false;
};

// The title when it holds the query and the hit matched there (or the text no longer
// holds it); else the first occurrence in the text; none when neither holds it.
std::optional<BookSearchLocation> findBookSearchLocation(const QString &content, const QString &query,
                                                         bool preferTitle, const QString &title);

struct BookSearchLoadResult {
    BookEntity book;
    std::optional<ChapterEntity> chapter;
    QString volumeId;
};

class BookSearchLoader {
public:
    // The target's id after the identity repairs sync remembered for the logged-in user.
    static QString resolveId(const BookSearchTarget &target);
    // The live book with its catalogue (and the chapter for a chapter hit); none when
    // the row, its book or its chapter is gone, hidden, moved into a deleted volume, no
    // longer holds the query, or `isCurrent` said no on the way.
    static QCoro::Task<std::optional<BookSearchLoadResult>> load(BookSearchTarget target,
                                                                 std::function<bool()> isCurrent);
    // The live book `bookId` with its live volumes, chapters and outlines.
    static QCoro::Task<std::optional<BookEntity>> loadBook(WriterSession session, QString bookId,
                                                           std::function<bool()> isCurrent);
};
