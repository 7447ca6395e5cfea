#pragma once

// The start-up sequence: process-wide services in a fixed order, each awaited before
// the next, then the screen tree, the first frame, and only then the window.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace appmain {

struct StartupStep {
    QString name;
    // A tolerant step logs its failure with `warnPrefix` and start-up goes on.
    bool tolerant = false;
    QString warnPrefix;
    std::function<QCoro::Task<>()> run;
};

class Startup {
public:
    explicit Startup(QWidget *mainWindow);

    // Every step in order (exposed so tests can inspect and replace steps).
    QList<StartupStep> &steps() { return m_steps; }
    QStringList stepNames() const;
    void replaceStep(const QString &name, std::function<QCoro::Task<>()> run);

    // Runs the steps. A failing step that is not tolerant ends start-up: the error is
    // recorded as uncaught, logged, the log flushed, and the process asked to exit
    // with status 1, so no hidden process keeps holding the single-instance lock.
    QCoro::Task<bool> run();

    // Asks the process to end with `code` (tests replace it).
    static void setExitHandler(std::function<void(int)> handler);

private:
    QWidget *m_window;
    QList<StartupStep> m_steps;
};

// The start-up record: "客户端启动 " + a JSON object with its keys in fixed order.
class StartupLog {
public:
    static QString text();
    static void record();
};

// Registers the app-wide controllers (the start-up step "globalLogic").
void putGlobalLogic();

// Sizes and places the main window: the normal size fitted to the display, centred,
// the same size as its minimum.
void setupWindowSize(QWidget *window);

} // namespace appmain
