// A stand-in for the ONNX Runtime library whose API table is not offered for version 14
// (as an older runtime answers): the session must refuse it cleanly.
#include <cstdint>

namespace {

struct ApiBase {
    const void *(*GetApi)(uint32_t version);
    const char *(*GetVersionString)();
};

const void *noApi(uint32_t)
{
    return nullptr;
}

const char *version()
{
    return "0.0.0";
}

const ApiBase base{noApi, version};

} // namespace

extern "C" __attribute__((visibility("default"))) const ApiBase *OrtGetApiBase()
{
    return &base;
}
