#pragma once

// "发现新版本": the release notes and "立即更新", which opens the download address in
// the browser. A forced update (updateType 3) cannot be closed: the application stays
// behind it.

#include "entity/version/version_upgrade_entity.h"
#include "widget/dialog/standard_dialog_frame.h"

class QScrollArea;

class UpdateVersionDialog {
public:
    static constexpr const char *kTag = "update_version_dialog";

    explicit UpdateVersionDialog(VersionUpgradeEntity entity) : m_entity(std::move(entity)) {}
    void show();

private:
    VersionUpgradeEntity m_entity;
};

class UpdateVersionDialogContent : public DialogCard {
public:
    static constexpr int kMaxWidth = 350;
    static constexpr int kMinHeight = 220;
    static constexpr int kMaxHeight = 400;
    static constexpr int kNotesWidth = 290;
    static constexpr int kNotesMinHeight = 60;
    static constexpr int kNotesMaxHeight = 220;

    explicit UpdateVersionDialogContent(VersionUpgradeEntity entity, QWidget *parent = nullptr);

    bool isForced() const { return m_forced; }
    QString titleText() const { return m_title; }
    QString notesText() const { return m_notes; }
    QScrollArea *notesViewport() const { return m_notesScroll; }
    DialogCloseButton *closeButton() const { return m_close; }
    // Null when forced.
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *confirmButton() const { return m_confirm; }

    // The viewport height for notes laid out at the notes width.
    static int notesViewportHeight(const QString &notes);

private:
    void confirm();
    void closeUnlessForced();

    VersionUpgradeEntity m_entity;
    bool m_forced = false;
    QString m_title;
    QString m_notes;
    QScrollArea *m_notesScroll = nullptr;
    DialogCloseButton *m_close = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_confirm = nullptr;
};
