#pragma once

// The state of a character's appearance records: one row per live chapter that
// mentions the character (its count and stored positions, in chapter order), the
// totals, and a forced rebuild of the book's mention statistics with its progress. A
// snippet or a chapter row opens the chapter in the editor with the mention selected.
// Results that arrive after the dialog closed are dropped; identity repairs of cloud
// sync rewrite the held ids and reload.

#include "data/character/character_mention_service.h"
#include "entity/book/chapter_entity.h"
#include "entity/character/book_character_entity.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class ForeshadowNavigationEditor;
class SyncIdentityRepairResult;

class BookCharacterAppearanceLogic : public std::enable_shared_from_this<BookCharacterAppearanceLogic> {
public:
    static constexpr int kSnippetBefore = 18;
    static constexpr int kSnippetAfter = 30;
    static constexpr int kSnippetsPerRow = 3;
    static constexpr QRgb kFallbackColor = 0xFF0099FF;

    struct Row {
        ChapterEntity chapter;
        qint64 mentionCount = 0;
        QList<core::Json> positions;
    };
    // One snippet line: `before` starts with "…", `after` ends with it; `name` (maybe
    // empty) is drawn in the character's colour.
    struct Snippet {
        QString before;
        QString name;
        QString after;
        QString text() const { return before + name + after; }
    };
    // What the logic needs around it; each default is the real one.
    struct Hooks {
        CharacterMentionService *mentions = nullptr;
        std::shared_ptr<ForeshadowNavigationEditor> editor{}; // none: found at each open
        std::function<void(const QString &tag)> dismiss{};
        std::function<void(const QString &message)> toast{};
    };

    BookCharacterAppearanceLogic(QString bookId, BookCharacterEntity character, QString parentTag, Hooks hooks);
    ~BookCharacterAppearanceLogic();

    static QString tagFor(const QString &characterId) { return QStringLiteral("book-character-appearances-") + characterId; }

    // Registers for identity repairs and starts the first load.
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    const QString &tag() const { return m_tag; }
    const QString &bookId() const { return m_bookId; }
    const BookCharacterEntity &character() const { return m_character; }
    const QList<Row> &rows() const { return m_rows; }
    // Grows each time a load replaced the rows.
    quint64 rowsVersion() const { return m_rowsVersion; }
    bool isLoading() const { return m_loading; }
    bool isScanning() const { return m_scanning; }
    qint64 scanned() const { return m_scanned; }
    qint64 total() const { return m_total; }
    qint64 mentionCount() const;
    // "i/n" while scanning, else "已完成".
    QString progressText() const;
    QColor highlightColor() const { return parseHighlightColor(m_character.highlightColor); }

    QCoro::Task<> load();
    QCoro::Task<> scan();
    // Opens the row's chapter at the position (none: the chapter's start with the name's
    // length); true when the editor showed it.
    QCoro::Task<bool> open(int rowIndex, std::optional<int> positionIndex);
    void handleIdentityRepair(const SyncIdentityRepairResult &result);

    static Snippet snippetText(const QString &content, const core::Json &position);
    static QString normalizeSnippet(const QString &text);
    // "#RRGGBB" opaque, "#AARRGGBB" with alpha; anything else the opaque #0099FF.
    static QColor parseHighlightColor(const QString &text);

    // Run after every redraw-worthy change, and with the counted character after each load.
    std::function<void()> onChanged;
    std::function<void(const BookCharacterEntity &)> onCounted;

private:
    void changed();
    void toast(const QString &message);
    CharacterMentionService &mentions() const;

    QString m_tag;
    QString m_bookId;
    BookCharacterEntity m_character;
    QString m_parentTag;
    Hooks m_hooks;
    QList<Row> m_rows;
    bool m_loading = true;
    bool m_scanning = false;
    qint64 m_scanned = 0;
    qint64 m_total = 0;
    quint64 m_loadGeneration = 0;
    quint64 m_rowsVersion = 0;
    bool m_closed = false;
    std::unique_ptr<QObject> m_repairOwner;
};
