#pragma once

// One Kokoro text-to-speech model run through ONNX Runtime: phoneme token ids, a voice
// style row of 256 values and a speed in, float samples at 24 kHz out. Lives on the
// synthesis worker's thread only; nothing here is synchronised.

#include "vrek_onnxruntime/bindings/onnx_runtime_api.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace vrek {

class OnnxRuntimeBindings;

class KokoroSession {
public:
    static constexpr int kStyleSize = 256;
    static constexpr int kMaxTokens = 509;
    static constexpr size_t kMaxSamples = 4'320'000; // 180 s at 24 kHz

    // Opens the runtime library (OnnxRuntimeBindings::open) and the model. Throws
    // SpeechError; a failed construction leaves no runtime object behind.
    explicit KokoroSession(const QString &modelPath);
    KokoroSession(OnnxRuntimeBindings bindings, const QString &modelPath);
    ~KokoroSession();
    KokoroSession(const KokoroSession &) = delete;
    KokoroSession &operator=(const KokoroSession &) = delete;

    // Synchronous inference. Refuses bad arguments before touching the runtime; after any
    // failure the session stays usable and every object of the call has been released.
    std::vector<float> generate(std::span<const int64_t> tokens, std::span<const float> style, double speed);
    // Releases the runtime objects; a second call does nothing.
    void close();
    bool isClosed() const { return m_closed; }

    // Runtime objects created and not yet released, over every session of the process
    // (a check that failures leak nothing).
    static int liveRuntimeObjects() { return s_live.load(); }

private:
    struct Tensor {
        ort::OrtValue *value = nullptr;
        QByteArray buffer; // the value refers to these bytes
    };

    void construct(OnnxRuntimeBindings &bindings, const QString &modelPath);
    void check(ort::OrtStatus *status);
    Tensor tensor(const QByteArray &bytes, std::span<const int64_t> shape, int elementType);
    std::vector<float> audio(ort::OrtValue *value);
    void releaseValue(ort::OrtValue *value);

    const ort::OrtApi *m_api = nullptr;
    ort::OrtEnv *m_env = nullptr;
    ort::OrtSession *m_session = nullptr;
    ort::OrtMemoryInfo *m_memory = nullptr;
    bool m_closed = false;

    static std::atomic<int> s_live;
};

} // namespace vrek
