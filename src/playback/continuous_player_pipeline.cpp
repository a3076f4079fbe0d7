// The synthesis pipeline: synthesises segments ahead of the listener and schedules their audio.

#include "playback/continuous_player.h"

namespace lumavoce {

QCoro::Task<Status<CancellationError>> ContinuousPlayer::runPipeline(QPointer<ContinuousPlayer> player, PipelineRun run,
                                                                     CancellationToken token)
{
    // The run's body comes with the pipeline; a run ends at once and leaves the player preparing.
    Q_UNUSED(player);
    Q_UNUSED(run);
    co_return token.check();
}

} // namespace lumavoce
