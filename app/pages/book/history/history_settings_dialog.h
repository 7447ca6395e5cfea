#pragma once

// The history settings of the chapter history dialog ("设置"): the recording switch of
// the writing replay, how much local storage the replay and the backups take, the replay
// capacity, the backups kept per chapter, and the clean-ups. The values are per account
// on this device (ReplayPreferences, BackupPreferences) and every change runs through the
// dialog's ChapterHistoryController; a change that deletes data asks first.
//
// Every entry point (opening the dialog, a menu, a confirmation, a choice, a confirmed
// action) does nothing while the controller is busy or no longer current.

#include "widget/dialog_layer/dialog_layer.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ChapterHistoryController;
class CustomSwitch;
class HistoryDialogFrame;
class HistoryNotice;
class HistoryProgressLine;
class HistoryTextButton;

// Opens the settings dialog ("历史设置", 440 × 540) over the history dialog: playback
// paused, the usage figures loading. Escape closes it as its close control does (not
// while an operation runs).
class HistorySettingsDialog {
public:
    static DialogHandle show(const std::shared_ptr<ChapterHistoryController> &controller);
};

// The settings view: a scrolling list that reads the controller and the stored settings
// on every notification.
class HistorySettings : public QScrollArea {
public:
    explicit HistorySettings(std::shared_ptr<ChapterHistoryController> controller, QWidget *parent = nullptr);

    void apply();

    CustomSwitch *recordingSwitch() const { return m_recording; }
    // "已用 …" or "正在统计空间…", and "共 …".
    QString usageText() const;
    QString capacityText() const;
    // The share of the capacity used, 0 … 1.
    double usageShare() const { return m_usageShare; }
    QString chapterHint() const;
    QString backupHint() const;
    HistoryTextButton *capacityButton() const { return m_capacity; }
    HistoryTextButton *cleanupButton() const { return m_cleanup; }
    HistoryTextButton *backupLimitButton() const { return m_backupLimit; }
    HistoryTextButton *clearBackupsButton() const { return m_clearBackups; }

private:
    std::shared_ptr<ChapterHistoryController> m_controller;
    CustomSwitch *m_recording = nullptr;
    QLabel *m_usage = nullptr;
    QLabel *m_capacityTotal = nullptr;
    QWidget *m_usageBar = nullptr;
    double m_usageShare = 0;
    QLabel *m_chapterHint = nullptr;
    QLabel *m_backupHint = nullptr;
    HistoryTextButton *m_capacity = nullptr;
    HistoryTextButton *m_cleanup = nullptr;
    HistoryTextButton *m_backupLimit = nullptr;
    HistoryTextButton *m_clearBackups = nullptr;
};

// The menus and confirmations of the storage settings.
class HistoryStorageDialogs {
public:
    // Asks to clear this chapter's backups.
    static DialogHandle backups(const std::shared_ptr<ChapterHistoryController> &controller);
    // The backups-per-chapter menu (100 … 5000 份), hung from `anchor`.
    static DialogHandle backupLimit(const std::shared_ptr<ChapterHistoryController> &controller, QWidget *anchor);
    // The replay clean-up menu: this chapter, older than 30 days, everything.
    static DialogHandle replay(const std::shared_ptr<ChapterHistoryController> &controller, QWidget *anchor);
    // The replay capacity menu (50 MB … 1 GB).
    static DialogHandle capacity(const std::shared_ptr<ChapterHistoryController> &controller, QWidget *anchor);

    // What the menus do with a choice: a lower backup limit asks first, a higher one is
    // set at once; a capacity below the replay stored asks first, any other is set at
    // once; every clean-up asks.
    static void chooseBackupLimit(const std::shared_ptr<ChapterHistoryController> &controller, qint64 count);
    static void chooseCapacity(const std::shared_ptr<ChapterHistoryController> &controller, qint64 mib);
    static void chooseCleanup(const std::shared_ptr<ChapterHistoryController> &controller, int index);

    // The shared confirmation of every storage change: on confirm the action runs (if the
    // controller still allows it) and, when it left no error, "已完成" follows.
    static DialogHandle confirm(const std::shared_ptr<ChapterHistoryController> &controller, const QString &title,
                                const QString &content, const QString &confirmLabel,
                                std::function<QCoro::Task<>()> action);

    // Not busy and still current.
    static bool allows(const ChapterHistoryController *controller);
};
