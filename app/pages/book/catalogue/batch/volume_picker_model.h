#pragma once

// The rows of the volume picker and what it does with them: row 0 is the book's top
// level ("书籍目录"), then one row per live volume of the book in ascending order. The
// selection is an index; after a volume is created here the list is read again and its
// last row (the new volume, which has the highest number) is selected. Ids pass through
// the sync engine's identity repairs: the book's before it is read, the chosen volume's
// before it is answered.

#include "entity/book/volume_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class VolumePickerModel : public std::enable_shared_from_this<VolumePickerModel> {
public:
    static constexpr const char *kTopLevelName = "书籍目录";
    static constexpr const char *kEmptyName = "分卷名称不能为空";
    static constexpr const char *kLoadFailed = "加载失败，请稍后重试";
    static constexpr const char *kCreateFailed = "新建失败，请稍后重试";

    static std::shared_ptr<VolumePickerModel> create(QString bookId);

    std::function<void()> onChanged;
    std::function<void(const QString &)> onError;

    int rowCount() const { return int(m_volumes.size()) + 1; }
    QString rowName(int index) const;
    int selectedRow() const { return m_selected; }
    void select(int row);
    bool hasLoaded() const { return m_loaded; }
    const QList<VolumeEntityPtr> &volumes() const { return m_volumes; }
    // The chosen place: empty for the top level, else the selected volume's id as the
    // sync engine knows it now.
    QString chosenVolumeId() const;

    void reload();
    QCoro::Task<> load();
    // A volume named as typed without its leading white space, after every volume of
    // the book (trashed ones counted); then the list is read again with the new volume
    // selected. Refuses an empty name ("分卷名称不能为空"). True when created.
    QCoro::Task<bool> createVolume(QString name);
    void close();

private:
    explicit VolumePickerModel(QString bookId);
    QString resolvedBookId() const;
    void notifyChanged();

    QString m_bookId;
    QList<VolumeEntityPtr> m_volumes;
    int m_selected = 0;
    quint64 m_loadGeneration = 0;
    bool m_loaded = false;
    bool m_closed = false;
};
