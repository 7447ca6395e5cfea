#pragma once

// Lays the character layer over one editor pane's text: every mention of a live
// character's name or match-enabled alias, in the character's colour, drawn in the
// highlight mode of the editor settings. The pane creates it through the character
// highlighter seam and asks it, on a click, which character lies under the caret.
//
// The characters of one book in one account session are loaded once and compiled into
// a name matcher; an edit re-applies 220 ms after typing pauses and never while the
// input method composes. Two generation counters and a re-read of the scope after
// every wait drop results that edits, chapter switches, resets or disposal overtook.

#include "pages/book/highlights/editor_layer_highlight_controller.h"
#include "pages/book/panes/editor_pane_seams.h"
#include "utils/character/character_highlight_index.h"

#include <QHash>

#include <memory>
#include <optional>

class CharacterHighlightController final : public EditorCharacterHighlighter, public EditorLayerHighlightController {
public:
    static constexpr QRgb kFallbackColor = 0xFFE85D75;

    static std::shared_ptr<CharacterHighlightController> create(Params params);
    ~CharacterHighlightController() override;

    QCoro::Task<> refresh(bool reload) override { return refreshLayer(reload); }
    void reset() override { resetLayer(); }
    void dispose() override { disposeLayer(); }
    void replaceIdentities(const EditorIdMap &books, const EditorIdMap &chapters, const EditorIdMap &characters,
                           const EditorIdMap &groups) override;
    // The character whose highlighted mention covers the offset (end exclusive).
    std::optional<BookCharacterEntity> characterAt(int offset) override;

    // "#RRGGBB" (and shorter) opaque, "#AARRGGBB" with its alpha; unreadable: the fallback.
    static QColor parseHighlightColor(const QString &text);
    // Mode 2 a light background, 3 an underline, anything else coloured semi-bold text.
    static EditorTextStyle styleFor(const BookCharacterEntity &character, int mode);

private:
    explicit CharacterHighlightController(Params params);

    int layerMode() const override { return m_params.mode(); }
    QCoro::Task<std::function<void()>> fetchRecords(QString bookId) override;
    bool recordsLoaded() const override { return m_index != nullptr; }
    void forgetRecords() override;
    void paintLayer(const QString &text) override;
    std::function<PaintStep()> paintJob(const QString &text) override;
    void layMatches(const QString &text, QList<CharacterHighlightMatch> matches);
    void clearLayer() override;
    void rebuildIndex();

    Params m_params;
    QList<BookCharacterEntity> m_characters;
    QHash<QString, qsizetype> m_characterById;
    // Shared with a matching job on a worker; replaced, never changed, when the cast is.
    std::shared_ptr<const CharacterHighlightIndex> m_index;
    QList<CharacterHighlightMatch> m_matches;
};
