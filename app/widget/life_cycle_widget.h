#pragma once

// Root wrapper that watches the application's life cycle while it exists: becoming
// active again checks the real-time channel and schedules a content-visibility sync;
// going inactive or hidden writes the buffered log lines.

#include <QWidget>

#include <functional>

class LifeCycleWidget : public QWidget {
public:
    explicit LifeCycleWidget(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

    // What "active again" calls into; filled in by start-up once those subsystems exist.
    struct Hooks {
        std::function<void()> reconnectWhenAppResumed;
        std::function<void()> runContentVisibilitySync;
    };
    static void setHooks(Hooks hooks);

    // The notifications. Qt signals the state changes, window metrics, locale, platform
    // theme and text-scale (logical DPI) changes; memory pressure and accessibility
    // changes have no desktop signal and can be forwarded here by whoever learns of them.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    void didHaveMemoryPressure();
    void didChangeMetrics();
    void didChangePlatformBrightness();
    void didChangeTextScaleFactor(double factor);
    void didChangeAccessibilityFeatures();
    void didChangeLocales();

    static QString stateName(Qt::ApplicationState state);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
};
