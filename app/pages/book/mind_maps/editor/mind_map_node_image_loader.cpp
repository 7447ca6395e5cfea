/*
 * Fetches node images through the image cache and hands each answer to its callback. Every request
 * waits under a ticket in a table that the loader owns and the running fetches see only weakly, so
 * cancelling or destroying the loader drops the callback while the download runs on.
 */
#include "pages/book/mind_maps/editor/mind_map_node_image_loader.h"

#include "core/async.h"
#include "data/http/image_cache_util.h"
#include "mind_map_engine/utils/engine_log.h"
#include "utils/log_util.h"

#include <QUrl>

#include <exception>

namespace {

// One fetch through the cache; its answer reaches the canvas only while the ticket is
// still waiting (neither cancelled nor the loader gone).
QCoro::Task<> mindMapFetchNodeImage(std::weak_ptr<MindMapNodeImageLoader::Waiting> waiting, int ticket, QString url)
{
    // Stays empty after a failure, so the callback still gets its answer.
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<QByteArray> reading = ImageCacheUtil::getBytes(url);
        bytes = co_await reading;
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("脑图节点图片加载失败：") + QString::fromUtf8(error.what()));
    } catch (...) {
        LogUtil::w(QStringLiteral("脑图节点图片加载失败"));
    }
    const std::shared_ptr<MindMapNodeImageLoader::Waiting> live = waiting.lock();
    if (!live) co_return;
    const auto it = live->find(ticket);
    if (it == live->end()) co_return;
    // Taken out and erased before the call, so the callback may itself fetch or cancel, and no
    // ticket is answered twice.
    const std::function<void(std::optional<QByteArray>)> done = std::move(it.value());
    live->erase(it);
    done(bytes);
}

} // namespace

MindMapNodeImageLoader::MindMapNodeImageLoader() : m_waiting(std::make_shared<Waiting>()) {}

MindMapNodeImageLoader::~MindMapNodeImageLoader()
{
    m_waiting->clear();
}

int MindMapNodeImageLoader::fetch(const QUrl &url, std::function<void(std::optional<QByteArray>)> done)
{
    const int ticket = ++m_nextTicket;
    // Must precede the fetch: a QCoro task starts running when called and could look for its
    // ticket at once.
    m_waiting->insert(ticket, std::move(done));
    core::spawnDetached(mindMapFetchNodeImage(m_waiting, ticket, url.toString()),
                        QStringLiteral("MindMapNodeImageLoader.fetch"));
    return ticket;
}

void MindMapNodeImageLoader::cancel(int ticket)
{
    // An unknown or already answered ticket is ignored.
    m_waiting->remove(ticket);
}

int MindMapNodeImageLoader::pendingCount() const
{
    return int(m_waiting->size());
}

void installMindMapEngineLog()
{
    mind_map::setEngineLog([](const QString &line) { LogUtil::i(QStringLiteral("脑图：") + line); });
}
