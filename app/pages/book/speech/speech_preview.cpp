/*
 * Loads a voice sample over HTTP into memory and returns it only if it carries the WAV tags. fetch
 * checks the address first, then streams the body, testing on each chunk whether it is still
 * wanted and within the size and time limits. Failures of these checks keep their own message; any
 * other failure while streaming is replaced by one general text.
 */
#include "pages/book/speech/speech_preview.h"

#include "core/clock.h"
#include "data/http/cancel_token.h"
#include "data/http/http_client.h"
#include "data/http/network_client_factory.h"
#include "utils/state_error.h"

#include <QElapsedTimer>
#include <QUrl>

namespace {

// The reading stopped for a reason of its own: its message passes unchanged.
class PreviewReadError : public StateError {
public:
    using StateError::StateError;
};

} // namespace

bool SpeechPreview::isAcceptedUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    if (parsed.host().isEmpty()) return false;
    // An at sign with nothing before it leaves userInfo() empty, so the raw text up to the first
    // slash after the host is searched as well.
    return parsed.userInfo().isEmpty() && !url.section(QStringLiteral("//"), 1).section(QLatin1Char('/'), 0, 0).contains(QLatin1Char('@'));
}

bool SpeechPreview::isWav(const QByteArray &bytes)
{
    // Bytes 4 to 7 hold the RIFF size field and are skipped.
    return bytes.size() >= 44 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE";
}

QCoro::Task<QByteArray> SpeechPreview::fetch(QString url, std::function<bool()> stillWanted, ClientFactory factory)
{
    if (!isAcceptedUrl(url)) throw StateError(QStringLiteral("试听地址无效"));
    HttpClientOptions options;
    options.connectTimeoutMs = kTimeoutMs;
    options.receiveTimeoutMs = kTimeoutMs;
    std::unique_ptr<HttpClient> client = factory ? factory() : NetworkClientFactory::createClient(options);
    auto cancel = CancelToken::create();
    HttpClientRequest request;
    request.method = QStringLiteral("GET");
    request.url = url;
    request.cancelToken = cancel;
    QByteArray body;
    QElapsedTimer clock;
    std::exception_ptr failure;
    bool ownFailure = false;
    QList<int> accepted;
    accepted.append(200);
    std::function<void(const HttpStreamHead &)> onHead = [&clock](const HttpStreamHead &) { clock.start(); };
    std::function<void(const QByteArray &)> onChunk = [&body, &clock, &stillWanted](const QByteArray &chunk) {
        if (stillWanted && !stillWanted()) throw PreviewReadError(QStringLiteral("试听已结束"));
        // Tested before the append, so body never grows past kMaxBytes. The time runs from the
        // response head, not from the request.
        if (body.size() + chunk.size() > kMaxBytes || (clock.isValid() && clock.elapsed() > kMaxReadMs))
            throw PreviewReadError(QStringLiteral("试听文件过大，请管理员使用2MB以内的短WAV"));
        body.append(chunk);
    };
    try {
        co_await client->stream(request, accepted, onHead, onChunk);
        if (!isWav(body)) throw PreviewReadError(QStringLiteral("试听文件必须是WAV音频"));
    } catch (const PreviewReadError &) {
        failure = std::current_exception();
        ownFailure = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is stored rather than thrown from the handler, so the request is cancelled and
    // the client released on success and failure alike.
    cancel->cancel();
    client.reset();
    if (failure) {
        if (ownFailure) std::rethrow_exception(failure);
        throw StateError(QStringLiteral("试听加载失败，请稍后重试"));
    }
    co_return body;
}
