#pragma once

// The state of the catalogue's character tab: the open book's live characters (with
// their appearance statistics), groups and character-setting outlines, read together
// (the newest load wins), the search text and the order flag, and what the list shows:
// group sections with headers, or one flat list while searching or without groups. It
// reloads on stored changes of the book's characters, on new mention statistics and on
// syncs that finished or moved characters, groups, relations or chapters.

#include "entity/book/chapter_entity.h"
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_group_entity.h"
#include "event/event_bus.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BookCharacterListLogic : public std::enable_shared_from_this<BookCharacterListLogic> {
public:
    static constexpr QRgb kFallbackColor = 0xFFE85D75;
    static constexpr int kTagChipMaxWidth = 64;
    static constexpr int kTagTooltipWidth = 52;

    // One line of the list: a group header or a character.
    struct Row {
        bool header = false;
        QString title{}; // header: the group name or "未分组"
        int count = 0;   // header: its characters
        int character = -1; // index into characters()
    };
    // Reads the book's records; each default is the database's.
    struct Reader {
        std::function<QCoro::Task<QList<BookCharacterEntity>>(QString bookId)> characters{};
        std::function<QCoro::Task<QList<BookCharacterGroupEntity>>(QString bookId)> groups{};
        std::function<QCoro::Task<QList<ChapterEntity>>(QString bookId)> outlines{};
    };

    BookCharacterListLogic(QString bookId, bool reversed, Reader reader);
    ~BookCharacterListLogic();

    // Subscribes and loads; call once after making.
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    const QString &bookId() const { return m_bookId; }
    bool isReversed() const { return m_reversed; }
    // Another book reloads; another order only changes what is shown.
    void setParams(const QString &bookId, bool reversed);

    bool isLoading() const { return m_loading; }
    const QList<BookCharacterEntity> &characters() const { return m_characters; }
    const QList<BookCharacterGroupEntity> &groups() const { return m_groups; }
    const QList<ChapterEntity> &outlines() const { return m_outlines; }

    const QString &searchText() const { return m_search; }
    void setSearchText(const QString &text);

    // The characters the search keeps (all for an empty one), reversed by the order flag.
    QList<int> filtered() const;
    static bool matches(const BookCharacterEntity &character, const QString &loweredQuery);
    // The list's lines: grouped (headers) with no search and some groups, else flat.
    QList<Row> rows() const;
    static QList<Row> buildRows(const QList<BookCharacterEntity> &characters, const QList<BookCharacterGroupEntity> &groups,
                                const QList<int> &filtered, bool grouped, bool reversed);
    bool isGrouped() const;
    // "暂无角色，点击右上角新建" or "没有匹配的角色".
    QString emptyText() const;

    // The outlines other characters are bound to (the given one's skipped).
    QSet<QString> unavailableOutlineIds(const QString &exceptCharacterId) const;
    std::optional<ChapterEntity> outline(const QString &id) const;

    // Row helpers.
    static QColor colorOf(const QString &highlightColor);
    // The tag group's tooltip: all tags joined by "、" when there is more than one tag or
    // the first is wider than 52 px (10 px, medium weight); none otherwise.
    static std::optional<QString> tagTooltip(const QStringList &tags);

    // Reads the three lists at once; only the newest load applies.
    QCoro::Task<> load();
    qint64 loadsStarted() const { return m_loadGeneration; }
    // To the trash, statistics stale, every pane's highlights refreshed. False on failure
    // (toast; the list stays).
    QCoro::Task<bool> moveToTrash(QString characterId);
    // Reloads and refreshes every pane's character highlights.
    QCoro::Task<> afterCharacterSaved();
    // The book's mention statistics, with a loading indicator and a toast.
    QCoro::Task<> scan(bool force);

    std::function<void()> onChanged;
    std::function<void(const QString &)> toast;
    // Replaces the pane manager's highlight refresh (tests).
    std::function<QCoro::Task<>()> refreshHighlights;

private:
    void changed();
    void showToast(const QString &message);
    QCoro::Task<> refreshPanes();

    QString m_bookId;
    bool m_reversed = false;
    Reader m_reader;
    bool m_loading = true;
    bool m_closed = false;
    qint64 m_loadGeneration = 0;
    QString m_search;
    QList<BookCharacterEntity> m_characters;
    QList<BookCharacterGroupEntity> m_groups;
    QList<ChapterEntity> m_outlines;
    EventSubscription m_dataChanges;
    EventSubscription m_statistics;
    EventSubscription m_syncChanges;
};
