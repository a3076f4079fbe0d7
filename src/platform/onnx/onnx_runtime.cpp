#include "platform/onnx/onnx_runtime.h"

#include <onnxruntime_cxx_api.h>

#include <QSet>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <numeric>

namespace lumavoce {

QString ONNXRuntimeError::message() const
{
    return QStringLiteral("The inference runtime failed: ") + detail;
}

namespace {

constexpr int errorsOnly = 3; // ORT_LOGGING_LEVEL_ERROR
constexpr int intraOpThreads = 2;

ONNXRuntimeError errorFrom(const std::exception& e)
{
    return {QString::fromUtf8(e.what())};
}

// The one environment of the process. Created on first use; a failed creation is retried by
// the next caller.
Result<Ort::Env*, ONNXRuntimeError> processEnvironment()
{
    static std::mutex mutex;
    static std::unique_ptr<Ort::Env> environment;
    std::lock_guard lock(mutex);
    if (!environment) {
        try {
            // The runtime's release builds report each session (model names, hashes) to a
            // collector of their vendor unless told not to: nothing leaves this machine. The
            // variable is read as the environment is made; the call covers later sessions.
            ::setenv("ORT_DISABLE_TELEMETRY", "1", 1);
            environment = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "lumavoce");
            environment->DisableTelemetryEvents();
        } catch (const std::exception& e) {
            return fail(errorFrom(e));
        }
    }
    return environment.get();
}

TensorElementType elementTypeOf(ONNXTensorElementDataType type)
{
    switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
        return TensorElementType::float32;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
        return TensorElementType::int64;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
        return TensorElementType::float64;
    default:
        return TensorElementType::other;
    }
}

qsizetype elementSize(TensorElementType type)
{
    switch (type) {
    case TensorElementType::float32:
        return 4;
    case TensorElementType::int64:
    case TensorElementType::float64:
        return 8;
    case TensorElementType::other:
        break;
    }
    return 0;
}

template<class T>
QByteArray bytesOf(const std::vector<T>& values)
{
    return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(T)));
}

} // namespace

ONNXTensor ONNXTensor::fromInt64(const std::vector<std::int64_t>& values, std::vector<std::int64_t> shape)
{
    return {TensorElementType::int64, std::move(shape), bytesOf(values)};
}

ONNXTensor ONNXTensor::fromFloat(const std::vector<float>& values, std::vector<std::int64_t> shape)
{
    return {TensorElementType::float32, std::move(shape), bytesOf(values)};
}

struct ONNXSession::Private {
    Ort::Session session{nullptr};
};

ONNXSession::ONNXSession(std::unique_ptr<Private> p)
    : d(std::move(p))
{
}
ONNXSession::~ONNXSession() = default;

Result<std::unique_ptr<ONNXSession>, ONNXRuntimeError> ONNXSession::fromBytes(const QByteArray& modelBytes)
{
    auto environment = processEnvironment();
    if (!environment)
        return environment.failure();
    try {
        Ort::SessionOptions options;
        options.SetLogSeverityLevel(errorsOnly);
        options.SetIntraOpNumThreads(intraOpThreads);
        auto p = std::make_unique<Private>();
        p->session = Ort::Session(**environment, modelBytes.constData(), size_t(modelBytes.size()), options);
        return std::unique_ptr<ONNXSession>(new ONNXSession(std::move(p)));
    } catch (const std::exception& e) {
        return fail(errorFrom(e));
    }
}

Result<QStringList, ONNXRuntimeError> ONNXSession::inputNames() const
{
    try {
        Ort::AllocatorWithDefaultOptions allocator;
        QStringList names;
        for (size_t i = 0; i < d->session.GetInputCount(); ++i)
            names << QString::fromUtf8(d->session.GetInputNameAllocated(i, allocator).get());
        return names;
    } catch (const std::exception& e) {
        return fail(errorFrom(e));
    }
}

Result<QStringList, ONNXRuntimeError> ONNXSession::outputNames() const
{
    try {
        Ort::AllocatorWithDefaultOptions allocator;
        QStringList names;
        for (size_t i = 0; i < d->session.GetOutputCount(); ++i)
            names << QString::fromUtf8(d->session.GetOutputNameAllocated(i, allocator).get());
        return names;
    } catch (const std::exception& e) {
        return fail(errorFrom(e));
    }
}

Result<QHash<QString, ONNXTensor>, ONNXRuntimeError> ONNXSession::run(const QList<NamedTensor>& inputs,
                                                                      const QStringList& outputs)
{
    try {
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        // The runtime reads the inputs in place: these copies live until the run has finished.
        std::vector<QByteArray> buffers;
        std::vector<Ort::Value> values;
        std::vector<QByteArray> inputNameBytes;
        buffers.reserve(size_t(inputs.size()));
        for (const NamedTensor& input : inputs) {
            const ONNXTensor& tensor = input.tensor;
            const qsizetype size = elementSize(tensor.elementType);
            const std::int64_t count =
                std::accumulate(tensor.shape.begin(), tensor.shape.end(), std::int64_t(1), std::multiplies<>());
            if (size == 0 || tensor.elementType == TensorElementType::float64 || count < 0
                || count * size != tensor.bytes.size())
                return fail(ONNXRuntimeError{QStringLiteral("tensor \"%1\" does not match its shape").arg(input.name)});
            buffers.push_back(tensor.bytes);
            buffers.back().detach();
            void* data = buffers.back().data();
            const ONNXTensorElementDataType type = tensor.elementType == TensorElementType::float32
                ? ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT
                : ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
            values.push_back(Ort::Value::CreateTensor(memory, data, size_t(tensor.bytes.size()), tensor.shape.data(),
                                                      tensor.shape.size(), type));
            inputNameBytes.push_back(input.name.toUtf8());
        }
        std::vector<const char*> inputNames;
        for (const QByteArray& name : inputNameBytes)
            inputNames.push_back(name.constData());
        std::vector<QByteArray> outputNameBytes;
        for (const QString& name : outputs)
            outputNameBytes.push_back(name.toUtf8());
        std::vector<const char*> outputNames;
        for (const QByteArray& name : outputNameBytes)
            outputNames.push_back(name.constData());

        std::vector<Ort::Value> results = d->session.Run(Ort::RunOptions{nullptr}, inputNames.data(), values.data(),
                                                         values.size(), outputNames.data(), outputNames.size());
        QHash<QString, ONNXTensor> named;
        for (size_t i = 0; i < results.size() && i < size_t(outputs.size()); ++i) {
            Ort::Value& value = results[i];
            if (!value.IsTensor())
                continue;
            const Ort::TensorTypeAndShapeInfo info = value.GetTensorTypeAndShapeInfo();
            ONNXTensor tensor;
            tensor.elementType = elementTypeOf(info.GetElementType());
            tensor.shape = info.GetShape();
            const qsizetype size = elementSize(tensor.elementType);
            if (size > 0) {
                const size_t count = info.GetElementCount();
                tensor.bytes = QByteArray(static_cast<const char*>(value.GetTensorRawData()), qsizetype(count) * size);
            }
            named.insert(outputs[qsizetype(i)], std::move(tensor));
        }
        return named;
    } catch (const std::exception& e) {
        return fail(errorFrom(e));
    }
}

bool sameNameSet(const QStringList& actual, const QStringList& expected)
{
    const QSet<QString> a(actual.begin(), actual.end());
    const QSet<QString> e(expected.begin(), expected.end());
    return a.size() == actual.size() && e.size() == expected.size() && a == e;
}

} // namespace lumavoce
