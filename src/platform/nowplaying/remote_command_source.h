#pragma once

// RemoteCommandSource: the system's media controls (media keys, headphone buttons, the desktop's
// now-playing controls). Signals are emitted on the GUI thread; the receiver acts later, never
// inside the emission.

#include <QObject>

namespace lumavoce {

class RemoteCommandSource : public QObject {
    Q_OBJECT

public:
    ~RemoteCommandSource() override = default;

    // Enables the commands, announcing the one skip interval in seconds.
    virtual void enableCommands(double skipIntervalSeconds) = 0;
    virtual void disableCommands() = 0;

Q_SIGNALS:
    void playRequested();
    void pauseRequested();
    void togglePlayPauseRequested();
    void stopRequested();
    // Seconds to move: negative backwards.
    void skipRequested(double seconds);
    // An absolute position in seconds.
    void changePositionRequested(double seconds);

protected:
    explicit RemoteCommandSource(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};

// Sends nothing: what a desktop without media controls gives.
class SilentRemoteCommandSource final : public RemoteCommandSource {
    Q_OBJECT

public:
    explicit SilentRemoteCommandSource(QObject* parent = nullptr)
        : RemoteCommandSource(parent)
    {
    }
    void enableCommands(double) override { }
    void disableCommands() override { }
};

// Tests emit the signals directly and read what was enabled.
class FakeRemoteCommandSource final : public RemoteCommandSource {
    Q_OBJECT

public:
    explicit FakeRemoteCommandSource(QObject* parent = nullptr)
        : RemoteCommandSource(parent)
    {
    }
    void enableCommands(double skipIntervalSeconds) override
    {
        enabled = true;
        skipInterval = skipIntervalSeconds;
    }
    void disableCommands() override { enabled = false; }

    bool enabled = false;
    double skipInterval = 0;
};

} // namespace lumavoce
