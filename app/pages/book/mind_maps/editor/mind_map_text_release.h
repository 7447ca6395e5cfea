#pragma once

// Frees the large texts an open mind map lets go (a document a save replaced, up to 2 MiB
// of JSON) on a worker thread. The last reference to such a text is often dropped on the
// UI thread, and freeing it there can make the allocator hand its memory back to the
// system (a heap trim of a few milliseconds) while the page waits. A text is held until
// the next turn of the event loop, when the coroutines that still refer to it (a save
// holds what it replaced until it returns) have ended, and then given to a worker, which
// drops it. A small text is dropped at once.

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

class MindMapTextRelease {
public:
    // Below this many UTF-16 units a text is not worth a worker (well under any trim).
    static constexpr qsizetype kWorthAWorker = 64 * 1024;

    MindMapTextRelease() = default;
    MindMapTextRelease(const MindMapTextRelease &) = delete;
    MindMapTextRelease &operator=(const MindMapTextRelease &) = delete;
    ~MindMapTextRelease() { handOver(*m_held); }

    void later(QString text)
    {
        if (text.size() < kWorthAWorker) return;
        const bool first = m_held->isEmpty();
        m_held->append(std::move(text));
        if (!first) return;
        QTimer::singleShot(0, [held = std::weak_ptr<QList<QString>>(m_held)] {
            if (const std::shared_ptr<QList<QString>> texts = held.lock()) handOver(*texts);
        });
    }

    // How many texts wait for the next turn (tests).
    qsizetype waiting() const { return m_held->size(); }

private:
    static void handOver(QList<QString> &texts)
    {
        if (texts.isEmpty()) return;
        // A page torn down after the application object (at exit) has no worker pool left.
        if (!QCoreApplication::instance()) {
            texts.clear();
            return;
        }
        (void)QtConcurrent::run([gone = std::exchange(texts, {})]() mutable { gone.clear(); });
    }

    std::shared_ptr<QList<QString>> m_held = std::make_shared<QList<QString>>();
};
