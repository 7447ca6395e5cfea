/*
 * Wraps one child in a layout without margins and turns Qt's state, DPI, theme, locale and size
 * notifications into log lines. A state change does more than log: becoming active runs the two
 * installed hooks, and any other state starts a log flush. The hooks sit in one static slot shared
 * by all instances, so setHooks() must run before the activation that should use them.
 */
#include "widget/life_cycle_widget.h"

#include "core/async.h"
#include "core/singletons.h"
#include "utils/log_util.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

LifeCycleWidget::Hooks &hooks()
{
    static LifeCycleWidget::Hooks h;
    return h;
}

// Empties the shared hooks on a singleton reset, so functions installed before it are not called
// afterwards. The constant exists only for the registration its initialiser performs, hence
// maybe_unused.
[[maybe_unused]] const bool kLifeCycleWidgetReset = core::registerSingletonReset([] { hooks() = {}; });

// An empty hook is skipped. A throwing one is reported under `where` and goes no further, so a
// failed reconnect does not keep the visibility sync from running.
void callHook(const std::function<void()> &fn, const QString &where)
{
    if (!fn) return;
    try {
        fn();
    } catch (...) {
        core::reportUncaughtError(std::current_exception(), where);
    }
}

void flushLog()
{
    core::spawnDetached(LogUtil::flush(), QStringLiteral("LifeCycleWidget.flush"));
}

} // namespace

LifeCycleWidget::LifeCycleWidget(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Adding the child to the layout makes this widget its parent and so its owner; m_child is
    // only a plain pointer to it.
    if (child) layout->addWidget(child);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // 96 DPI counts as factor 1, so 120 DPI is logged as 1.25 and 144 as 1.5.
        connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                [this](qreal dpi) { didChangeTextScaleFactor(dpi / 96.0); });
    }
}

void LifeCycleWidget::setHooks(Hooks h)
{
    hooks() = std::move(h);
}

QString LifeCycleWidget::stateName(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return QStringLiteral("resumed");
    case Qt::ApplicationInactive: return QStringLiteral("inactive");
    case Qt::ApplicationHidden: return QStringLiteral("hidden");
    case Qt::ApplicationSuspended: return QStringLiteral("paused");
    }
    return QStringLiteral("detached");
}

void LifeCycleWidget::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    LogUtil::d(QStringLiteral("生命周期变化时回调  didChangeAppLifecycleState: ") + stateName(state));
    if (state == Qt::ApplicationActive) {
        // Works on a copy, so a hook that calls setHooks() cannot replace the function while it is
        // running.
        const Hooks h = hooks();
        callHook(h.reconnectWhenAppResumed, QStringLiteral("LifeCycleWidget.reconnect"));
        callHook(h.runContentVisibilitySync, QStringLiteral("LifeCycleWidget.contentVisibilitySync"));
    } else {
        flushLog();
    }
}

void LifeCycleWidget::didHaveMemoryPressure()
{
    LogUtil::d(QStringLiteral("低内存回调 didHaveMemoryPressure"));
    flushLog();
}

void LifeCycleWidget::didChangeMetrics()
{
    const QWidget *view = window();
    // Widget sizes are device-independent; multiplied by the ratio they become physical pixels,
    // e.g. 800 at 1.5 is logged as 1200.
    const qreal ratio = view->devicePixelRatioF();
    LogUtil::d(QStringLiteral("应用尺寸改变时回调，例如旋转 didChangeMetrics  ：宽：%1 高：%2")
                   .arg(view->width() * ratio)
                   .arg(view->height() * ratio));
}

void LifeCycleWidget::didChangePlatformBrightness()
{
    LogUtil::d(QStringLiteral("平台亮度改变 didChangePlatformBrightness"));
}

void LifeCycleWidget::didChangeTextScaleFactor(double factor)
{
    LogUtil::d(QStringLiteral("文字系数变化 didChangeTextScaleFactor  ：%1").arg(factor));
}

void LifeCycleWidget::didChangeAccessibilityFeatures()
{
    LogUtil::d(QStringLiteral("当前系统改变了一些访问性活动的回调 didChangeAccessibilityFeatures"));
}

void LifeCycleWidget::didChangeLocales()
{
    LogUtil::d(QStringLiteral("用户本地设置变化时调用，如系统语言改变 didChangeLocales"));
}

bool LifeCycleWidget::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ThemeChange: didChangePlatformBrightness(); break;
    case QEvent::LocaleChange: didChangeLocales(); break;
    default: break;
    }
    // The events are only observed. The base class must still get them, as it also dispatches
    // resizeEvent() from here.
    return QWidget::event(event);
}

void LifeCycleWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // As a nested widget it reports only while it fills its window.
    if (isWindow() || window()->size() == size()) didChangeMetrics();
}
