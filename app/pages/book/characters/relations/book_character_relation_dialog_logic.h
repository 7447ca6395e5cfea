#pragma once

// The relation dialog's state: the book's characters and relations as last loaded (the
// newest load wins), the focus and the batch shown, with the batch remembered per focus,
// the projection of the records onto that focus and batch, and the management pane
// beside the graph: the relation list, a character selector, or the form of a new or an
// edited relation with its two sides and three texts. Reloads after a sync that touched
// characters or relations and follows identity repairs of the sync engine.

#include "event/event_bus.h"
#include "pages/book/characters/relation_graph/character_relation_graph_projection.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class SyncIdentityRepairResult;
struct SyncStateUpdateEvent;

class BookCharacterRelationDialogLogic : public std::enable_shared_from_this<BookCharacterRelationDialogLogic> {
public:
    enum class SelectorMode { none, pickA, pickB, browse, unrelated };

    // `characters` stand in until the first load has finished.
    BookCharacterRelationDialogLogic(QString bookId, QString focusCharacterId,
                                     QList<BookCharacterEntity> characters = {});
    ~BookCharacterRelationDialogLogic();

    // Subscribes to character changes and sync events and registers for identity
    // repairs; call once after making.
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    // Reads the book's records; a later load replaces an earlier one still running.
    QCoro::Task<> load();

    // ---- graph ------------------------------------------------------------------------
    void focusCharacter(const QString &characterId, bool fromSelector = false);
    void showAll();
    void setBatch(int batchIndex);
    void toggleExpanded();
    // Narrow arrangement: the graph tab (true) or the relation list tab.
    void setShowGraphPane(bool graph);

    // ---- management pane --------------------------------------------------------------
    void startCreate();
    void beginEdit(const BookCharacterRelationEntity &relation);
    void closeForm();
    void openBrowseSelector(bool unrelated);
    void openPickSelector(bool sideA);
    void closeSelector();
    // A character chosen in the open selector. Browsing focuses it (the caller centres
    // it in the graph); picking fills the side.
    void selectCharacter(const QString &characterId);
    // The form's texts as typed (no rebuild: the fields show them already).
    void setAToBLabel(const QString &text) { m_aToBLabel = text; }
    void setBToALabel(const QString &text) { m_bToALabel = text; }
    void setDescription(const QString &text) { m_description = text; }

    // Checks and stores the form; ignored while a save runs.
    QCoro::Task<> saveRelation();
    // Erases a relation (after the author confirmed); `afterErased` runs once it is gone,
    // before the reload.
    QCoro::Task<> deleteRelation(BookCharacterRelationEntity relation, std::function<void()> afterErased = {});

    void handleSyncStateUpdate(const SyncStateUpdateEvent &event);
    void handleIdentityRepair(const SyncIdentityRepairResult &result);

    // ---- what is shown ----------------------------------------------------------------
    const QString &bookId() const { return m_bookId; }
    const QList<BookCharacterEntity> &characters() const { return m_characters; }
    const QList<BookCharacterRelationEntity> &relations() const { return m_relations; }
    const CharacterRelationGraphProjection &projection() const { return m_projection; }
    const QString &focusCharacterId() const { return m_focus; }
    const QHash<QString, int> &batchByFocus() const { return m_batchByFocus; }
    // The loaded character's name, else "已删除角色".
    QString nameOf(const QString &characterId) const;
    QString focusName() const;
    qint64 loadGeneration() const { return m_loadGeneration; }
    bool isLoaded() const { return m_loaded; }
    bool loadFailed() const { return m_loadFailed; }

    SelectorMode selectorMode() const { return m_selectorMode; }
    // Raised whenever a selector opens, so that each starts with an empty search.
    int selectorGeneration() const { return m_selectorGeneration; }
    bool isFormOpen() const { return m_formOpen; }
    bool isSaving() const { return m_saving; }
    bool isGraphExpanded() const { return m_graphExpanded; }
    bool showGraphPane() const { return m_showGraphPane; }
    const QString &characterAId() const { return m_characterAId; }
    const QString &characterBId() const { return m_characterBId; }
    const QString &aToBLabel() const { return m_aToBLabel; }
    const QString &bToALabel() const { return m_bToALabel; }
    const QString &description() const { return m_description; }
    const std::optional<BookCharacterRelationEntity> &editingRelation() const { return m_editing; }
    // Raised when the form's texts are set by the program (not typed), so the fields
    // take them.
    int formTextGeneration() const { return m_formTextGeneration; }

    // Runs after every change of the state above (not after typing).
    std::function<void()> onChanged;
    // Short messages for the author; the dialog shows them as toasts.
    std::function<void(const QString &)> onToast;

private:
    void refreshProjection();
    void changed();
    void toast(const QString &text);
    bool hasCharacter(const QString &id) const;
    void clearTexts();

    QString m_bookId;
    QString m_focus;
    int m_batchIndex = 0;
    QHash<QString, int> m_batchByFocus; // "" is the whole graph
    QList<BookCharacterEntity> m_characters;
    QList<BookCharacterRelationEntity> m_relations;
    CharacterRelationGraphProjection m_projection;

    QString m_characterAId;
    QString m_characterBId;
    QString m_aToBLabel;
    QString m_bToALabel;
    QString m_description;
    std::optional<BookCharacterRelationEntity> m_editing;
    std::optional<BookCharacterRelationEntity> m_relationAtOpen;
    SelectorMode m_selectorMode = SelectorMode::none;
    int m_selectorGeneration = 0;
    int m_formTextGeneration = 0;
    bool m_formOpen = false;
    bool m_saving = false;
    bool m_graphExpanded = false;
    bool m_showGraphPane = true;

    qint64 m_loadGeneration = 0;
    qint64 m_loadsStarted = 0;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_closed = false;
    EventSubscription m_characterChanges;
    EventSubscription m_syncState;
    std::unique_ptr<QObject> m_repairOwner;
};
