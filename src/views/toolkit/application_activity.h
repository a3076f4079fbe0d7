#pragma once

// Whether the application is active and which window has the keyboard, behind a small
// interface: the offscreen platform the tests run on cannot deactivate an application, so tests
// drive a ManualApplicationActivity instead.

#include <QObject>

namespace lumavoce {

class ApplicationActivity : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    // The application stopped being the active one.
    void resignedActive();
    // A window lost the keyboard focus (another window, or none, became the key window).
    void keyWindowResigned();
};

// The running QGuiApplication's state and focus-window changes.
class QtApplicationActivity final : public ApplicationActivity {
    Q_OBJECT

public:
    explicit QtApplicationActivity(QObject* parent = nullptr);
    bool isActive() const override;
};

class ManualApplicationActivity final : public ApplicationActivity {
    Q_OBJECT

public:
    using ApplicationActivity::ApplicationActivity;
    bool isActive() const override { return m_active; }
    void resignActive()
    {
        m_active = false;
        Q_EMIT resignedActive();
    }
    void becomeActive() { m_active = true; }
    void resignKeyWindow() { Q_EMIT keyWindowResigned(); }

private:
    bool m_active = true;
};

} // namespace lumavoce
