/*
 * Turns a book's foreshadow records into marks over the open chapter. Loaded records are grouped
 * by plant chapter; painting takes the current chapter's group, gets candidate places from the
 * occurrence index and lets the locator choose one for each record. The ranges found go to the
 * text controller as annotations and stay in m_located to answer clicks. The groups hold copies of
 * the records, so a change to m_items has to be followed by groupByChapter.
 */
#include "pages/book/highlights/foreshadow_highlight_controller.h"

#include "pages/book/editor/rich_text_editing_controller.h"

std::shared_ptr<ForeshadowHighlightController> ForeshadowHighlightController::create(Params params)
{
    // The constructor is private and out of make_shared's reach, hence the plain new. Listening
    // waits until the shared pointer exists.
    std::shared_ptr<ForeshadowHighlightController> controller(new ForeshadowHighlightController(std::move(params)));
    controller->startListening();
    return controller;
}

// The base is initialised before m_params, so it copies the controller and scope before params is
// moved from.
ForeshadowHighlightController::ForeshadowHighlightController(Params params)
    : EditorLayerHighlightController({.controller = params.controller,
                                      .scope = params.scope,
                                      .taskName = QStringLiteral("伏笔高亮"),
                                      .loadFailureText = QStringLiteral("伏笔高亮加载失败: "),
                                      .keepLayerWhileUnloaded = true}),
      m_params(std::move(params))
{
}

ForeshadowHighlightController::~ForeshadowHighlightController() = default;

QRgb ForeshadowHighlightController::styleKey() const
{
    // One style for every anchor: its colours decide whether the marks must be redrawn.
    const EditorTextStyle style = m_params.style(BookForeshadowEntity{});
    const QRgb background = style.backgroundColor ? style.backgroundColor->rgba() : 0;
    const QRgb line = style.decorationColor ? style.decorationColor->rgba() : 0;
    // The multiplication keeps two equal colours from cancelling out to 0, the key for no colours
    // at all. The factor is odd, so with an unchanged background every change of the line colour
    // changes the key.
    return background ^ (line * 2654435761u);
}

QCoro::Task<std::function<void()>> ForeshadowHighlightController::fetchRecords(QString bookId)
{
    auto self = std::static_pointer_cast<ForeshadowHighlightController>(shared_from_this());
    QCoro::Task<QList<BookForeshadowEntity>> loading = m_params.loader(bookId);
    QList<BookForeshadowEntity> items = co_await loading;
    std::weak_ptr<ForeshadowHighlightController> weak = self;
    // The step installs the records later, when the caller has checked that they are still wanted;
    // the weak pointer keeps the step from prolonging the controller's life.
    co_return [weak, items = std::move(items)] {
        auto controller = weak.lock();
        if (!controller) return;
        controller->m_items = items;
        controller->groupByChapter();
    };
}

void ForeshadowHighlightController::groupByChapter()
{
    m_itemsByChapter.clear();
    // A record without plant text has nothing to search for and gets no group entry. With no
    // records loaded the groups simply end up empty.
    for (const BookForeshadowEntity &item : m_items.value_or(QList<BookForeshadowEntity>()))
        if (!item.plantText.isEmpty()) m_itemsByChapter[item.plantChapterId].append(item);
    m_occurrences.clear();
    recordsChanged();
}

std::optional<QString> ForeshadowHighlightController::scopeChapter() const
{
    const std::optional<EditorHighlightScope> scope = m_params.scope();
    if (!scope) return std::nullopt;
    return scope->chapterId;
}

void ForeshadowHighlightController::paintLayer(const QString &text)
{
    const QList<BookForeshadowEntity> chapterItems = m_itemsByChapter.value(scopeChapter().value_or(QString()));
    QStringList anchored;
    anchored.reserve(chapterItems.size());
    for (const BookForeshadowEntity &item : chapterItems) anchored.append(item.plantText);
    // The index must be updated for this text and these anchors before its occurrences are read
    // below.
    m_occurrences.update(text, anchored);

    QList<Located> located;
    QList<RichTextAnnotation> annotations;
    for (const BookForeshadowEntity &item : chapterItems) {
        const QList<int> candidates = m_occurrences.occurrences().value(item.plantText);
        const std::optional<ForeshadowAnchorLocation> location = ForeshadowAnchorLocator::locate(
            text, item.plantText, item.plantPrefix, item.plantSuffix, int(item.plantOffsetHint), candidates);
        if (!location || location->ambiguous) continue;
        const int start = location->offset;
        // The end is exclusive: an anchor of 4 units found at 10 covers 10 to 14, so a click at 13
        // finds it and one at 14 does not.
        const int end = start + int(item.plantText.size());
        located.append({start, end, item});
        annotations.append({AnnotationType::foreshadow, TextRange{start, end}, m_params.style(item), -1, item.id});
    }
    m_located = located;
    controller().changeForeshadowAnnotations(annotations, !located.isEmpty());
}

void ForeshadowHighlightController::clearLayer()
{
    m_located.clear();
    // A new chapter or session starts its occurrences afresh.
    m_occurrences.clear();
    controller().changeForeshadowAnnotations({}, false);
}

// m_located stays, matching the marks that may remain shown while records are missing;
// foreshadowAt does not read it in that state, because applyForLookup then returns false.
void ForeshadowHighlightController::forgetRecords()
{
    m_items.reset();
    m_itemsByChapter.clear();
    m_occurrences.clear();
}

// Empties the click list without going through clearLayer, so no annotation change is sent to the
// text controller.
void ForeshadowHighlightController::dispose()
{
    disposeLayer();
    m_located.clear();
}

void ForeshadowHighlightController::replaceIdentities(const EditorIdMap &books, const EditorIdMap &chapters,
                                                      const EditorIdMap &foreshadows)
{
    if (isDisposed()) return;
    // The order matters: a running load is dropped first so it cannot bring back old ids, then the
    // records are remapped, and only then grouped, because the groups are keyed by chapter id.
    beginIdentityReplacement(books);
    if (m_items) {
        for (BookForeshadowEntity &item : *m_items) {
            editorLayerRemap(foreshadows, item.id);
            editorLayerRemap(books, item.bookId);
            editorLayerRemap(chapters, item.plantChapterId);
            editorLayerRemap(chapters, item.payoffChapterId);
        }
    }
    groupByChapter();
    core::spawnDetached(refresh(false), QStringLiteral("伏笔高亮"));
}

std::optional<BookForeshadowEntity> ForeshadowHighlightController::foreshadowAt(int offset)
{
    // Brings the ranges up to date with the text before the offset is compared with them. Where
    // anchors overlap, the first in record order wins.
    if (!applyForLookup()) return std::nullopt;
    for (const Located &record : std::as_const(m_located))
        if (record.start <= offset && offset < record.end) return record.item;
    return std::nullopt;
}
