#pragma once

// What the application lends the mind-map canvas: its image cache for the nodes' network
// images (fetched once, kept on disk with every other picture of the program), and its
// log for the engine's debug lines.

#include "mind_map_engine/rendering/node_images.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class MindMapNodeImageLoader final : public mind_map::NodeImageLoader {
public:
    MindMapNodeImageLoader();
    ~MindMapNodeImageLoader() override;

    int fetch(const QUrl &url, std::function<void(std::optional<QByteArray>)> done) override;
    void cancel(int ticket) override;

    // Fetches started and neither answered nor cancelled.
    int pendingCount() const;

    using Waiting = QHash<int, std::function<void(std::optional<QByteArray>)>>;

private:
    std::shared_ptr<Waiting> m_waiting;
    int m_nextTicket = 0;
};

// Sends the engine's debug lines to the program's log (at info level, which the running
// program writes to its files).
void installMindMapEngineLog();
