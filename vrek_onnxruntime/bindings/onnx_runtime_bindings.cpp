/*
 * Finds the runtime's shared library, opens it and resolves its entry point. open() wraps dlsym in
 * the lookup, and apiBase() uses that lookup once and keeps the function pointer for later calls.
 */
#include "vrek_onnxruntime/bindings/onnx_runtime_bindings.h"

#include "vrek_onnxruntime/speech_error.h"

#include <QByteArray>
#include <QFileInfo>

#include <dlfcn.h>

namespace vrek {

QString OnnxRuntimeBindings::defaultLibraryPath()
{
    Dl_info info{};
    // Asks the loader which module contains this very function. If it can't say, the bare name
    // leaves the search to dlopen's usual directories.
    if (dladdr(reinterpret_cast<void *>(&OnnxRuntimeBindings::defaultLibraryPath), &info) == 0 || !info.dli_fname)
        return QStringLiteral("libonnxruntime.so.1");
    const QFileInfo module(QString::fromLocal8Bit(info.dli_fname));
    return module.canonicalPath() + QStringLiteral("/libonnxruntime.so.1");
}

QString OnnxRuntimeBindings::libraryPath()
{
    const QByteArray configured = qgetenv("VREK_ONNX_LIBRARY");
    if (!configured.isEmpty()) return QString::fromLocal8Bit(configured);
    return defaultLibraryPath();
}

OnnxRuntimeBindings OnnxRuntimeBindings::open()
{
    const QByteArray path = libraryPath().toLocal8Bit();
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when read, so it is called once and the result kept.
        const char *error = dlerror();
        throw SpeechError(SpeechErrorKind::Loader,
                          error ? QString::fromLocal8Bit(error) : QStringLiteral("无法加载 ") + QString::fromLocal8Bit(path));
    }
    return OnnxRuntimeBindings([handle](const char *name) { return dlsym(handle, name); });
}

const ort::OrtApiBase *OnnxRuntimeBindings::apiBase()
{
    if (!m_getApiBase) {
        void *symbol = m_lookup("OrtGetApiBase");
        if (!symbol) throw SpeechError(SpeechErrorKind::Loader, QStringLiteral("ONNX运行库缺少 OrtGetApiBase"));
        m_getApiBase = reinterpret_cast<const ort::OrtApiBase *(*)()>(symbol);
    }
    return m_getApiBase();
}

} // namespace vrek
