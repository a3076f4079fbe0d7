// Media controls, system sleep and wake, and output-device changes.

#include "playback/continuous_player.h"

namespace lumavoce {

namespace {

// Lets a new output device settle before playback restarts on it.
constexpr double routeSettlingSeconds = 0.18;

} // namespace

void ContinuousPlayer::installSystemObservers()
{
    // Each signal only queues its handling on the GUI thread; the connections end with the
    // player.
    QPointer<ContinuousPlayer> self(this);
    const auto queued = [self](void (ContinuousPlayer::*handler)()) {
        return [self, handler] {
            QMetaObject::invokeMethod(
                self.data(),
                [self, handler] {
                    if (self)
                        (self.data()->*handler)();
                },
                Qt::QueuedConnection);
        };
    };
    if (m_services.sleep) {
        connect(m_services.sleep.get(), &SleepMonitor::willSleep, this,
                queued(&ContinuousPlayer::handleSystemWillSleep));
        connect(m_services.sleep.get(), &SleepMonitor::didWake, this, queued(&ContinuousPlayer::handleSystemDidWake));
    }
    AudioOutputEngine* output = m_services.audio.get();
    connect(output, &AudioOutputEngine::defaultOutputChanged, this, queued(&ContinuousPlayer::beginRouteRecovery));
    connect(output, &AudioOutputEngine::configurationChanged, this, [self, output] {
        QMetaObject::invokeMethod(
            self.data(),
            [self, output] {
                if (self && self->m_wantsPlayback && self->isActive() && !output->isRunning())
                    self->beginRouteRecovery();
            },
            Qt::QueuedConnection);
    });
}

void ContinuousPlayer::beginRouteRecovery()
{
    if (!m_wantsPlayback || !isActive() || m_systemIsSleeping || m_routeRecoveryTask.isValid())
        return;
    updatePosition();
    notifyPosition();
    stopPipeline(false, std::nullopt);
    m_wantsPlayback = true;
    setState(PlaybackState::preparing);
    publishNowPlaying();

    const Generation::Ticket generation = m_generation.current();
    QPointer<ContinuousPlayer> self(this);
    std::shared_ptr<PlaybackClock> clock = m_services.clock;
    m_routeRecoveryTask = TaskHandle<Success, CancellationError>::start(
        [self, clock, generation](CancellationToken token) -> QCoro::Task<Status<CancellationError>> {
            auto wait = clock->wait(routeSettlingSeconds, token);
            auto waited = co_await std::move(wait);
            if (!waited)
                co_return waited;
            if (!self || !self->m_generation.isCurrent(generation))
                co_return success();
            ContinuousPlayer& player = *self;
            player.m_routeRecoveryTask = {};
            if (player.m_wantsPlayback && player.isActive() && !player.m_systemIsSleeping && !player.checkSleepTimer())
                player.start(player.m_segmentIndex, player.m_segmentOffset,
                             {.play = true, .preservingContinuationContext = true});
            co_return success();
        });
}

void ContinuousPlayer::handleSystemWillSleep()
{
    if (m_systemIsSleeping)
        return;
    const bool wanted = m_wantsPlayback;
    pause();
    m_systemIsSleeping = true;
    m_resumeAfterSystemWake = wanted;
}

void ContinuousPlayer::handleSystemDidWake()
{
    const bool fired = checkSleepTimer();
    if (m_systemIsSleeping) {
        const bool resume = m_resumeAfterSystemWake;
        m_systemIsSleeping = false;
        m_resumeAfterSystemWake = false;
        if (resume && !fired)
            play();
        return;
    }
    m_resumeAfterSystemWake = false;
}

} // namespace lumavoce
