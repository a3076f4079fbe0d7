#pragma once

// Keeps stopped audio sinks until the sound server can no longer call them back. Private to
// platform_audio; used on the thread that owns the sinks.
//
// Qt 6.4's PulseAudio sink, when the server's buffer runs dry with nothing more to give, asks the
// server to drain the stream and is called back from the server's thread once it has; stopping
// the sink does not withdraw that request, so a sink deleted before the answer is handled is
// called back after it is gone (SIGSEGV, at a pause or at quit). The server answers in order: once
// a sink started later has its stream, every answer for the stopped ones has been handled.

#include <memory>
#include <vector>

class QAudioSink;

namespace lumavoce {

class StoppedSinks {
public:
    StoppedSinks() = default;
    // The last sink kept is started once more, a request answered after every earlier one, and
    // stopped again before all go.
    ~StoppedSinks();
    StoppedSinks(const StoppedSinks&) = delete;
    StoppedSinks& operator=(const StoppedSinks&) = delete;

    // Stops `sink` and keeps it.
    void keep(std::unique_ptr<QAudioSink> sink);
    // A sink started after every kept one has its stream: the kept ones go.
    void releaseAfterAStart();

private:
    std::vector<std::unique_ptr<QAudioSink>> m_sinks;
};

} // namespace lumavoce
