#pragma once

// The behaviour every AudioOutputEngine backend must show, as one suite over a backend factory.
// A backend's test file instantiates it:
//
//   INSTANTIATE_TEST_SUITE_P(Mine, AudioOutputContractTest, ::testing::Values(AudioOutputBackend{...}));

#include "platform/audio/audio_output_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace lumavoce {

// One backend under test: its engine and a way to let `seconds` of playback time pass (the
// event loop runs meanwhile; bounded).
class AudioOutputHarness {
public:
    virtual ~AudioOutputHarness() = default;
    virtual AudioOutputEngine& engine() = 0;
    virtual void advance(double seconds) = 0;
};

struct AudioOutputBackend {
    std::string name;
    std::function<std::unique_ptr<AudioOutputHarness>()> make;
};

inline std::string backendName(const ::testing::TestParamInfo<AudioOutputBackend>& info)
{
    return info.param.name;
}

class AudioOutputContractTest : public ::testing::TestWithParam<AudioOutputBackend> {
protected:
    void SetUp() override { harness = GetParam().make(); }
    AudioOutputEngine& engine() { return harness->engine(); }

    std::unique_ptr<AudioOutputHarness> harness;
};

} // namespace lumavoce
