#pragma once

// Result<T, E>: either a value or a typed error, the one way fallible operations report
// failure across the code base (no exceptions cross a component boundary).
//
//   Result<QByteArray, SafeFileError> read = readFile(...);
//   if (!read) return read.error();
//   use(*read);
//
// E is normally a component's error type: an enumeration, or a small struct holding the
// enumeration's case and its payload, with a `message()` that gives the user-facing text.
// An error type of asynchronous work also says "cancelled" in one of the ways that
// foundation/cancellation.h recognises (a `cancelled` case, a static `cancelled()`, or holding
// CancellationError), so that tasks and serial workers can report cancellation in it.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumavoce {

template<class E>
struct Failure {
    E error;
};

// Wraps an error so that `return fail(Error::tooLarge);` converts into any Result<T, E>.
template<class E>
Failure<std::decay_t<E>> fail(E&& error)
{
    return {std::forward<E>(error)};
}

template<class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(const T& value)
        : m_state(std::in_place_index<0>, value)
    {
    }
    Result(T&& value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    template<class F, class = std::enable_if_t<std::is_constructible_v<E, F>>>
    Result(Failure<F> failure)
        : m_state(std::in_place_index<1>, std::move(failure.error))
    {
    }

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() &
    {
        assert(hasValue());
        return std::get<0>(m_state);
    }
    const T& value() const&
    {
        assert(hasValue());
        return std::get<0>(m_state);
    }
    T&& value() &&
    {
        assert(hasValue());
        return std::get<0>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const
    {
        assert(!hasValue());
        return std::get<1>(m_state);
    }
    E& error()
    {
        assert(!hasValue());
        return std::get<1>(m_state);
    }

    // The error as a Failure, to pass it on: `if (!r) return r.failure();`
    Failure<E> failure() const { return {error()}; }

    template<class U>
    T valueOr(U&& fallback) const
    {
        return hasValue() ? value() : T(std::forward<U>(fallback));
    }

    bool operator==(const Result& other) const = default;

private:
    std::variant<T, E> m_state;
};

// Result of an operation that gives nothing but may fail.
struct Success {
    bool operator==(const Success&) const = default;
};

template<class E>
using Status = Result<Success, E>;

inline Success success()
{
    return {};
}

} // namespace lumavoce
