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

#include "pages/book/utils/editor_change_notifier.h"
#include "pages/book/utils/editor_pane_seams.h"
#include "utils/character/character_highlight_index.h"

#include "core/async.h"
#include "core/clock.h"

#include <QHash>

#include <memory>
#include <optional>

class CharacterHighlightController final : public EditorCharacterHighlighter,
                                           public std::enable_shared_from_this<CharacterHighlightController> {
public:
    static constexpr qint64 kDebounceMs = 220;
    static constexpr QRgb kFallbackColor = 0xFFE85D75;

    static std::shared_ptr<CharacterHighlightController> create(Params params);
    ~CharacterHighlightController() override;

    QCoro::Task<> refresh(bool reload) override;
    void reset() override;
    void dispose() override;
    void replaceIdentities(const EditorIdMap &books, const EditorIdMap &chapters, const EditorIdMap &characters,
                           const EditorIdMap &groups) override;
    // The character whose highlighted mention covers the offset (end exclusive).
    std::optional<BookCharacterEntity> characterAt(int offset);

    // "#RRGGBB" (and shorter) opaque, "#AARRGGBB" with its alpha; unreadable: the fallback.
    static QColor parseHighlightColor(const QString &text);
    // Mode 2 a light background, 3 an underline, anything else coloured semi-bold text.
    static EditorTextStyle styleFor(const BookCharacterEntity &character, int mode);

private:
    explicit CharacterHighlightController(Params params);
    void start();

    struct EditingState {
        bool composing = false;
        int mode = 0;
        std::optional<EditorHighlightScope> scope;
        quint64 textRevision = 0; // the text compared by its revision, not its content
        bool operator==(const EditingState &) const = default;
    };
    struct CacheKey {
        qint64 session = 0;
        QString bookId;
        bool operator==(const CacheKey &) const = default;
    };

    bool composing() const;
    EditingState currentState(const std::optional<EditorHighlightScope> &scope) const;
    static CacheKey keyOf(const EditorHighlightScope &scope) { return {scope.sessionGeneration, scope.bookId}; }
    void editingChanged();
    QCoro::Task<> ensureIndex(EditorHighlightScope scope);
    QCoro::Task<> runLoad(EditorHighlightScope scope, quint64 generation, core::Completer<void> done);
    void rebuildIndex();
    void apply(const EditorHighlightScope &scope);
    void clearAnnotations();
    void invalidateIndex();

    Params m_params;
    EditorChangeNotifier::Subscription m_subscription;
    core::TimerHandle m_timer;
    bool m_disposed = false;
    quint64 m_applyGeneration = 0;
    quint64 m_loadGeneration = 0;
    std::optional<CacheKey> m_cacheKey;
    std::optional<core::Completer<void>> m_loadInFlight;
    QList<BookCharacterEntity> m_characters;
    QHash<QString, qsizetype> m_characterById;
    std::optional<CharacterHighlightIndex> m_index;
    QList<CharacterHighlightMatch> m_matches;
    std::optional<EditingState> m_lastEditing;
    std::optional<EditingState> m_lastApplied; // composing is always false here
};
