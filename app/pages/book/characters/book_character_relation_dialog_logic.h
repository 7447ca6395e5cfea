#pragma once

// The relation dialog's state: the book's characters and relations as last loaded (the
// newest load wins), the focus and the batch shown, with the batch remembered per focus,
// and the projection of the records onto that focus and batch. Reloads when characters
// of the book change.

#include "event/event_bus.h"
#include "pages/book/characters/utils/character_relation_graph_projection.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <memory>

class BookCharacterRelationDialogLogic : public std::enable_shared_from_this<BookCharacterRelationDialogLogic> {
public:
    BookCharacterRelationDialogLogic(QString bookId, QString focusCharacterId);
    ~BookCharacterRelationDialogLogic();

    // Subscribes to changes of the book's characters; call once after making.
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    // Reads the book's records; a later load replaces an earlier one still running.
    QCoro::Task<> load();

    void focusCharacter(const QString &characterId);
    void showAll() { focusCharacter({}); }
    void setBatch(int batchIndex);

    const QString &bookId() const { return m_bookId; }
    const CharacterRelationGraphProjection &projection() const { return m_projection; }
    QString focusName() const;
    qint64 loadGeneration() const { return m_loadGeneration; }
    bool isLoaded() const { return m_loaded; }
    bool loadFailed() const { return m_loadFailed; }

    // Runs after every change of the state above.
    std::function<void()> onChanged;

private:
    void project();
    void changed();

    QString m_bookId;
    QString m_focus;
    QHash<QString, int> m_batchByFocus; // "" is the whole graph
    QList<BookCharacterEntity> m_characters;
    QList<BookCharacterRelationEntity> m_relations;
    CharacterRelationGraphProjection m_projection;
    qint64 m_loadGeneration = 0;
    qint64 m_loadsStarted = 0;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_closed = false;
    EventSubscription m_characterChanges;
};
