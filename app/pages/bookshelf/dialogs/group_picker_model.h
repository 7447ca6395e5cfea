#pragma once

// The rows of the move-to-group dialog and what it does with them: row 0 is the writing
// desk itself, then one row per bookshelf group in ascending sort (hidden groups only
// while the author shows hidden content). The selection is an index; after a group is
// created here, the list is read again and its last row (the new group, which has the
// highest number) is selected.

#include "entity/book/group_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class BookshelfEnvironment;

class GroupPickerModel : public std::enable_shared_from_this<GroupPickerModel> {
public:
    static constexpr const char *kDeskName = "码字台";
    static constexpr const char *kEmptyName = "分组名称不能为空";

    struct Row {
        QString id; // empty: the writing desk
        QString name;
        bool hidden = false;
    };

    static std::shared_ptr<GroupPickerModel> create(std::shared_ptr<BookshelfEnvironment> environment);

    std::function<void()> onChanged;
    std::function<void(const QString &)> onError;

    int rowCount() const { return int(m_groups.size()) + 1; }
    Row row(int index) const;
    int selectedRow() const { return m_selected; }
    void select(int row);
    bool hasLoaded() const { return m_loaded; }
    // The chosen destination: empty for the desk, else the selected group's id passed
    // through the sync engine's identity repairs.
    QString chosenGroupId() const;

    void reload();
    QCoro::Task<> load();
    // A new group named exactly as typed (spaces kept) after everything on the top
    // level; then the list is read again with the new group selected. Refuses the empty
    // name. True when created.
    QCoro::Task<bool> createGroup(QString name);
    void close();

private:
    explicit GroupPickerModel(std::shared_ptr<BookshelfEnvironment> environment);
    void notifyChanged();

    std::shared_ptr<BookshelfEnvironment> m_environment;
    QList<GroupEntityPtr> m_groups;
    int m_selected = 0;
    quint64 m_loadGeneration = 0;
    bool m_loaded = false;
    bool m_closed = false;
};
