#pragma once

// The command line of a probe program: each line a script writes to its stdin reaches
// `handle` on the program's event loop.

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <functional>
#include <unistd.h>

inline void onProbeCommands(QObject *context, std::function<void(const QString &command)> handle)
{
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
    QObject::connect(input, &QSocketNotifier::activated, context, [input, handle = std::move(handle)] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        for (const QString &command : QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            handle(command);
    });
}
