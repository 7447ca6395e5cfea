#pragma once

// Where the editor pane meets subsystems that plug in beside it: writing statistics,
// character and foreshadow highlighting, sensitive-word detection and the keystroke
// replay. Each is a small interface; until its owner plugs a real one in, the pane runs
// with none and the feature is simply absent (nothing is highlighted, nothing counted).

#include "entity/character/book_character_entity.h"
#include "entity/foreshadow/book_foreshadow_entity.h"
#include "pages/book/editor/rich_text_annotation.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class RichTextEditingController;

using EditorIdMap = QHash<QString, QString>;

// Old id → new id per kind of record ("book", "chapter", "character",
// "characterGroup", "foreshadow", ...) after a sync gave records their server ids.
struct EditorIdentityReplacements {
    QHash<QString, EditorIdMap> byKind;
    EditorIdMap replacementsFor(const QString &kind) const { return byKind.value(kind); }
};

// The writing statistics of the editor's bottom bar.
class EditorInputRecorder {
public:
    virtual ~EditorInputRecorder() = default;
    // One inserted fragment of the body ("" records writing activity without words).
    virtual void recordInput(const QString &fragment, bool petEligible) = 0;
    // Writing activity that inserts nothing (undo, redo).
    virtual void recordDocumentActivity() = 0;
};

// What the highlighters answer for the pane: the account session, book and chapter the
// highlights belong to.
struct EditorHighlightScope {
    qint64 sessionGeneration = 0;
    QString bookId;
    QString chapterId;
    bool operator==(const EditorHighlightScope &) const = default;
};

// What the pane does with either highlighter.
class EditorLayerHighlighter {
public:
    virtual ~EditorLayerHighlighter() = default;
    // Brings the layer up to date; `reload` reads the records again first.
    virtual QCoro::Task<> refresh(bool reload) = 0;
    virtual void reset() = 0;
    virtual void dispose() = 0;
};

class EditorCharacterHighlighter : public EditorLayerHighlighter {
public:
    struct Params {
        RichTextEditingController *controller = nullptr;
        std::function<QCoro::Task<QList<BookCharacterEntity>>(QString bookId)> loader;
        std::function<int()> mode;
        std::function<EditorTextStyle(const BookCharacterEntity &, int mode)> style;
        std::function<std::optional<EditorHighlightScope>()> scope;
    };
    using Factory = std::function<std::shared_ptr<EditorCharacterHighlighter>(Params)>;

    virtual void replaceIdentities(const EditorIdMap &books, const EditorIdMap &chapters,
                                   const EditorIdMap &characters, const EditorIdMap &groups) = 0;
    // The character whose highlighted mention covers the offset (end exclusive).
    virtual std::optional<BookCharacterEntity> characterAt(int) { return std::nullopt; }
};

class EditorForeshadowHighlighter : public EditorLayerHighlighter {
public:
    struct Params {
        RichTextEditingController *controller = nullptr;
        std::function<QCoro::Task<QList<BookForeshadowEntity>>(QString bookId)> loader;
        std::function<std::optional<EditorHighlightScope>()> scope;
        std::function<EditorTextStyle(const BookForeshadowEntity &)> style;
    };
    using Factory = std::function<std::shared_ptr<EditorForeshadowHighlighter>(Params)>;

    virtual void replaceIdentities(const EditorIdMap &books, const EditorIdMap &chapters,
                                   const EditorIdMap &foreshadows) = 0;
    // The foreshadow whose marked anchor covers the offset (end exclusive).
    virtual std::optional<BookForeshadowEntity> foreshadowAt(int) { return std::nullopt; }
};

// The pane's sensitive-word detection.
class EditorSensitiveDetector {
public:
    virtual ~EditorSensitiveDetector() = default;
    virtual void detectSensitive(RichTextEditingController &controller) = 0;
};

// The pane's keystroke replay recorder.
class EditorReplayIdentityTarget {
public:
    virtual ~EditorReplayIdentityTarget() = default;
    virtual void replaceIdentities(const EditorIdMap &chapters) = 0;
};

// Creating a character from selected body text ("新建角色").
class EditorCharacterQuickCreate {
public:
    enum class Status { created, alreadyExists, invalidSelection, failed };
    struct Result {
        Status status = Status::failed;
        QString name; // normalised
    };
    virtual ~EditorCharacterQuickCreate() = default;
    // The selection as a character name (no line break, trimmed, 1 to 100 visible
    // characters); none when it cannot be one.
    virtual std::optional<QString> normalizeCandidate(const QString &text) const = 0;
    virtual QCoro::Task<Result> create(QString bookId, QString name) = 0;
};

// A foreshadow's anchor in the body text, taken from a selection.
struct EditorForeshadowAnchor {
    int start = 0;
    int end = 0;
    QString text;
    QString prefix{}; // the text just before and after, to find the anchor again
    QString suffix{};
};

// Planting a foreshadow at selected body text ("伏笔").
class EditorForeshadowActions {
public:
    virtual ~EditorForeshadowActions() = default;
    virtual std::optional<EditorForeshadowAnchor> anchorFromSelection(const QString &text, int start, int end) const = 0;
    virtual void show(QString bookId, QString chapterId, EditorForeshadowAnchor anchor) = 0;
    // A click on a marked anchor: the foreshadow's quick view; `onSaved` runs after its
    // edit dialog stored a change.
    virtual void showQuickView(const BookForeshadowEntity &, std::function<void()>) {}
};

// What a pane is given of its neighbours; any of them may be missing.
struct EditorPaneServices {
    std::shared_ptr<EditorInputRecorder> inputRecorder;
    EditorCharacterHighlighter::Factory characterHighlighterFactory;
    EditorForeshadowHighlighter::Factory foreshadowHighlighterFactory;
    // Found by the pane's id at each use, as the pane's other controllers are.
    std::function<std::shared_ptr<EditorSensitiveDetector>(const QString &paneId)> sensitiveDetectorLookup;
    std::shared_ptr<EditorReplayIdentityTarget> replayRecorder;
    // The editor's top bar, asked to refresh after every formatted edit.
    std::function<void()> refreshTopBar;
    // Whole-chapter formatting (blank lines between paragraphs, indents, spaces); none:
    // the pane cannot format a whole chapter.
    std::function<QString(const QString &text, int emptyRowCount, bool indent, bool removeSpace)> formatChapterContent;
    // The body's "新建角色" and "伏笔" menu entries; none: the entries are not offered.
    std::shared_ptr<EditorCharacterQuickCreate> characterQuickCreate;
    std::shared_ptr<EditorForeshadowActions> foreshadowActions;
    // A click on a highlighted character name: its quick view; the callback runs after
    // the full card stored a change. None: names are not clickable.
    std::function<void(const BookCharacterEntity &, std::function<void()> onSaved)> showCharacterQuickView;
    // Saves of a chapter are held while its sync conflict is being resolved (the reload
    // after it must replace nothing typed) and while a chapter split protects it; none:
    // nothing holds a save.
    std::function<bool(const QString &chapterId)> isResolvingConflictChapter;
    std::function<bool(const QString &chapterId)> isSplitProtectedChapter;
    // Completes when the chapter split being written releases its chapters; a save held
    // by it waits for this and runs then. None: a held save is left for the next edit.
    std::function<QCoro::Task<>()> whenSplitReleased;
};
