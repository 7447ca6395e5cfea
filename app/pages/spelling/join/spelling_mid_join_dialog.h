#pragma once

// The mid-join confirmation: joining a room that is already running shows how far the
// race has gone (kept current by RoomJoinPreviewController: the countdowns each second,
// fresh figures every 10 s and on "刷新") and the rules the user accepts by joining.
// "确认加入" is enabled only while the preview allows it.

#include "entity/room/room_join_preview_entity.h"
#include "pages/spelling/join/room_join_confirmation.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class DesktopDialogActionButton;
class QLabel;
class QVBoxLayout;
class RoomJoinPreviewController;

class SpellingMidJoinDialog {
public:
    static constexpr const char *kTag = "spellingMidJoinDialog";
    static constexpr int kMaxWidth = 460;

    // Opens the dialog; true when the user confirmed, false when declined, closed, or
    // the join stopped being relevant.
    static QCoro::Task<bool> show(RoomJoinPreviewEntity preview, RoomJoinPreviewReload reload,
                                  std::function<bool()> stillRelevant);
};

// The dialog's body, redrawn on every change of its controller.
class SpellingMidJoinView : public QWidget {
public:
    SpellingMidJoinView(std::shared_ptr<RoomJoinPreviewController> controller, QWidget *parent = nullptr);
    ~SpellingMidJoinView() override;

    // Applies the controller's values to the labels and buttons.
    void refresh();

    QLabel *remainingLabel() const { return m_remaining; }
    QLabel *reasonLabel() const { return m_reason; }
    QLabel *footerLabel() const { return m_footer; }
    QLabel *refreshLink() const { return m_refreshLink; }

private:
    std::shared_ptr<RoomJoinPreviewController> m_controller;
    int m_listener = 0;
    QLabel *m_roomName = nullptr;
    QLabel *m_mode = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_leading = nullptr;
    QLabel *m_remaining = nullptr;
    QLabel *m_members = nullptr;
    QLabel *m_reason = nullptr;
    QLabel *m_footer = nullptr;
    QLabel *m_refreshLink = nullptr;
    QVBoxLayout *m_notices = nullptr;
    int m_noticeCount = -1;
};
