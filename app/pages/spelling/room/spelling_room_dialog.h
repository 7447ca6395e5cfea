#pragma once

// The room the author has joined on this device ("roomDialog"): the room number and the
// more menu, the members (SpellingRoomMemberGrid) with the summary line and the toggle,
// the chat, the action bar for getting ready and starting, and the composer. At most
// 400 wide and min(0.75 × window height, 620) high; the mask (black at 25 %) does not
// close it; the close icon and Escape do.
//
// It keeps no room of its own: it shows the room controller's room and messages and
// rebuilds on the controller's room events. While it is open the controller knows it
// (the floating entry and bullet comments step aside); its first frame closes it again
// and starts the device switch when the room is not this device's.

#include "widget/dialog_layer/dialog_layer.h"

#include <QWidget>

#include <memory>
#include <vector>

class DesktopDialogActionButton;
class EventSubscription;
class QLabel;
class SpellingChatComposer;
class SpellingChatMessageList;
class SpellingLogic;
class SpellingRoomDialogLogic;
class SpellingRoomMemberGrid;

class SpellingRoomDialog {
public:
    static constexpr const char *kTag = "roomDialog";
    static constexpr int kMaxWidth = 400;
    static constexpr int kMaxHeight = 620;

    // Opens the dialog over the controller's room (one at a time); a closed handle when
    // there is no controller or no dialog layer.
    static DialogHandle show();
    static void dismiss();
};

class SpellingRoomView : public QWidget {
public:
    SpellingRoomView(std::shared_ptr<SpellingLogic> controller, DialogHandle handle, QWidget *parent = nullptr);
    ~SpellingRoomView() override;

    SpellingRoomDialogLogic &logic() const { return *m_logic; }
    SpellingRoomMemberGrid *grid() const { return m_grid; }
    SpellingChatMessageList *chat() const { return m_chat; }
    SpellingChatComposer *composer() const { return m_composer; }
    QLabel *roomNumberLabel() const { return m_roomNumber; }
    QLabel *summaryLabel() const { return m_summary; }
    QWidget *toggle() const { return m_toggle; }
    QWidget *actionBar() const { return m_actionBar; }
    QLabel *statusLabel() const { return m_status; }
    DesktopDialogActionButton *urgeButton() const { return m_urge; }
    DesktopDialogActionButton *prepareButton() const { return m_prepare; }
    DesktopDialogActionButton *startButton() const { return m_start; }
    QWidget *moreButton() const { return m_more; }
    // The grid's height as laid out now.
    int gridHeight() const;

    // Re-applies the controller's room to the widgets.
    void apply();
    // The dialog is closing: the controller hears it, the requests stop.
    void shutdown();
    void openMoreMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutBody();
    void rebuildGrid();
    void onFirstFrame();
    void close();

    std::shared_ptr<SpellingLogic> m_controller;
    std::shared_ptr<SpellingRoomDialogLogic> m_logic;
    DialogHandle m_handle;
    bool m_shutDown = false;
    std::vector<EventSubscription> m_subscriptions;
    QLabel *m_roomNumber = nullptr;
    QWidget *m_more = nullptr;
    QWidget *m_body = nullptr;
    SpellingRoomMemberGrid *m_grid = nullptr;
    QWidget *m_summaryRow = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_toggle = nullptr;
    QLabel *m_toggleLabel = nullptr;
    SpellingChatMessageList *m_chat = nullptr;
    QWidget *m_actionBar = nullptr;
    QLabel *m_status = nullptr;
    DesktopDialogActionButton *m_urge = nullptr;
    DesktopDialogActionButton *m_prepare = nullptr;
    DesktopDialogActionButton *m_start = nullptr;
    SpellingChatComposer *m_composer = nullptr;
    int m_slotCount = 0;
    int m_gridWidth = -1;
};
