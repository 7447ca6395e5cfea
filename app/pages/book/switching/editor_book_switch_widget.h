#pragma once

// The "切换书籍" control of the editor's title row while the writing lock is on. Usable
// while the title row enables it (the lock allows switching and no switch runs) and no
// picker is being opened; a tap opens the writing-lock book picker below it.

#include "pages/book/switching/writing_lock_book_switch_dialog.h"
#include "widget/mouse_hover.h"

class EditorBookSwitchWidget : public MouseHover {
public:
    static constexpr int kTextPx = 12;

    explicit EditorBookSwitchWidget(QWidget *parent = nullptr);

    void setControlEnabled(bool enabled);
    bool isControlEnabled() const { return m_enabled; }
    bool isOpening() const { return m_opening; }
    bool isUsable() const { return m_enabled && !m_opening; }
    const WritingLockBookSwitchDialog &dialog() const { return m_dialog; }

    // The tap: opens the picker when usable and it is not up already.
    void open();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hoverChanged() override { update(); }

private:
    void applyState();
    static QCoro::Task<> openPicker(QPointer<EditorBookSwitchWidget> control, WritingLockBookSwitchDialog dialog);

    WritingLockBookSwitchDialog m_dialog;
    bool m_enabled = false;
    bool m_opening = false;
};
