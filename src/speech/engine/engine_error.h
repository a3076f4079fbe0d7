#pragma once

// EngineError: any error an engine raises from prepare or synthesize.
//
// Engines raise their own typed errors (SpeechError, OptionalSpeechError, an engine's own error
// enumeration, the foundation's cancellation error). The caller never interprets them: it hands
// the error back to the same engine's failureReason, which looks inside with `as<E>()`.
//
//   co_return fail(SpeechError::unavailable);          // inside an engine
//   if (const auto* e = error.as<OptionalSpeechError>()) return failureReason(*e);

#include "foundation/cancellation.h"

#include <QString>

#include <any>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumavoce {

class EngineError {
public:
    template<class E, class = std::enable_if_t<!std::is_same_v<std::decay_t<E>, EngineError>>>
    EngineError(E error)
    {
        if constexpr (detail::isVariant<E>) {
            // A helper's variant of errors is stored as the alternative it holds.
            std::visit([this](auto& alternative) { set(std::move(alternative)); }, error);
        } else {
            set(std::move(error));
        }
    }

    // The wrapped error when it is of type E, else null.
    template<class E>
    const E* as() const
    {
        return std::any_cast<E>(&m_error);
    }

    template<class E>
    bool is() const
    {
        return as<E>() != nullptr;
    }

    // True for the foundation's cancellation error.
    bool isCancellation() const { return is<CancellationError>(); }

    // The wrapped error's own message, when its type has one; for diagnostics only.
    const QString& description() const { return m_description; }

private:
    template<class E>
    void set(E error)
    {
        m_description = describe(error);
        m_error = std::move(error);
    }

    template<class E>
    static QString describe(const E& error)
    {
        if constexpr (requires {
                          {
                              error.message()
                              } -> std::convertible_to<QString>;
                      })
            return error.message();
        else if constexpr (requires {
                               {
                                   message(error)
                                   } -> std::convertible_to<QString>;
                           })
            return message(error);
        else
            return {};
    }

    QString m_description;
    std::any m_error;
};

} // namespace lumavoce
