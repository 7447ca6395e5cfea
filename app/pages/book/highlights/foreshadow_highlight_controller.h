#pragma once

// Marks, in the chapter of one editor pane, the plant anchor of every foreshadow of the
// book that waits for its payoff. Anchors are found again by their text and context,
// with candidate places kept up to date after each edit by an occurrence index, so the
// marks follow the text while the author types; an anchor that cannot be found, or is
// found at two equally good places, is not marked.

#include "pages/book/highlights/editor_layer_highlight_controller.h"
#include "utils/character/foreshadow_anchor.h"

#include <QHash>

#include <memory>
#include <optional>

class ForeshadowHighlightController final : public EditorForeshadowHighlighter, public EditorLayerHighlightController {
public:
    static std::shared_ptr<ForeshadowHighlightController> create(Params params);
    ~ForeshadowHighlightController() override;

    QCoro::Task<> refresh(bool reload) override { return refreshLayer(reload); }
    void reset() override { resetLayer(); }
    void dispose() override;
    void replaceIdentities(const EditorIdMap &books, const EditorIdMap &chapters, const EditorIdMap &foreshadows) override;
    // The foreshadow whose marked anchor covers the offset (end exclusive).
    std::optional<BookForeshadowEntity> foreshadowAt(int offset) override;

    struct Located {
        int start = 0;
        int end = 0;
        BookForeshadowEntity item;
    };
    const QList<Located> &located() const { return m_located; }

private:
    explicit ForeshadowHighlightController(Params params);

    QRgb styleKey() const override;
    QCoro::Task<std::function<void()>> fetchRecords(QString bookId) override;
    bool recordsLoaded() const override { return m_items.has_value(); }
    void forgetRecords() override;
    void paintLayer(const QString &text) override;
    void clearLayer() override;
    void groupByChapter();
    std::optional<QString> scopeChapter() const;

    Params m_params;
    std::optional<QList<BookForeshadowEntity>> m_items;
    QHash<QString, QList<BookForeshadowEntity>> m_itemsByChapter;
    ForeshadowOccurrenceIndex m_occurrences;
    QList<Located> m_located;
};
