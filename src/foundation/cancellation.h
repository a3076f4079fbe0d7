#pragma once

// Cooperative cancellation shared by every asynchronous operation.
//
// A CancellationToken is a cheap, copyable handle on one shared flag: every copy sees the same
// state, and any copy may cancel it. Work checks the token at each await (or between blocking
// steps) and stops with CancellationError, the one error every component uses to say
// "cancelled" (components embed it in their own error type; see cancellationErrorAs below).
//
// Thread contract: cancel(), isCancelled() and check() are safe from any thread. Callbacks
// registered with onCancelled() run on the thread that calls cancel(), exactly once, or at once
// on the registering thread when the token is already cancelled.

#include "foundation/result.h"

#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <variant>

namespace lumavoce {

struct CancellationError {
    QString message() const { return QStringLiteral("The operation was cancelled."); }
    bool operator==(const CancellationError&) const = default;
};

class CancellationRegistration;

class CancellationToken {
public:
    // A fresh token that is not cancelled.
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;

    // success() while not cancelled, CancellationError once cancelled.
    Status<CancellationError> check() const;

    // A new token that is cancelled whenever this one is (and may also be cancelled on its own).
    CancellationToken child() const;

    // Runs `callback` once when the token is cancelled. Dropping the registration unregisters
    // the callback (after a callback running on another thread has returned).
    [[nodiscard]] CancellationRegistration onCancelled(std::function<void()> callback) const;

    // Tokens are equal when they share one flag.
    bool operator==(const CancellationToken&) const = default;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration();

    void reset();

private:
    friend class CancellationToken;
    CancellationRegistration(std::shared_ptr<CancellationToken::State> state, quint64 id);

    std::shared_ptr<CancellationToken::State> m_state;
    quint64 m_id = 0;
};

// How a component's error type expresses cancellation. A type E supports it when it is
// CancellationError itself, can be constructed from one (a std::variant holding it, or a
// struct with such a constructor), is an enumeration with a case `cancelled`, or has a static
// `E::cancelled()` factory.
template<class E>
concept CancellableError =
    std::same_as<E, CancellationError> || std::is_constructible_v<E, CancellationError> || requires
{
    {
        E::cancelled
        } -> std::convertible_to<E>;
} || requires
{
    {
        E::cancelled()
        } -> std::convertible_to<E>;
};

template<CancellableError E>
E cancellationErrorAs()
{
    if constexpr (std::same_as<E, CancellationError>)
        return CancellationError{};
    else if constexpr (std::is_constructible_v<E, CancellationError>)
        return E(CancellationError{});
    else if constexpr (requires {
                           {
                               E::cancelled
                               } -> std::convertible_to<E>;
                       })
        return E::cancelled;
    else
        return E::cancelled();
}

namespace detail {
template<class>
inline constexpr bool isVariant = false;
template<class... Ts>
inline constexpr bool isVariant<std::variant<Ts...>> = true;
} // namespace detail

// True when `error` is the cancellation case of its type.
template<CancellableError E>
bool isCancellation(const E& error)
{
    if constexpr (std::same_as<E, CancellationError>)
        return true;
    else if constexpr (detail::isVariant<E>)
        return std::holds_alternative<CancellationError>(error);
    else if constexpr (requires { error.isCancellation(); })
        return error.isCancellation();
    else
        return error == cancellationErrorAs<E>();
}

} // namespace lumavoce
