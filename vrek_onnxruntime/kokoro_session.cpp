/*
 * Wraps the runtime's C interface so that its error statuses become exceptions and the objects it
 * hands out are released on failure too. construct() builds the environment, session and memory
 * description, generate() passes three tensors through them and copies the samples out, and
 * close() frees them. s_live goes up after a successful create and down at the release; session
 * options are not counted.
 */
#include "vrek_onnxruntime/kokoro_session.h"

#include "vrek_onnxruntime/bindings/onnx_runtime_bindings.h"
#include "vrek_onnxruntime/speech_error.h"

#include <cmath>
#include <cstring>

namespace vrek {

std::atomic<int> KokoroSession::s_live{0};

KokoroSession::KokoroSession(const QString &modelPath)
{
    OnnxRuntimeBindings bindings = OnnxRuntimeBindings::open();
    construct(bindings, modelPath);
}

KokoroSession::KokoroSession(OnnxRuntimeBindings bindings, const QString &modelPath)
{
    construct(bindings, modelPath);
}

KokoroSession::~KokoroSession()
{
    close();
}

void KokoroSession::construct(OnnxRuntimeBindings &bindings, const QString &modelPath)
{
    const ort::OrtApiBase *base = bindings.apiBase();
    m_api = base ? base->GetApi(ort::kApiVersion) : nullptr;
    if (!m_api) {
        m_closed = true;
        throw SpeechError::state(QStringLiteral("ONNX运行库不支持API 14"));
    }
    ort::OrtSessionOptions *options = nullptr;
    const QByteArray path = modelPath.toUtf8();
    try {
        check(m_api->CreateEnv(ort::kLoggingError, "vrek-speech", &m_env));
        if (m_env) ++s_live;
        check(m_api->CreateSessionOptions(&options));
        check(m_api->SetIntraOpNumThreads(options, 2));
        check(m_api->SetInterOpNumThreads(options, 1));
        check(m_api->DisableMemPattern(options));
        check(m_api->CreateSession(m_env, path.constData(), options, &m_session));
        if (m_session) ++s_live;
        check(m_api->CreateCpuMemoryInfo(ort::kArenaAllocator, ort::kMemTypeDefault, &m_memory));
        if (m_memory) ++s_live;
    } catch (...) {
        // A constructor that throws runs no destructor, so what was built so far is released here.
        // close() skips members that are still null, and options, being a local, is freed
        // separately on both paths.
        close();
        if (options) m_api->ReleaseSessionOptions(options);
        throw;
    }
    if (options) m_api->ReleaseSessionOptions(options);
}

void KokoroSession::check(ort::OrtStatus *status)
{
    if (!status) return;
    const char *text = m_api->GetErrorMessage(status);
    // The text belongs to the status, so it is copied before the status is released.
    const QString message = QStringLiteral("本机模型运行失败：") + QString::fromUtf8(text ? text : "");
    m_api->ReleaseStatus(status);
    throw SpeechError::state(message);
}

KokoroSession::Tensor KokoroSession::tensor(const QByteArray &bytes, std::span<const int64_t> shape, int elementType)
{
    Tensor out;
    out.buffer = bytes;
    out.buffer.detach(); // a buffer of its own that lives as long as the value
    const std::vector<int64_t> dims(shape.begin(), shape.end());
    // The runtime uses these bytes in place and does not copy them. Moving the Tensor out keeps
    // its heap block at the same address, so the pointer stays valid.
    check(m_api->CreateTensorWithDataAsOrtValue(m_memory, out.buffer.data(), size_t(out.buffer.size()), dims.data(),
                                                dims.size(), elementType, &out.value));
    if (out.value) ++s_live;
    return out;
}

void KokoroSession::releaseValue(ort::OrtValue *value)
{
    // Null is accepted, so cleanup can run over slots that were never filled.
    if (!value) return;
    m_api->ReleaseValue(value);
    --s_live;
}

std::vector<float> KokoroSession::audio(ort::OrtValue *value)
{
    ort::OrtTensorTypeAndShapeInfo *info = nullptr;
    struct InfoRelease {
        const ort::OrtApi *api;
        // This is a pointer to the pointer because the guard is set up before info is filled. It
        // frees info on a throw as well as on a normal return.
        ort::OrtTensorTypeAndShapeInfo **info;
        ~InfoRelease()
        {
            if (*info) {
                api->ReleaseTensorTypeAndShapeInfo(*info);
                --s_live;
            }
        }
    } release{m_api, &info};

    check(m_api->GetTensorTypeAndShape(value, &info));
    if (info) ++s_live;
    int type = 0;
    size_t count = 0;
    check(m_api->GetTensorElementType(info, &type));
    check(m_api->GetTensorShapeElementCount(info, &count));
    // Type and count are checked before the copy, since memcpy below reads count floats. The limit
    // holds that copy to 17,280,000 bytes.
    if (type != ort::kElementFloat || count < 1 || count > kMaxSamples)
        throw SpeechError::state(QStringLiteral("模型音频输出不正确"));
    void *data = nullptr;
    check(m_api->GetTensorMutableData(value, &data));
    std::vector<float> samples(count);
    // The samples are copied out because generate() releases the output value right after this
    // call.
    std::memcpy(samples.data(), data, count * sizeof(float));
    for (float s : samples)
        if (!std::isfinite(s)) throw SpeechError::state(QStringLiteral("模型生成了无效音频"));
    return samples;
}

std::vector<float> KokoroSession::generate(std::span<const int64_t> tokens, std::span<const float> style, double speed)
{
    if (m_closed) throw SpeechError::state(QStringLiteral("朗读模型已关闭"));
    if (tokens.empty() || tokens.size() > size_t(kMaxTokens) || style.size() != size_t(kStyleSize) ||
        !std::isfinite(speed) || speed < 0.5 || speed > 2.0)
        throw SpeechError::argument(QStringLiteral("朗读参数不正确"));

    std::vector<int64_t> ids;
    ids.reserve(tokens.size() + 2);
    // The ids get a 0 at each end: 3 tokens become 5 ids with shape {1, 5}, and the limit of 509
    // tokens becomes 511 ids.
    ids.push_back(0);
    ids.insert(ids.end(), tokens.begin(), tokens.end());
    ids.push_back(0);
    const float speedValue = float(speed);

    // Declared outside the try so that the catch can release whatever was made before the failure.
    Tensor inputs[3];
    // A null output asks Run to allocate the value itself, which leaves this method to release it.
    ort::OrtValue *output = nullptr;
    std::vector<float> samples;
    try {
        const int64_t tokenShape[] = {1, int64_t(ids.size())};
        inputs[0] = tensor(QByteArray(reinterpret_cast<const char *>(ids.data()), qsizetype(ids.size() * sizeof(int64_t))),
                           tokenShape, ort::kElementInt64);
        const int64_t styleShape[] = {1, kStyleSize};
        inputs[1] = tensor(QByteArray(reinterpret_cast<const char *>(style.data()), qsizetype(style.size() * sizeof(float))),
                           styleShape, ort::kElementFloat);
        const int64_t speedShape[] = {1};
        inputs[2] = tensor(QByteArray(reinterpret_cast<const char *>(&speedValue), sizeof(float)), speedShape,
                           ort::kElementFloat);
        const char *inputNames[] = {"tokens", "style", "speed"};
        const ort::OrtValue *inputValues[] = {inputs[0].value, inputs[1].value, inputs[2].value};
        const char *outputNames[] = {"audio"};
        check(m_api->Run(m_session, nullptr, inputNames, inputValues, 3, outputNames, 1, &output));
        if (output) ++s_live;
        samples = audio(output);
    } catch (...) {
        releaseValue(output);
        for (Tensor &t : inputs) releaseValue(t.value);
        throw;
    }
    releaseValue(output);
    for (Tensor &t : inputs) releaseValue(t.value);
    return samples;
}

void KokoroSession::close()
{
    if (m_closed) return;
    // Set first, so that a second call, such as the destructor's after an explicit close, returns
    // at once.
    m_closed = true;
    // The session goes before the environment it was created in. The null tests serve a session
    // whose construction stopped half way.
    if (m_session) {
        m_api->ReleaseSession(m_session);
        --s_live;
    }
    if (m_memory) {
        m_api->ReleaseMemoryInfo(m_memory);
        --s_live;
    }
    if (m_env) {
        m_api->ReleaseEnv(m_env);
        --s_live;
    }
    m_session = nullptr;
    m_memory = nullptr;
    m_env = nullptr;
}

} // namespace vrek
