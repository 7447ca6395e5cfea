#pragma once

// Fetches the recording of a voice preview from the service's file host: only a plain
// http(s) address with a host and without user information, at most 2 MiB, read within
// 30 seconds, and it must be a WAV file. Nothing is cached.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class HttpClient;

class SpeechPreview {
public:
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
    static constexpr qint64 kMaxReadMs = 30'000;
    static constexpr qint64 kTimeoutMs = 15'000;

    // Whether `url` may be fetched.
    static bool isAcceptedUrl(const QString &url);
    // Whether `bytes` has the form of a WAV file.
    static bool isWav(const QByteArray &bytes);

    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;
    static QCoro::Task<QByteArray> fetch(QString url, std::function<bool()> stillWanted, ClientFactory factory = {});
};
