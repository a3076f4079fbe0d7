#pragma once

// The owner's generation number: a long-lived owner (player, store, controller) takes a new
// generation whenever it restarts its work, hands the current one to the work it starts, and
// applies a result only while that generation is still current, so results of superseded work
// are dropped without having to wait for it.
//
//   const Generation::Ticket ticket = m_generation.advance();
//   auto result = co_await work.join();
//   if (!m_generation.isCurrent(ticket)) co_return;   // superseded meanwhile
//
// Owner thread only (like the state it guards).

#include <QtGlobal>

namespace lumavoce {

class Generation {
public:
    using Ticket = quint64;

    Ticket current() const { return m_current; }
    // Starts a new generation and returns it; every earlier ticket stops being current.
    Ticket advance() { return ++m_current; }
    bool isCurrent(Ticket ticket) const { return ticket == m_current; }

private:
    Ticket m_current = 0;
};

} // namespace lumavoce
