#pragma once

// Stand-ins for the editor's controllers that are not built yet. The editor page
// registers and removes them in their places, so its order and its lookups are the real
// ones; each holds only what the page, the pane manager and the panes call, keeps no
// behaviour of its own beyond that, and is replaced by its real class when that lands
// (the names are the real names, inside this namespace so the two never meet).
//
// What the author sees meanwhile: no bottom bar functions, no side bar panels, no idle
// reminder countdown. The catalogue, the top bar's controller (with the writing lock),
// the hot keys, the find-and-replace box and the sensitive-word detection are the real
// ones, some named here under their old stand-in names.

#include "entity/book/book_entity.h"
#include "pages/book/logics/editor_search_box_logic.h"
#include "pages/book/logics/editor_sensitive_logic.h"
#include "pages/book/logics/editor_top_bar_logic.h"
#include "pages/book/logics/right_sidebar_logic.h"
#include "platform/hot_key_util.h"
#include "pages/book/utils/editor_change_notifier.h"
#include "pages/book/utils/editor_work_surface.h"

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

// ---- the bottom bar (writing statistics) --------------------------------------------------
class EditorBottomBarLogic {
public:
    void setSessionEligible(bool eligible) { m_sessionEligible = eligible; }
    void recordSessionActivity() { ++m_sessionActivity; }
    // The page's hooks: whether writing time may count now, and the reminder's document
    // activation.
    void setSessionEligibilityCheck(std::function<bool()> check) { m_eligibilityCheck = std::move(check); }
    void setDocumentActivation(std::function<void()> activate) { m_documentActivation = std::move(activate); }
    bool checkSessionEligible() const { return m_eligibilityCheck && m_eligibilityCheck(); }
    void refresh() { m_changes.notify(); }
    // Nothing is counted yet, so there is nothing to store.
    QCoro::Task<> saveStatistic() { co_return; }
    EditorChangeNotifier &changes() { return m_changes; }

    bool sessionEligible() const { return m_sessionEligible; }
    int sessionActivity() const { return m_sessionActivity; }

private:
    bool m_sessionEligible = false;
    int m_sessionActivity = 0;
    std::function<bool()> m_eligibilityCheck;
    std::function<void()> m_documentActivation;
    EditorChangeNotifier m_changes;
};

// ---- the idle reminder -----------------------------------------------------------------
// Keeps the state views report (route, window focus, work surface, pauses) and answers
// the writing pause reason from it; the countdown and the reminder itself are not built.
class EditorReminderPauseToken {
public:
    EditorReminderPauseToken() = default;
    explicit EditorReminderPauseToken(std::function<void()> release)
        : m_release(std::make_shared<std::function<void()>>(std::move(release)))
    {
    }
    // Ends the pause; only the first call of any copy has an effect.
    void release()
    {
        if (!m_release || !*m_release) return;
        auto run = std::move(*m_release);
        *m_release = nullptr;
        run();
    }
    bool isHeld() const { return m_release && *m_release; }

private:
    std::shared_ptr<std::function<void()>> m_release;
};

class EditorFishingReminderLogic : public std::enable_shared_from_this<EditorFishingReminderLogic> {
public:
    EditorFishingReminderLogic(std::function<void(bool)> setSessionEligible, std::function<void()> recordSessionActivity);

    void onClose();
    bool isClosed() const { return m_closed; }

    void setRouteVisible(bool visible);
    void setWindowFocused(bool focused);
    void syncEnabled(bool enabled) { m_enabled = enabled; }
    void activateSurface(EditorWorkSurface surface);
    void activateDocumentForInput() { activateSurface(EditorWorkSurface::mainDocument); }
    void recordActivity(EditorActivityType type);
    [[nodiscard]] EditorReminderPauseToken pause(EditorWorkSurface surface);

    // None while writing time may count; otherwise "editor-closed", "route-hidden",
    // "window-inactive", "surface:<name>" or "pause:<names>".
    std::optional<QString> writingPauseReason() const;

    bool isRouteVisible() const { return m_routeVisible; }
    bool isWindowFocused() const { return m_windowFocused; }
    bool isEnabled() const { return m_enabled; }
    EditorWorkSurface activeSurface() const { return m_activeSurface; }
    QList<EditorWorkSurface> activePauses() const { return m_pauses.values(); }
    // Every activity recorded, in order (what the countdown will restart on).
    const QList<EditorActivityType> &recordedActivities() const { return m_activities; }

private:
    void reevaluate();

    std::function<void(bool)> m_setSessionEligible;
    std::function<void()> m_recordSessionActivity;
    QMap<int, EditorWorkSurface> m_pauses;
    int m_lastPauseNumber = 0;
    bool m_enabled = false;
    bool m_routeVisible = true;
    bool m_windowFocused = true;
    bool m_closed = false;
    EditorWorkSurface m_activeSurface = EditorWorkSurface::mainDocument;
    QList<EditorActivityType> m_activities;
};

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

class EditorReferenceLogic {};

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
