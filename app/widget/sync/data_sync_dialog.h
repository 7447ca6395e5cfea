#pragma once

// "数据同步": the local last sync serial, the cloud storage in use, the cloud fragments
// with their cleanup, and how many local rows of each kind wait for upload, with the
// dialog's own sync button. Opened from the unsynced-content tip and the storage notice;
// one at a time, closed only by its close button.

#include "widget/dialog/standard_dialog_frame.h"

#include <QString>

#include <memory>

class DataSyncLogic;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SyncHandleWidget;
class DataSyncSettingsRow;

class DataSyncDialog {
public:
    static constexpr const char *kTag = "data-sync";
    static constexpr const char *kFragmentIntroTag = "sync-fragment-intro";
    static constexpr const char *kClearFragmentsTag = "sync-clear-cloud-fragments";
    static constexpr int kMaxWidth = 400;
    static constexpr int kMaxHeight = 620;

    // Opens the dialog unless one is open.
    static void show();
};

// The dialog's content.
class DataSyncDialogView : public DialogCard {
public:
    static constexpr int kRowHeight = 54;
    static constexpr int kLabelWidth = 80;

    explicit DataSyncDialogView(QWidget *parent = nullptr);
    ~DataSyncDialogView() override;

    const std::shared_ptr<DataSyncLogic> &logic() const { return m_logic; }
    SyncHandleWidget *syncButton() const { return m_syncButton; }
    // The value shown in the row titled `title` ("同步序列号", "云盘空间", ...), and
    // whether that row offers its action.
    QString rowValue(const QString &title) const;
    bool rowHasAction(const QString &title) const;
    // The rows under "需要同步的数据": "章节信息" → "3条".
    QList<QPair<QString, QString>> pendingRows() const;

    // The fragment introduction and the cleanup confirmation.
    void showFragmentIntro();
    void confirmClearFragment();

private:
    void applyState();
    QWidget *buildTopBar();
    QWidget *buildContent();

    std::shared_ptr<DataSyncLogic> m_logic;
    SyncHandleWidget *m_syncButton = nullptr;
    DataSyncSettingsRow *m_usnRow = nullptr;
    DataSyncSettingsRow *m_storageRow = nullptr;
    DataSyncSettingsRow *m_fragmentRow = nullptr;
    QScrollArea *m_pendingScroll = nullptr;
    QWidget *m_pendingPanel = nullptr;
    QVBoxLayout *m_pendingLayout = nullptr;
    QList<DataSyncSettingsRow *> m_pendingRows;
};
