// The real program (host and application library) with one addition: once its window
// is shown, a slot throws. Prints "alive" when the window is still up afterwards, then
// closes the window the way a user does, through the exit sequence.
#include "host_application.h"

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <stdexcept>

int main(int argc, char **argv)
{
    host::HostHooks hooks;
    hooks.started = [](QWidget *window) {
        auto *watch = new QTimer(window);
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, window, [window, watch] {
            if (!window->isVisible()) return;
            watch->stop();
            QTimer::singleShot(0, window, [] { throw std::runtime_error("探针槽函数抛出的异常"); });
            QTimer::singleShot(300, window, [window] {
                std::printf("%s\n", window->isVisible() ? "alive" : "gone");
                std::fflush(stdout);
                window->close();
            });
        });
        watch->start();
    };
    return host::runHost(argc, argv, hooks);
}
