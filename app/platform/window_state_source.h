#pragma once

// What the app knows about its main window's place on the desktop: whether it has the
// focus, is minimised or hidden, and whether the application is in the foreground. The
// idle reminder, the writing-time capture and the reminder polling all pause when the
// window leaves the foreground, so they read one source; tests give them a fake.

#include <QObject>
#include <QPointer>

class QWindow;

struct WindowState {
    bool appActive = false;     // the application is the desktop's active application
    bool windowActive = false;  // the followed window (or any app window) has the focus
    bool minimized = false;
    bool visible = false;

    // The author is looking at the window and may type into it.
    bool foreground() const { return appActive && windowActive && visible && !minimized; }
    bool operator==(const WindowState &) const = default;
};

class WindowStateSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reads the state now. May throw when the platform cannot answer; callers treat a
    // failed read as "not in the foreground" and keep listening.
    virtual WindowState read() const = 0;

    // The running app's source over its windows (created on first use, lives with the
    // application object). A test may put its own in place and restore nullptr after.
    static WindowStateSource &app();
    static void setAppSourceForTesting(WindowStateSource *source);

signals:
    // Something about the window or the application state changed; read() again.
    void changed();
};

// Follows one window when given, else whichever top-level window of the app has the focus
// (or the first visible one): activation, window state, visibility and the application
// state all announce `changed`.
class QtWindowStateSource : public WindowStateSource {
    Q_OBJECT
public:
    explicit QtWindowStateSource(QWindow *window = nullptr, QObject *parent = nullptr);

    WindowState read() const override;
    void setWindow(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWindow *window);

    QPointer<QWindow> m_fixed;
    QPointer<QWindow> m_followed;
};
