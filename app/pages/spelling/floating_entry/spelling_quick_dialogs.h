#pragma once

// The floating room entry's two dialogs. "拼字快捷操作" offers "进入房间" (while the room
// dialog is closed), "查看排行" (while the room runs) and "快捷发言"; each first closes
// this dialog and then moves the room to this device when it is elsewhere (the
// controller asks first) before it opens what was chosen. "快捷发言" sends one room
// message (at most 120 characters) and closes only once the controller took it.
//
// Both open only while the user's room is active on this device; otherwise they ask
// the controller to hide the entry. Centred, mask black at 25 %, one at a time.

#include "widget/dialog_layer/dialog_layer.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPlainTextEdit;
class SpellingLogic;

class SpellingGlobalActionDialog {
public:
    static constexpr const char *kTag = "spellingGlobalActionDialog";
    static constexpr int kMaxWidth = 320;

    explicit SpellingGlobalActionDialog(std::shared_ptr<SpellingLogic> controller) : m_controller(std::move(controller)) {}
    DialogHandle show() const;
    static void dismiss();

private:
    std::shared_ptr<SpellingLogic> m_controller;
};

// A row of the quick actions: the icon, the label and a chevron, lit under the pointer.
class SpellingQuickActionRow : public QWidget {
public:
    enum class Icon { room, rank, chat };
    SpellingQuickActionRow(Icon icon, const QString &label, std::function<void()> onClicked, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    void click();

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Icon m_icon;
    QString m_label;
    std::function<void()> m_onClicked;
    bool m_hover = false;
};

class SpellingQuickMessageDialog {
public:
    static constexpr const char *kTag = "spellingQuickMessageDialog";
    static constexpr int kMaxWidth = 380;
    static constexpr int kMaxLength = 120;
    static constexpr const char *kStorageKey = "tb_room_message.content";

    DialogHandle show() const;
    static void dismiss();
    // Sends the field's text; closes the dialog when the controller took it.
    static void send(const QPlainTextEdit *field);
};
