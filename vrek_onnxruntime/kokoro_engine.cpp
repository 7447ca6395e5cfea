/*
 * Turns a request into a WAV by cutting its text into token chunks, running the model once per
 * chunk and joining the samples in reading order. handle() drives the rest: it loads a directory
 * when the remembered one differs, then gives the session each chunk with its style row. The
 * remembered directory is the sign that everything is loaded, so load() sets it last and close()
 * clears it.
 */
#include "vrek_onnxruntime/kokoro_engine.h"

#include "vrek_onnxruntime/speech_audio.h"
#include "vrek_onnxruntime/speech_error.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace vrek {

int KokoroEngine::maxTokensForSpeed(double speed)
{
    // Speed 1.25 gives 80 tokens, 0.5 gives 32, and 2.0 gives 128, which is cut to 96. Both bounds
    // lie within the 32..480 that encode() accepts.
    const long rounded = std::lround(64.0 * speed); // halves away from zero
    return int(std::clamp<long>(rounded, 32, 96));
}

void KokoroEngine::close()
{
    if (m_session) m_session->close();
    m_session.reset();
    m_frontend.reset();
    if (m_voices) m_voices->close();
    m_voices.reset();
    m_directory.reset();
}

void KokoroEngine::load(const QString &modelDir)
{
    // Dropping the old state first means that a failure below leaves no directory remembered, so
    // the next request loads again. The new parts stay in locals until the checks have passed.
    close();
    const QString modelPath = m_cpuModel.prepare(modelDir + QStringLiteral("/model.int8.onnx"));
    auto frontend = std::make_unique<KokoroFrontend>(KokoroFrontend::load(modelDir));
    auto session = std::make_unique<KokoroSession>(modelPath);
    auto voices = std::make_unique<QFile>(modelDir + QStringLiteral("/voices.bin"));
    if (!voices->open(QIODevice::ReadOnly))
        throw SpeechError::fileSystem(voices->fileName() + QStringLiteral("：") + voices->errorString());
    if (voices->size() != kVoicesBytes) throw SpeechError::format(QStringLiteral("音色文件长度错误"));
    m_frontend = std::move(frontend);
    m_session = std::move(session);
    m_voices = std::move(voices);
    m_directory = modelDir;
}

std::vector<float> KokoroEngine::styleRow(int speakerId, size_t ids)
{
    // The row is picked by the number of ids in the chunk: speaker 2 with 10 ids reads at 2 x
    // 522,240 + 10 x 1,024 = 1,054,720.
    const qint64 offset = qint64(speakerId) * kVoiceBytes + qint64(ids) * kStyleRowBytes;
    char row[kStyleRowBytes];
    // The table may have changed on disk since it was opened: a short read is a broken
    // table, never a row padded with whatever the buffer held.
    if (offset + kStyleRowBytes > m_voices->size() || !m_voices->seek(offset) ||
        m_voices->read(row, kStyleRowBytes) != kStyleRowBytes)
        throw SpeechError::format(QStringLiteral("音色文件长度错误"));
    std::vector<float> style(KokoroSession::kStyleSize);
    for (int i = 0; i < KokoroSession::kStyleSize; ++i) {
        const quint32 bits = qFromLittleEndian<quint32>(row + i * 4);
        std::memcpy(&style[size_t(i)], &bits, sizeof(float));
    }
    return style;
}

QByteArray KokoroEngine::handle(const KokoroRequest &request)
{
    if (m_directory != request.modelDir) load(request.modelDir);
    // A warm-up ends here, before its speaker and speed are looked at.
    if (!request.text) return QByteArray();
    if (request.speakerId < 0 || request.speakerId > kLastSpeaker)
        throw SpeechError::format(QStringLiteral("音色编号错误"));
    if (!std::isfinite(request.speed) || request.speed < 0.5 || request.speed > 2.0)
        throw SpeechError::argument(QStringLiteral("朗读语速不正确"));
    const int maxTokens = maxTokensForSpeed(request.speed);
    const std::vector<KokoroFrontend::Ids> chunks = m_frontend->encode(*request.text, maxTokens);

    std::vector<std::vector<float>> audio;
    audio.reserve(chunks.size());
    std::vector<std::span<const float>> pieces;
    pieces.reserve(chunks.size());
    for (const KokoroFrontend::Ids &chunk : chunks) {
        const std::vector<float> style = styleRow(request.speakerId, chunk.size());
        audio.push_back(m_session->generate(chunk, style, request.speed));
        // The span points into samples owned by audio, which must therefore live until writeWave
        // has read the pieces.
        const std::span<const float> samples(audio.back());
        pieces.push_back(request.trim ? SpeechAudio::trimSamples(samples) : samples);
    }
    QByteArray wav = SpeechAudio::writeWave(pieces);
    if (request.trim) wav = SpeechAudio::prepareForPlayback(wav);
    return wav;
}

} // namespace vrek
