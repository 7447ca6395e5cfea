#pragma once

// The synthesis worker's own side: what runs on its thread, one request at a time. It keeps
// the loaded model directory (the session, the front end and the open voice table) while
// requests name the same directory and loads again from the start when one names another
// or when the last load failed. Not thread-safe: one worker thread owns it.

#include "vrek_onnxruntime/kokoro_cpu_model.h"
#include "vrek_onnxruntime/kokoro_frontend.h"
#include "vrek_onnxruntime/kokoro_session.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace vrek {

struct KokoroRequest {
    QString modelDir;            // no trailing separator
    std::optional<QString> text; // none: load only (warm-up)
    int speakerId = 0;
    double speed = 1.0;
    bool trim = true;            // trim and normalise the audio (false for warm-up)
};

class KokoroEngine {
public:
    static constexpr qint64 kVoicesBytes = 53'790'720; // 103 voices x 510 rows x 256 floats
    static constexpr qint64 kVoiceBytes = 522'240;     // one voice's 510 rows
    static constexpr qint64 kStyleRowBytes = 1'024;
    static constexpr int kLastSpeaker = 102;

    explicit KokoroEngine(KokoroCpuModel cpuModel = KokoroCpuModel()) : m_cpuModel(std::move(cpuModel)) {}
    ~KokoroEngine() { close(); }

    // A WAV (24 kHz mono 16-bit; empty for a warm-up). Throws SpeechError.
    QByteArray handle(const KokoroRequest &request);
    // Closes the session and the voice table and forgets the directory.
    void close();

    static int maxTokensForSpeed(double speed);
    std::optional<QString> loadedDirectory() const { return m_directory; }

private:
    void load(const QString &modelDir);
    std::vector<float> styleRow(int speakerId, size_t ids);

    KokoroCpuModel m_cpuModel;
    std::unique_ptr<KokoroSession> m_session;
    std::unique_ptr<KokoroFrontend> m_frontend;
    std::unique_ptr<QFile> m_voices;
    std::optional<QString> m_directory;
};

} // namespace vrek
