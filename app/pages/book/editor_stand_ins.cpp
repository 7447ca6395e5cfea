#include "pages/book/editor_stand_ins.h"

#include "core/locator.h"
#include "core/singletons.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"

#include <QStringList>

namespace editor_stand_in {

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
    if (inTitle >= 0 && (matchedInTitle || inBody < 0)) return BookSearchLocation{int(inTitle), int(query.size()), true};
    if (inBody >= 0) return BookSearchLocation{int(inBody), int(query.size()), false};
    return std::nullopt;
}

QCoro::Task<std::optional<BookSearchLoadResult>> loadBookSearchTarget(BookSearchTarget target)
{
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
        if (!chapter || chapter->deletedAt != 0 || chapter->expunged == 1) co_return std::nullopt;
        result.chapter = std::move(chapter);
    }
    co_return result;
}

} // namespace editor_stand_in
