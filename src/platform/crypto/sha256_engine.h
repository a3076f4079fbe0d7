#pragma once

// Streaming SHA-256 over OpenSSL's libcrypto, which uses the processor's SHA instructions where
// it has them: pinned model files run to hundreds of megabytes and are hashed on first use.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace lumavoce {

// Not thread-safe; one owner at a time. Movable, not copyable.
class Sha256Engine {
public:
    Sha256Engine();
    ~Sha256Engine();
    Sha256Engine(Sha256Engine&&) noexcept;
    Sha256Engine& operator=(Sha256Engine&&) noexcept;
    Sha256Engine(const Sha256Engine&) = delete;
    Sha256Engine& operator=(const Sha256Engine&) = delete;

    void add(QByteArrayView bytes);
    // The digest (32 bytes) of everything added so far; adding may go on afterwards.
    QByteArray digest() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace lumavoce
