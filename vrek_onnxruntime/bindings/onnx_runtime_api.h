/*
 * Gives the engine typed access to the runtime through a table of function pointers whose layout
 * is checked at compile time. A caller takes an OrtApiBase from the library, asks GetApi for
 * kApiVersion and makes its calls through the OrtApi it gets back. Objects are opaque handles,
 * handed out through the last parameter and given back through the matching Release slot.
 * Functions that can fail return an OrtStatus, which is null on success and otherwise has to be
 * released by the caller.
 */
#pragma once

// The part of ONNX Runtime's C API this engine calls. The runtime ships no headers in
// the package we take it from, so the function table is declared here: only the slots we
// use are typed, every other slot is a placeholder that keeps the typed ones at their
// positions in the runtime's table (the table only ever grows at its end, so positions
// hold for every version that offers API 14).

#include <cstddef>
#include <cstdint>

namespace vrek::ort {

// Declared but never defined: the runtime owns their layout, and code here can only pass the
// pointers on.
struct OrtEnv;
struct OrtStatus;
struct OrtMemoryInfo;
struct OrtSession;
struct OrtValue;
struct OrtRunOptions;
struct OrtTensorTypeAndShapeInfo;
struct OrtSessionOptions;

// The underlying type is fixed to int because the slots below take and return these values as int.
// A tensor may report an element type that is not listed here.
enum ElementType : int { kElementFloat = 1, kElementInt64 = 7 };
enum LoggingLevel : int { kLoggingError = 3 };
enum AllocatorType : int { kArenaAllocator = 1 };
enum MemType : int { kMemTypeDefault = 0 };

// GetApi returns null when the library does not offer this version, so its result needs a check
// before a slot is read.
constexpr uint32_t kApiVersion = 14;

// Each slot is one pointer wide and the order is the contract. To type slot 12, split unused11To16
// into one placeholder for 11 and four for 13 to 16, so that slot 17 stays where it is.
struct OrtApi {
    void *unused0To1[2];                                                       // 0-1
    // The text belongs to the status; copy it before ReleaseStatus.
    const char *(*GetErrorMessage)(const OrtStatus *status);                   // 2
    OrtStatus *(*CreateEnv)(int level, const char *logId, OrtEnv **out);       // 3
    void *unused4To6[3];                                                       // 4-6
    OrtStatus *(*CreateSession)(const OrtEnv *env, const char *modelPath, const OrtSessionOptions *options,
                                OrtSession **out);                             // 7
    void *unused8;                                                             // 8
    // Names and values are matched by index. An output entry that is null on entry is allocated by
    // the runtime and must then go to ReleaseValue.
    OrtStatus *(*Run)(OrtSession *session, const OrtRunOptions *runOptions, const char *const *inputNames,
                      const OrtValue *const *inputs, size_t inputCount, const char *const *outputNames,
                      size_t outputCount, OrtValue **outputs);                 // 9
    OrtStatus *(*CreateSessionOptions)(OrtSessionOptions **out);               // 10
    void *unused11To16[6];                                                     // 11-16
    OrtStatus *(*DisableMemPattern)(OrtSessionOptions *options);               // 17
    void *unused18To23[6];                                                     // 18-23
    OrtStatus *(*SetIntraOpNumThreads)(OrtSessionOptions *options, int count); // 24
    OrtStatus *(*SetInterOpNumThreads)(OrtSessionOptions *options, int count); // 25
    void *unused26To48[23];                                                    // 26-48
    // The tensor uses the caller's buffer without copying it, so the buffer must outlive the
    // value. The length is in bytes: ten int64 elements are 80.
    OrtStatus *(*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo *info, void *data, size_t byteLength,
                                                 const int64_t *shape, size_t shapeLength, int elementType,
                                                 OrtValue **out);              // 49
    void *unused50;                                                            // 50
    // Points into the value's own storage and is valid only as long as the value is.
    OrtStatus *(*GetTensorMutableData)(OrtValue *value, void **out);           // 51
    void *unused52To59[8];                                                     // 52-59
    OrtStatus *(*GetTensorElementType)(const OrtTensorTypeAndShapeInfo *info, int *out); // 60
    void *unused61To63[3];                                                     // 61-63
    OrtStatus *(*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo *info, size_t *out); // 64
    OrtStatus *(*GetTensorTypeAndShape)(const OrtValue *value, OrtTensorTypeAndShapeInfo **out); // 65
    void *unused66To68[3];                                                     // 66-68
    OrtStatus *(*CreateCpuMemoryInfo)(int allocatorType, int memType, OrtMemoryInfo **out); // 69
    void *unused70To91[22];                                                    // 70-91
    void (*ReleaseEnv)(OrtEnv *);                                              // 92
    void (*ReleaseStatus)(OrtStatus *);                                        // 93
    void (*ReleaseMemoryInfo)(OrtMemoryInfo *);                                // 94
    void (*ReleaseSession)(OrtSession *);                                      // 95
    void (*ReleaseValue)(OrtValue *);                                          // 96
    void *unused97To98[2];                                                     // 97-98
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo *);        // 99
    void (*ReleaseSessionOptions)(OrtSessionOptions *);                        // 100
};

// With 8-byte pointers, Run at index 9 must lie at offset 72. A miscounted placeholder stops the
// build with the slot's name; without the check, a call would go to a different function.
#define VREK_ORT_SLOT(name, index) static_assert(offsetof(OrtApi, name) == (index) * sizeof(void *), #name)
VREK_ORT_SLOT(GetErrorMessage, 2);
VREK_ORT_SLOT(CreateEnv, 3);
VREK_ORT_SLOT(CreateSession, 7);
VREK_ORT_SLOT(Run, 9);
VREK_ORT_SLOT(CreateSessionOptions, 10);
VREK_ORT_SLOT(DisableMemPattern, 17);
VREK_ORT_SLOT(SetIntraOpNumThreads, 24);
VREK_ORT_SLOT(SetInterOpNumThreads, 25);
VREK_ORT_SLOT(CreateTensorWithDataAsOrtValue, 49);
VREK_ORT_SLOT(GetTensorMutableData, 51);
VREK_ORT_SLOT(GetTensorElementType, 60);
VREK_ORT_SLOT(GetTensorShapeElementCount, 64);
VREK_ORT_SLOT(GetTensorTypeAndShape, 65);
VREK_ORT_SLOT(CreateCpuMemoryInfo, 69);
VREK_ORT_SLOT(ReleaseEnv, 92);
VREK_ORT_SLOT(ReleaseStatus, 93);
VREK_ORT_SLOT(ReleaseMemoryInfo, 94);
VREK_ORT_SLOT(ReleaseSession, 95);
VREK_ORT_SLOT(ReleaseValue, 96);
VREK_ORT_SLOT(ReleaseTensorTypeAndShapeInfo, 99);
VREK_ORT_SLOT(ReleaseSessionOptions, 100);
#undef VREK_ORT_SLOT

struct OrtApiBase {
    const OrtApi *(*GetApi)(uint32_t version);
    const char *(*GetVersionString)();
};

} // namespace vrek::ort
