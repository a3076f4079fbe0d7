#pragma once

// Our layer over ONNX Runtime (CPU, C++ API). Nothing outside this folder includes the runtime's
// headers. Every model is opened the same way: one process-wide environment logging errors
// only, session options logging errors only with 2 intra-op threads, no execution provider but
// the default CPU one, and the session built from bytes the caller has already verified (never
// reopened by path, so the bytes that run are the bytes that were checked).
//
// Threads: the environment is created once, thread-safely, on first use. An ONNXSession is used
// by one serial worker at a time (its owner's). No runtime exception leaves this layer: every
// failure becomes an ONNXRuntimeError carrying the runtime's message.

#include "foundation/result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace lumavoce {

struct ONNXRuntimeError {
    // The runtime's own description of what failed.
    QString detail;

    QString message() const;
    bool operator==(const ONNXRuntimeError&) const = default;
};

enum class TensorElementType {
    float32,
    int64,
    float64,
    // Any element type the program does not use.
    other,
};

// A tensor's values as one contiguous little-endian buffer with its element type and shape.
// Input tensors own a copy of the caller's values, so they outlive nothing.
struct ONNXTensor {
    TensorElementType elementType = TensorElementType::other;
    std::vector<std::int64_t> shape;
    QByteArray bytes;

    static ONNXTensor fromInt64(const std::vector<std::int64_t>& values, std::vector<std::int64_t> shape);
    static ONNXTensor fromFloat(const std::vector<float>& values, std::vector<std::int64_t> shape);

    bool operator==(const ONNXTensor&) const = default;
};

struct NamedTensor {
    QString name;
    ONNXTensor tensor;
};

class ONNXSession {
public:
    // Opens a model from its verified bytes by the recipe above.
    static Result<std::unique_ptr<ONNXSession>, ONNXRuntimeError> fromBytes(const QByteArray& modelBytes);

    ~ONNXSession();
    ONNXSession(const ONNXSession&) = delete;
    ONNXSession& operator=(const ONNXSession&) = delete;

    Result<QStringList, ONNXRuntimeError> inputNames() const;
    Result<QStringList, ONNXRuntimeError> outputNames() const;

    // Runs the model once with `inputs`, asking for `outputs`; gives each output by name with its
    // element type, shape and bytes (float32 and int64 outputs carry their data; for other
    // element types only the type and shape are read). No run options are set.
    Result<QHash<QString, ONNXTensor>, ONNXRuntimeError> run(const QList<NamedTensor>& inputs,
                                                             const QStringList& outputs);

    struct Private;

private:
    explicit ONNXSession(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// Compares two name lists as sets, ignoring order; a duplicate on either side fails.
bool sameNameSet(const QStringList& actual, const QStringList& expected);

} // namespace lumavoce
