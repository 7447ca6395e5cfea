#pragma once

// Full screen of the application's main window, and word of its changes (the window
// manager's own control or a key may leave full screen at any time). Tests put a fake in
// place of the window's control.

#include <QObject>

class QWidget;

class WindowFullScreenControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // May throw when the platform cannot answer.
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool fullScreen) = 0;

    // The control over the application's main window (created on first use).
    static WindowFullScreenControl &app();
    static void setAppControlForTesting(WindowFullScreenControl *control);

signals:
    void changed();
};

// Over one top-level widget (the main window, else the active window).
class QtWindowFullScreenControl : public WindowFullScreenControl {
    Q_OBJECT
public:
    explicit QtWindowFullScreenControl(QObject *parent = nullptr);

    bool isFullScreen() const override;
    void setFullScreen(bool fullScreen) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window() const;
    mutable QWidget *m_watched = nullptr;
};
