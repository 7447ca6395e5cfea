#pragma once

// Where one voice package's download stands: its phase, the bytes on disk, the archive's
// size and the text of the phase or of the last failure.

#include <QString>

enum class SpeechDownloadPhase { confirming, transferring, installing, finishing, installed, pausing, paused, failed };

struct SpeechDownloadStatus {
    SpeechDownloadPhase phase = SpeechDownloadPhase::confirming;
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0; // 0 for a task restored at start
    QString message;

    // receivedBytes / totalBytes within 0..1; 0 without a size.
    double progress() const;
    // What the panel shows under the package: the bytes while transferring, the bytes kept
    // while paused, else the message.
    QString detail() const;
    // Bytes as megabytes with one decimal: "1.5 MB".
    static QString size(qint64 bytes);

    bool operator==(const SpeechDownloadStatus &) const = default;
};
