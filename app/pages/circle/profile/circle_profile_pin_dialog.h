#pragma once

// The question asked before a post replaces the one pinned on the own community profile:
// "替换" closes the card and then runs what the caller gave; "取消", Escape or a click on
// the mask close it and run nothing.

#include <QString>
#include <QWidget>

#include <functional>

class MouseHover;

class CircleProfilePinDialog {
public:
    static constexpr const char *kTagPrefix = "circle_profile_pin_confirm_";
    static constexpr int kMaxWidth = 390;

    static QString tagFor(qint64 userId);
    static void confirmReplacement(std::function<void()> onConfirm, qint64 userId);
    // A card button: the primary one filled in the title colour with its label in the
    // container colour; the other outlined, its label in the title colour, the hover
    // colour behind it under the pointer.
    static MouseHover *_button(const QString &label, std::function<void()> onTap, bool primary = false);
};

// The card itself (Enter answers "替换").
class CircleProfilePinCard : public QWidget {
public:
    CircleProfilePinCard(std::function<void()> onCancel, std::function<void()> onConfirm, QWidget *parent = nullptr);
    MouseHover *cancelButton() const { return m_cancel; }
    MouseHover *confirmButton() const { return m_confirm; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void confirm();

    std::function<void()> m_onConfirm;
    bool m_answered = false;
    MouseHover *m_cancel = nullptr;
    MouseHover *m_confirm = nullptr;
};
