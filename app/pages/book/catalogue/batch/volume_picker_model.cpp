/*
 * Keeps the picker's rows in step with the database and creates new volumes from it. Both
 * coroutines hold a shared pointer to the model across their waits, and test m_closed before they
 * change rows or call back, so a picker closed meanwhile stays silent. A load also carries a
 * generation number, which lets the newest of several overlapping loads win. Creation ends with
 * the same load and then moves the selection to the new row.
 */
#include "pages/book/catalogue/batch/volume_picker_model.h"

#include "core/async.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

std::shared_ptr<VolumePickerModel> VolumePickerModel::create(QString bookId)
{
    return std::shared_ptr<VolumePickerModel>(new VolumePickerModel(std::move(bookId)));
}

VolumePickerModel::VolumePickerModel(QString bookId) : m_bookId(std::move(bookId)) {}

void VolumePickerModel::notifyChanged()
{
    if (!m_closed && onChanged) onChanged();
}

QString VolumePickerModel::resolvedBookId() const
{
    return SyncUtil::instance().resolveIdentity(QStringLiteral("book"), m_bookId);
}

QString VolumePickerModel::rowName(int index) const
{
    // Rows are shifted by one against m_volumes: with two volumes, index 2 reads m_volumes[1],
    // while 0 and 3 both give the top level's name.
    if (index <= 0 || index > m_volumes.size()) return QString::fromUtf8(kTopLevelName);
    return m_volumes[index - 1]->title.optional().value_or(QString());
}

void VolumePickerModel::select(int row)
{
    if (row < 0 || row >= rowCount() || row == m_selected) return;
    m_selected = row;
    notifyChanged();
}

QString VolumePickerModel::chosenVolumeId() const
{
    if (m_selected <= 0 || m_selected > m_volumes.size()) return QString();
    return SyncUtil::instance().resolveIdentity(QStringLiteral("volume"), m_volumes[m_selected - 1]->id.value());
}

void VolumePickerModel::close()
{
    m_closed = true;
    // Besides the flag, the raised generation makes a load that is still waiting count as
    // outdated.
    ++m_loadGeneration;
}

void VolumePickerModel::reload()
{
    if (m_closed) return;
    core::spawnDetached(load(), QStringLiteral("VolumePickerModel.load"));
}

QCoro::Task<> VolumePickerModel::load()
{
    // The caller may drop its last pointer during the wait; this copy keeps the members valid
    // until the coroutine ends.
    auto self = shared_from_this();
    // If load 4 is waiting when load 5 starts, load 4 finds 5 in the member on its return and
    // leaves the rows alone.
    const quint64 generation = ++m_loadGeneration;
    VolumeListFilter filter;
    filter.bookId = resolvedBookId();
    filter.isDeleted = false;
    filter.isExpunged = false;
    QList<VolumeEntityPtr> volumes;
    try {
        QCoro::Task<QList<VolumeEntityPtr>> reading = TBVolume(WriterSession::capture()).findVolumeList(filter);
        volumes = co_await std::move(reading);
    } catch (const WriterDatabaseSessionChangedException &) {
        // A changed database session ends the load quietly: the old rows stay and no error is
        // shown.
        co_return;
    } catch (...) {
        if (m_closed || generation != m_loadGeneration) co_return;
        LogUtil::e(QStringLiteral("VolumePickerModel.load 失败: ") + core::describeException(std::current_exception()));
        if (onError) onError(QString::fromUtf8(kLoadFailed));
        co_return;
    }
    if (m_closed || generation != m_loadGeneration) co_return;
    m_volumes = volumes;
    // The list may have shrunk: with row 3 selected and one volume left, rowCount() is 2 and the
    // selection becomes 1. An empty list gives 0, the top level.
    m_selected = std::min(m_selected, rowCount() - 1);
    m_loaded = true;
    notifyChanged();
}

QCoro::Task<bool> VolumePickerModel::createVolume(QString name)
{
    auto self = shared_from_this();
    if (m_closed) co_return false;
    qsizetype lead = 0;
    while (lead < name.size() && name.at(lead).isSpace()) ++lead;
    name = name.mid(lead);
    if (name.isEmpty()) {
        if (onError) onError(QString::fromUtf8(kEmptyName));
        co_return false;
    }
    const WriterSession session = WriterSession::capture();
    VolumeEntity volume;
    volume.id = IDUtil::getId();
    volume.title = name;
    try {
        const QString bookId = resolvedBookId();
        QCoro::Task<qint64> readSort = TBVolume(session).getVolumeMaxSort(bookId);
        const qint64 maxSort = co_await std::move(readSort);
        volume.bookId = bookId;
        // The reading of the highest number and the insert use the one session captured above.
        // With 7 as the highest, the new volume gets 8.
        volume.sort = maxSort + 1;
        QCoro::Task<qint64> creating = TBVolume(session).createVolume(volume);
        co_await std::move(creating);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    } catch (...) {
        LogUtil::e(QStringLiteral("VolumePickerModel.createVolume 失败: ")
                   + core::describeException(std::current_exception()));
        if (!m_closed && onError) onError(QString::fromUtf8(kCreateFailed));
        co_return false;
    }
    // The volume is stored by now, so the answer is true even if the picker was closed during the
    // insert.
    if (m_closed) co_return true;
    QCoro::Task<> reading = load();
    co_await std::move(reading);
    if (m_closed) co_return true;
    // The new volume has the highest number, so it is normally the last row.
    m_selected = rowCount() - 1;
    for (int i = 0; i < m_volumes.size(); ++i)
        if (m_volumes[i]->id.value() == volume.id.value()) m_selected = i + 1;
    notifyChanged();
    co_return true;
}
