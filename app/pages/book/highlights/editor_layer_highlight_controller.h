#pragma once

// The scheme every text layer of an editor pane follows (the character names, the
// foreshadow anchors): the records of one book in one account session are loaded once;
// an edit re-applies 220 ms after typing pauses and never while the input method
// composes; two generation counters and a re-read of the scope after every wait drop
// results that edits, chapter switches, resets or disposal overtook. A layer supplies
// how its records are read, kept and laid over the text.

#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/panes/editor_pane_seams.h"

#include "core/async.h"
#include "core/clock.h"

#include <QColor>

#include <functional>
#include <memory>
#include <optional>

class EditorLayerHighlightController : public std::enable_shared_from_this<EditorLayerHighlightController> {
public:
    static constexpr qint64 kDebounceMs = 220;
    // From this length on a layer's paint job runs on a worker; a shorter text is matched
    // at once (well under a frame).
    static constexpr qsizetype kWorkerPaintUnits = 100'000;

    virtual ~EditorLayerHighlightController();

protected:
    struct Setup {
        RichTextEditingController *controller = nullptr;
        std::function<std::optional<EditorHighlightScope>()> scope;
        QString taskName;        // names the background refreshes in the logs
        QString loadFailureText; // the log line's beginning when the records cannot be read
        // When the records are not (yet) loaded for the scope: keep the marks shown, or
        // clear them.
        bool keepLayerWhileUnloaded = false;
    };

    explicit EditorLayerHighlightController(Setup setup);
    // Starts following the text; call once the object is owned by a shared pointer.
    void startListening();

    QCoro::Task<> refreshLayer(bool reload);
    void resetLayer();
    void disposeLayer();
    // An identity repair: drops a load in flight and moves the cache to the book's new id.
    // The layer then remaps its records, calls recordsChanged and refreshes.
    void beginIdentityReplacement(const EditorIdMap &books);
    // For a click: brings the layer up to date at once; false when it cannot answer now.
    bool applyForLookup();
    // The records were replaced or renumbered: the next apply paints anew.
    void recordsChanged()
    {
        m_lastApplied.reset();
        ++m_recordsVersion;
    }

    RichTextEditingController &controller() const { return *m_setup.controller; }
    bool composing() const;
    bool isDisposed() const { return m_disposed; }

    // --- What a layer supplies ---------------------------------------------------------
    // 0 turns the layer off.
    virtual int layerMode() const { return 1; }
    // A change of the style re-applies even over unchanged text.
    virtual QRgb styleKey() const { return 0; }
    // Reads the book's records; the returned step installs them, and runs only while the
    // load is still wanted.
    virtual QCoro::Task<std::function<void()>> fetchRecords(QString bookId) = 0;
    virtual bool recordsLoaded() const = 0;
    // Forgets the records and everything derived from them (matches included).
    virtual void forgetRecords() = 0;
    // Lays the layer over the current text.
    virtual void paintLayer(const QString &text) = 0;
    // Takes the layer off the text.
    virtual void clearLayer() = 0;
    // A layer whose matching grows with the text may do it on a worker for a long text:
    // the returned job runs there (it must read only what it captured) and gives the step
    // that lays its result over the text, run on the UI thread only while that text,
    // scope, mode and records are still the ones it was made for. Empty: paintLayer on
    // the UI thread.
    using PaintStep = std::function<void()>;
    virtual std::function<PaintStep()> paintJob(const QString &text)
    {
        Q_UNUSED(text);
        return {};
    }

private:
    struct EditingState {
        bool composing = false;
        int mode = 0;
        QRgb style = 0;
        std::optional<EditorHighlightScope> scope;
        quint64 textRevision = 0; // the text compared by its revision, not its content
        bool operator==(const EditingState &) const = default;
    };
    struct CacheKey {
        qint64 session = 0;
        QString bookId;
        bool operator==(const CacheKey &) const = default;
    };

    static CacheKey keyOf(const EditorHighlightScope &scope) { return {scope.sessionGeneration, scope.bookId}; }
    EditingState currentState(const std::optional<EditorHighlightScope> &scope) const;
    void editingChanged();
    void armRefresh(qint64 delayMs);
    QCoro::Task<> ensureRecords(EditorHighlightScope scope);
    QCoro::Task<> runLoad(EditorHighlightScope scope, quint64 generation, core::Completer<void> done);
    void apply(const EditorHighlightScope &scope);
    QCoro::Task<> applyAfterEdits(EditorHighlightScope scope, quint64 generation);
    void clearAnnotations();
    void invalidate();

    Setup m_setup;
    EditorChangeNotifier::Subscription m_subscription;
    core::TimerHandle m_timer;
    // When the waiting refresh is due (monotonic ms); the timer runs to it.
    qint64 m_dueAtMs = 0;
    bool m_disposed = false;
    quint64 m_applyGeneration = 0;
    quint64 m_loadGeneration = 0;
    quint64 m_recordsVersion = 0;
    std::optional<CacheKey> m_cacheKey;
    std::optional<core::Completer<void>> m_loadInFlight;
    std::optional<EditingState> m_lastEditing;
    std::optional<EditingState> m_lastApplied; // composing is always false here
};

// An id absent from a repair's map stays as it is.
void editorLayerRemap(const EditorIdMap &replacements, QString &id);
