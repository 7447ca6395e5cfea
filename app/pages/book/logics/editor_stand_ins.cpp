/*
 * Works out whether writing time may count in the editor, switches two side bar panels and
 * resolves search hits. View state, activity and pauses all feed writingPauseReason, and
 * reevaluate turns its answer into the yes or no passed to the eligibility callback. The panel
 * classes look the side bar up on each call and do nothing, or report not shown, while none is
 * registered. The two search functions keep no state: one finds the query in the given text, the
 * other loads the records behind a result.
 */
#include "pages/book/logics/editor_stand_ins.h"

#include "core/locator.h"
#include "core/singletons.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"

#include <QStringList>

namespace editor_stand_in {

// ---- the idle reminder ----------------------------------------------------------------------

EditorFishingReminderLogic::EditorFishingReminderLogic(std::function<void(bool)> setSessionEligible,
                                                       std::function<void()> recordSessionActivity)
    : m_setSessionEligible(std::move(setSessionEligible)), m_recordSessionActivity(std::move(recordSessionActivity))
{
}

// Dropping the pauses means a token released later finds no entry to remove and has no effect. The
// closing reevaluate reports ineligible, and later route or focus changes can't turn that back,
// since the closed flag is tested first.
void EditorFishingReminderLogic::onClose()
{
    m_closed = true;
    m_pauses.clear();
    reevaluate();
}

void EditorFishingReminderLogic::setRouteVisible(bool visible)
{
    if (m_routeVisible == visible) return;
    m_routeVisible = visible;
    reevaluate();
}

void EditorFishingReminderLogic::setWindowFocused(bool focused)
{
    if (m_windowFocused == focused) return;
    m_windowFocused = focused;
    reevaluate();
}

void EditorFishingReminderLogic::activateSurface(EditorWorkSurface surface)
{
    if (m_closed) return;
    m_activeSurface = surface;
    reevaluate();
}

void EditorFishingReminderLogic::recordActivity(EditorActivityType type)
{
    if (m_closed) return;
    m_activities.append(type);
    reevaluate();
    // Text changes are kept in the list but not passed on as session activity; other types are
    // passed on only while nothing pauses writing.
    if (!writingPauseReason() && type != EditorActivityType::textChanged && m_recordSessionActivity)
        m_recordSessionActivity();
}

// Each pause gets its own number, so two pauses on one surface are entries 1 and 2, and releasing
// the first leaves the second in force. The token holds a weak pointer and may outlive this
// object; that needs the object to be owned by a shared_ptr.
EditorReminderPauseToken EditorFishingReminderLogic::pause(EditorWorkSurface surface)
{
    if (m_closed) return {};
    const int number = ++m_lastPauseNumber;
    m_pauses.insert(number, surface);
    reevaluate();
    std::weak_ptr<EditorFishingReminderLogic> weak = weak_from_this();
    return EditorReminderPauseToken([weak, number] {
        auto self = weak.lock();
        if (!self || !self->m_pauses.remove(number)) return;
        self->reevaluate();
    });
}

// The first test that matches names the reason, so an unfocused window with a pause held yields
// "window-inactive". Pause names follow the order in which the pauses began, with repeats kept.
std::optional<QString> EditorFishingReminderLogic::writingPauseReason() const
{
    if (m_closed) return QStringLiteral("editor-closed");
    if (!m_routeVisible) return QStringLiteral("route-hidden");
    if (!m_windowFocused) return QStringLiteral("window-inactive");
    if (m_activeSurface != EditorWorkSurface::mainDocument)
        return QStringLiteral("surface:") + editorWorkSurfaceName(m_activeSurface);
    if (!m_pauses.isEmpty()) {
        QStringList names;
        for (EditorWorkSurface surface : m_pauses) names << editorWorkSurfaceName(surface);
        return QStringLiteral("pause:") + names.join(QLatin1Char(','));
    }
    return std::nullopt;
}

// Reports on every call, even when the answer is unchanged, so the receiver has to accept repeats.
void EditorFishingReminderLogic::reevaluate()
{
    if (m_setSessionEligible) m_setSessionEligible(!writingPauseReason().has_value());
}

void TextSmartCorrectionLogic::switchTextSmartCorrectionPanel()
{
    if (!Get::isRegistered<RightSidebarLogic>()) return;
    Get::find<RightSidebarLogic>()->togglePanel(FeaturePanelType::smartCorrection);
}

void TextSmartCorrectionLogic::closeTextSmartCorrectionPanel()
{
    ++m_panelCloses;
    // Closing the correction closes its panel, through the side bar's toggle.
    if (!Get::isRegistered<RightSidebarLogic>()) return;
    auto sidebar = Get::find<RightSidebarLogic>();
    // The toggle would open a closed panel, hence the test first.
    if (sidebar->isSmartCorrectionOpen()) sidebar->togglePanel(FeaturePanelType::smartCorrection);
}

void BookFullSearchLogic::switchFullSearchPanel()
{
    if (!Get::isRegistered<RightSidebarLogic>()) return;
    Get::find<RightSidebarLogic>()->togglePanel(FeaturePanelType::fullSearch);
}

bool BookFullSearchLogic::isShown() const
{
    return Get::isRegistered<RightSidebarLogic>() &&
           Get::find<RightSidebarLogic>()->currentPanel() == FeaturePanelType::fullSearch;
}

// ---- search ---------------------------------------------------------------------------------

std::optional<BookSearchLocation> findBookSearchLocation(const QString &bodyText, const QString &query,
                                                         bool matchedInTitle, const QString &titleText)
{
    if (query.isEmpty()) return std::nullopt;
    const qsizetype inBody = bodyText.indexOf(query);
    const qsizetype inTitle = titleText.indexOf(query);
    // With query "cat", title "cat tales" and body "the cat sat", a title match gives offset 0 in
    // the title, and a body match gives offset 4 in the body. The comparison is case-sensitive.
    if (inTitle >= 0 && (matchedInTitle || inBody < 0)) return BookSearchLocation{int(inTitle), int(query.size()), true};
    if (inBody >= 0) return BookSearchLocation{int(inBody), int(query.size()), false};
    return std::nullopt;
}

QCoro::Task<std::optional<BookSearchLoadResult>> loadBookSearchTarget(BookSearchTarget target)
{
    // Captured before the first suspension, so the book and the chapter are read under the same
    // session.
    const WriterSession session = WriterSession::capture();
    BookFindOptions live;
    live.isDeleted = false;
    live.isExpunged = false;
    auto findBook = TBBook(session).findBook(target.bookId, true, live);
    std::optional<BookEntity> book = co_await std::move(findBook);
    if (!book) co_return std::nullopt;
    BookSearchLoadResult result{*book, std::nullopt, target.volumeId};
    if (!target.chapterId.isEmpty()) {
        auto findChapter = TBChapter(session).findChapter(target.chapterId);
        std::optional<ChapterEntity> chapter = co_await std::move(findChapter);
        // A deleted or expunged chapter voids the whole result, even though its book was found.
        if (!chapter || chapter->deletedAt != 0 || chapter->expunged == 1) co_return std::nullopt;
        result.chapter = std::move(chapter);
    }
    co_return result;
}

} // namespace editor_stand_in
