#include "platform/onnx/onnx_runtime.h"

#include <gtest/gtest.h>

#include <QFile>

namespace lumavoce {
namespace {

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

std::unique_ptr<ONNXSession> open(const char* name)
{
    auto session = ONNXSession::fromBytes(fixture(name));
    EXPECT_TRUE(session) << (session ? "" : session.error().detail.toStdString());
    return session ? std::move(*session) : nullptr;
}

TEST(ONNXSession, RunsAModelFromItsBytes)
{
    auto session = open("add.onnx");
    ASSERT_TRUE(session);
    EXPECT_EQ(*session->inputNames(), (QStringList{"a", "b"}));
    EXPECT_EQ(*session->outputNames(), (QStringList{"sum"}));
    const auto out = session->run(
        {{"a", ONNXTensor::fromFloat({1, 2, 3}, {3})}, {"b", ONNXTensor::fromFloat({10, 20, 30}, {3})}}, {"sum"});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->value("sum"), ONNXTensor::fromFloat({11, 22, 33}, {3}));
}

TEST(ONNXSession, ReportsRuntimeFailuresAsErrors)
{
    EXPECT_FALSE(ONNXSession::fromBytes(QByteArray("not a model")));
    EXPECT_FALSE(ONNXSession::fromBytes(QByteArray()));
    auto session = open("add.onnx");
    ASSERT_TRUE(session);
    // A buffer that does not fill its shape, a wrong input name, a wrong element type.
    EXPECT_FALSE(session->run({{"a", ONNXTensor::fromFloat({1, 2}, {3})}, {"b", ONNXTensor::fromFloat({1, 2, 3}, {3})}},
                              {"sum"}));
    EXPECT_FALSE(session->run(
        {{"x", ONNXTensor::fromFloat({1, 2, 3}, {3})}, {"b", ONNXTensor::fromFloat({1, 2, 3}, {3})}}, {"sum"}));
    EXPECT_FALSE(session->run(
        {{"a", ONNXTensor::fromInt64({1, 2, 3}, {3})}, {"b", ONNXTensor::fromFloat({1, 2, 3}, {3})}}, {"sum"}));
    EXPECT_FALSE(session->run(
        {{"a", ONNXTensor::fromFloat({1, 2, 3}, {3})}, {"b", ONNXTensor::fromFloat({1, 2, 3}, {3})}}, {"nope"}));
}

TEST(ONNXSession, ReadsOutputTypeAndShape)
{
    auto session = open("kokoro_double.onnx");
    ASSERT_TRUE(session);
    EXPECT_TRUE(sameNameSet(*session->inputNames(), {"speed", "style", "input_ids"}));
    const auto out = session->run({{"input_ids", ONNXTensor::fromInt64({0, 3, 0}, {1, 3})},
                                   {"style", ONNXTensor::fromFloat(std::vector<float>(256, 0.0f), {1, 256})},
                                   {"speed", ONNXTensor::fromFloat({1.0f}, {1})}},
                                  {"waveform"});
    ASSERT_TRUE(out);
    const ONNXTensor waveform = out->value("waveform");
    EXPECT_EQ(waveform.elementType, TensorElementType::float64);
    EXPECT_EQ(waveform.shape, (std::vector<std::int64_t>{1, 192}));
}

TEST(ONNXSession, NameSetsIgnoreOrderButNotDuplicates)
{
    EXPECT_TRUE(sameNameSet({"b", "a"}, {"a", "b"}));
    EXPECT_FALSE(sameNameSet({"a", "a"}, {"a"}));
    EXPECT_FALSE(sameNameSet({"a"}, {"a", "b"}));
    EXPECT_FALSE(sameNameSet({"a", "b", "c"}, {"a", "b"}));
}

} // namespace
} // namespace lumavoce
