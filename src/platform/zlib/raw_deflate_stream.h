#pragma once

// One raw DEFLATE (RFC 1951) encoding stream fed in pieces, so that memory stays flat however
// large the input. Not copyable; owns zlib's state. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace lumavoce {

class RawDeflateStream {
public:
    // Level 0 to 9 on zlib's scale; -1 is zlib's default.
    explicit RawDeflateStream(int level = -1);
    ~RawDeflateStream();
    RawDeflateStream(const RawDeflateStream&) = delete;
    RawDeflateStream& operator=(const RawDeflateStream&) = delete;

    // False when zlib could not set the stream up (out of memory).
    bool isValid() const;

    // Receives encoded bytes as they come; returns false to abort the call that produced them.
    using Sink = std::function<bool(const std::uint8_t* data, std::size_t length)>;

    // Encodes `length` bytes of input (any amount, in one call or many).
    bool write(const std::uint8_t* data, std::size_t length, const Sink& sink);
    // Ends the stream: the final block goes to `sink`. Nothing may be written afterwards.
    bool finish(const Sink& sink);

private:
    bool pump(int flush, const Sink& sink);

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace lumavoce
