#pragma once

// Stand-ins for the editor's controllers that are not built yet. The editor page
// registers and removes them in their places, so its order and its lookups are the real
// ones; each holds only what the page, the pane manager and the panes call, keeps no
// behaviour of its own beyond that, and is replaced by its real class when that lands
// (the names are the real names, inside this namespace so the two never meet).
//
// What the author sees meanwhile: no side bar panels. The catalogue, the writing
// statistics, the idle reminder, the top bar's controller (with the writing lock), the
// hot keys, the find-and-replace box and the sensitive-word detection are the real ones,
// some named here under their old stand-in names.

#include "entity/book/book_entity.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/search/editor_sensitive_logic.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "platform/hot_key_util.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/statistics/editor_work_surface.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class RichTextEditingController;

namespace editor_stand_in {

// ---- the bottom bar (writing statistics) and the idle reminder ----------------------------
// Built: the real controllers under their own names.
using EditorBottomBarLogic = ::EditorBottomBarLogic;
using EditorFishingReminderLogic = ::EditorFishingReminderLogic;
using EditorReminderPauseToken = ::EditorReminderPauseToken;

// ---- the top bar and the writing lock ----------------------------------------------------
using EditorTopBarLogic = ::EditorTopBarLogic;

// ---- search ------------------------------------------------------------------------------
// The chapter's find-and-replace box is built: the real controller under its own name.
using EditorSearchBoxLogic = ::EditorSearchBoxLogic;

// Opens and closes the side bar's full-book search panel (the search itself is not built).
class BookFullSearchLogic {
public:
    void switchFullSearchPanel();
    bool isShown() const;
    // A book switch starts the search over; there is no search state yet to drop.
    void resetFullSearchPanel() {}
};

// The search result the editor can be opened at, and the search that produced it.
struct BookSearchTarget {
    QString bookId;
    QString chapterId;      // empty: the hit is a volume's title
    QString volumeId;
    QString queryText;
    bool matchedInTitle = false;
};

class BookSearchSession {
public:
    BookSearchSession() = default;
    explicit BookSearchSession(std::function<bool()> isCurrent) : m_isCurrent(std::move(isCurrent)) {}
    // Whether the result still belongs to the current account session and search.
    bool isCurrent() const { return !m_isCurrent || m_isCurrent(); }

private:
    std::function<bool()> m_isCurrent;
};

// Where a search hit lies now: in the title or the body, at `offset`, `length` long.
struct BookSearchLocation {
    int offset = 0;
    int length = 0;
    bool inTitle = false;
};

// The title when the query occurs there and the target matched in the title or the
// body no longer holds the query; otherwise the first occurrence in the body; none when
// neither holds it.
std::optional<BookSearchLocation> findBookSearchLocation(const QString &bodyText, const QString &query,
                                                         bool matchedInTitle, const QString &titleText);

// What a search result opens: the book with its live catalogue, and the chapter when the
// hit lies in one.
struct BookSearchLoadResult {
    BookEntity book;
    std::optional<ChapterEntity> chapter;
    QString volumeId;
};
// Reads the target's book and chapter; none when either is gone.
QCoro::Task<std::optional<BookSearchLoadResult>> loadBookSearchTarget(BookSearchTarget target);

// ---- the right side bar and its panels ------------------------------------------------------
// The side bar is built: the real controller under its own name. Its panels are not.
using RightSidebarLogic = ::RightSidebarLogic;

// The reference side pane (not built): a book switch tells it the new book.
class EditorReferenceLogic {
public:
    void resetForWritingBook() {}
};

// Opens and closes the side bar's smart-correction panel (the correction is not built).
class TextSmartCorrectionLogic {
public:
    void switchTextSmartCorrectionPanel();
    void closeTextSmartCorrectionPanel();
    int panelCloses() const { return m_panelCloses; }

private:
    int m_panelCloses = 0;
};

// ---- per pane: sensitive words ---------------------------------------------------------------
// Sensitive-word detection is built: the real per-pane controller.
using EditorSensitiveLogic = ::EditorSensitiveLogic;

// ---- global hot keys -------------------------------------------------------------------------
using EditorHotKeyType = ::HotKeyType;

} // namespace editor_stand_in
