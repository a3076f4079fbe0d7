#include "platform/audio/stopped_sinks.h"

#include <QAudioSink>

namespace lumavoce {

StoppedSinks::~StoppedSinks()
{
    if (m_sinks.empty())
        return;
    QAudioSink& last = *m_sinks.back();
    // Written nothing, the new stream never runs dry: it asks for no drain of its own.
    last.start();
    last.stop();
}

void StoppedSinks::keep(std::unique_ptr<QAudioSink> sink)
{
    if (!sink)
        return;
    sink->stop();
    m_sinks.push_back(std::move(sink));
}

void StoppedSinks::releaseAfterAStart()
{
    m_sinks.clear();
}

} // namespace lumavoce
