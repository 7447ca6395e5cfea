#pragma once

// The runtime library, opened at run time. ONNX Runtime is not linked: the program starts
// and works without it, and only reading aloud with a neural voice needs it. The library
// comes from a non-empty VREK_ONNX_LIBRARY, else libonnxruntime.so.1 beside the module
// that holds this code (libApp.so in bin/ of a build).

#include "vrek_onnxruntime/bindings/onnx_runtime_api.h"

#include <QString>

#include <functional>

namespace vrek {

class OnnxRuntimeBindings {
public:
    using SymbolLookup = std::function<void *(const char *name)>;

    explicit OnnxRuntimeBindings(SymbolLookup lookup) : m_lookup(std::move(lookup)) {}

    // Bindings over the library at libraryPath(). The library is opened with RTLD_NOW |
    // RTLD_LOCAL and never closed (the runtime keeps threads and globals of its own). A
    // library that cannot be opened, or has no OrtGetApiBase, throws SpeechError of kind
    // Loader with the loader's own text.
    static OnnxRuntimeBindings open();
    static QString libraryPath();
    static QString defaultLibraryPath();

    // The runtime's OrtGetApiBase(), looked up on first use.
    const ort::OrtApiBase *apiBase();

private:
    SymbolLookup m_lookup;
    const ort::OrtApiBase *(*m_getApiBase)() = nullptr;
};

} // namespace vrek
