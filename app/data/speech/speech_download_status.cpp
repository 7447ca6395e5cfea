/*
 * Turns a download's byte counts and phase into a fraction and the text shown for it.
 */
#include "data/speech/speech_download_status.h"

#include <algorithm>
#include <cmath>

double SpeechDownloadStatus::progress() const
{
    if (totalBytes < 1) return 0.0;
    // Clamped so that more bytes than the stated size still give 1.0.
    return std::clamp(double(receivedBytes) / double(totalBytes), 0.0, 1.0);
}

QString SpeechDownloadStatus::size(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

QString SpeechDownloadStatus::detail() const
{
    // With 524288 of 1572864 bytes this gives "0.5 MB / 1.5 MB · 33%". A pause before the first
    // byte falls through to the message.
    if (phase == SpeechDownloadPhase::transferring)
        return size(receivedBytes) + QStringLiteral(" / ") + size(totalBytes) + QStringLiteral(" · ") +
               QString::number(std::lround(progress() * 100)) + u'%';
    if (phase == SpeechDownloadPhase::paused && receivedBytes > 0)
        return QStringLiteral("已暂停 · 已下载 ") + size(receivedBytes) + QStringLiteral("，可继续下载");
    return message;
}
