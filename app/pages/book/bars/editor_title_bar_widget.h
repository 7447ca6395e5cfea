#pragma once

// The editor's title row: "《book name》" centred, the guest's invitation to back up to
// the cloud after it, and while the writing lock is on the book switch control. While no
// lock runs, dragging the row moves the window; while locked it does not (the window is
// in kiosk presentation).

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class EditorBookSwitchWidget;
class GuestLoginTip;
class QLabel;

class EditorTitleBarWidget : public QWidget {
public:
    static constexpr int kHeight = 26;
    static constexpr int kNamePx = 14;
    static constexpr int kSideInset = 100;
    static constexpr int kSwitchGap = 8;

    explicit EditorTitleBarWidget(QWidget *parent = nullptr);

    // The three values the top bar hands over at every rebuild.
    void apply(const QString &bookName, bool locked, bool switchEnabled);

    QString nameText() const;
    bool isLocked() const { return m_locked; }
    // Dragging the row moves the window.
    bool isDragArea() const { return !m_locked; }
    GuestLoginTip *guestTip() const { return m_tip; }
    EditorBookSwitchWidget *switchControl() const { return m_switch; }
    bool isSwitchEnabled() const { return m_switchEnabled; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place();

    QLabel *m_name = nullptr;
    GuestLoginTip *m_tip = nullptr;
    EditorBookSwitchWidget *m_switch = nullptr;
    QString m_bookName;
    bool m_locked = false;
    bool m_switchEnabled = false;
    // What the last apply laid out: the bar refreshes on every key, and measuring the
    // guest tip and eliding the name again cost more than the rest of the refresh.
    struct AppliedLook {
        QString bookName;
        bool locked = false;
        bool switchEnabled = false;
        bool tipVisible = false;
        QRgb titleColor = 0;
        QRgb disabledColor = 0;
        QFont tipFont;
        bool operator==(const AppliedLook &) const = default;
    };
    std::optional<AppliedLook> m_appliedLook;
};
