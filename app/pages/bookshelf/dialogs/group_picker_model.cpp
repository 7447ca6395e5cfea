/*
 * Reads the visible groups from the database into a list, keeps the selected row as an index into
 * it, and reports changes through two callbacks. Loads may overlap: each takes a new generation
 * number, and only the newest may store its result. The coroutines hold a shared pointer to the
 * model while they wait, so the owner can let go at any time, but it must call close() first to
 * silence the callbacks.
 */
#include "pages/bookshelf/dialogs/group_picker_model.h"

#include "core/async.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_group.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "utils/log_util.h"

// The constructor is private so that each model is owned by a shared pointer, which
// shared_from_this() in the coroutines depends on.
std::shared_ptr<GroupPickerModel> GroupPickerModel::create(std::shared_ptr<BookshelfEnvironment> environment)
{
    return std::shared_ptr<GroupPickerModel>(new GroupPickerModel(std::move(environment)));
}

GroupPickerModel::GroupPickerModel(std::shared_ptr<BookshelfEnvironment> environment)
    : m_environment(std::move(environment))
{
}

void GroupPickerModel::notifyChanged()
{
    if (!m_closed && onChanged) onChanged();
}

// Index 0 and any index out of range give the desk row. With three groups, index 3 reads
// m_groups[2] and index 4 gives the desk again.
GroupPickerModel::Row GroupPickerModel::row(int index) const
{
    if (index <= 0 || index > m_groups.size()) return Row{QString(), QString::fromUtf8(kDeskName), false};
    const GroupEntityPtr &group = m_groups[index - 1];
    return Row{group->id.value(), group->name.value(), group->visibilityHidden};
}

void GroupPickerModel::select(int row)
{
    if (row < 0 || row >= rowCount() || row == m_selected) return;
    m_selected = row;
    notifyChanged();
}

QString GroupPickerModel::chosenGroupId() const
{
    const Row chosen = row(m_selected);
    if (chosen.id.isEmpty()) return QString();
    return m_environment->resolveIdentity(QStringLiteral("group"), chosen.id);
}

void GroupPickerModel::close()
{
    m_closed = true;
    // Makes a load that is still waiting out of date, so it ends without storing its rows.
    ++m_loadGeneration;
}

void GroupPickerModel::reload()
{
    if (m_closed) return;
    core::spawnDetached(load(), QStringLiteral("GroupPickerModel.load"));
}

QCoro::Task<> GroupPickerModel::load()
{
    auto self = shared_from_this();
    const quint64 generation = ++m_loadGeneration;
    GroupListFilter filter;
    filter.isExpunged = false;
    filter.visibility = ContentVisibilityPreferences::books();
    QList<GroupEntityPtr> groups;
    try {
        QCoro::Task<QList<GroupEntityPtr>> reading = TBGroup(WriterSession::capture()).findGroupList(filter);
        groups = co_await std::move(reading);
    } catch (const WriterDatabaseSessionChangedException &) {
        // A change of account during the read ends the load silently, with the old rows and
        // selection left in place.
        co_return;
    } catch (const std::exception &e) {
        if (m_closed || generation != m_loadGeneration) co_return;
        LogUtil::e(QStringLiteral("GroupPickerModel.load 失败: ") + QString::fromUtf8(e.what()));
        if (onError) onError(QString::fromUtf8(BookshelfLogic::kLoadFailed));
        co_return;
    }
    if (m_closed || generation != m_loadGeneration) co_return;
    m_groups = groups;
    // The selection is kept by index, not by id, and is cut to the new length: with row 5 selected
    // and three groups left, min(5, 3) selects row 3.
    m_selected = std::min(m_selected, rowCount() - 1);
    m_loaded = true;
    notifyChanged();
}

QCoro::Task<bool> GroupPickerModel::createGroup(QString name)
{
    auto self = shared_from_this();
    if (m_closed) co_return false;
    if (name.isEmpty()) {
        if (onError) onError(QString::fromUtf8(kEmptyName));
        co_return false;
    }
    QString createdId;
    try {
        QCoro::Task<QString> creating = bookshelf_writes::createGroup(WriterSession::capture(), name);
        createdId = co_await std::move(creating);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("GroupPickerModel.createGroup 失败: ") + QString::fromUtf8(e.what()));
        if (!m_closed && onError) onError(QString::fromUtf8(BookshelfLogic::kSaveFailed));
        co_return false;
    }
    // The group is already stored at this point, so the answer is true even though the list is no
    // longer read.
    if (m_closed) co_return true;
    QCoro::Task<> reading = load();
    co_await std::move(reading);
    if (m_closed) co_return true;
    // The new group has the highest number, so it is normally the last row.
    m_selected = rowCount() - 1;
    // The id found in the fresh list overrides the guess above. A group at position 2 is row 3,
    // because the desk takes row 0.
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups[i]->id.value() == createdId) m_selected = i + 1;
    notifyChanged();
    co_return true;
}
