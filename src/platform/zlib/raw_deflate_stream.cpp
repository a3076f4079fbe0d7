/*
 * Encodes input of any length piece by piece, handing the output to a sink through one 64 KiB
 * buffer. Both write and finish set zlib's input fields and then call pump, which runs deflate
 * until that input is used up or the stream has ended. A sink that returns false stops the call at
 * once.
 */
#include "platform/zlib/raw_deflate_stream.h"

#include <zlib.h>

#include <array>
#include <limits>

namespace lumavoce {

struct RawDeflateStream::State {
    z_stream stream{};
    bool valid = false;
    std::array<std::uint8_t, 65536> buffer{};
};

RawDeflateStream::RawDeflateStream(int level)
    : m_state(std::make_unique<State>())
{
    // Negative window bits: no zlib header or trailer.
    m_state->valid = deflateInit2(&m_state->stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

RawDeflateStream::~RawDeflateStream()
{
    if (m_state->valid)
        deflateEnd(&m_state->stream);
}

bool RawDeflateStream::isValid() const
{
    return m_state->valid;
}

// Expects next_in and avail_in to be set by the caller, and reuses the buffer on each round, so
// the sink must use or copy the bytes before it returns.
bool RawDeflateStream::pump(int flush, const Sink& sink)
{
    z_stream& stream = m_state->stream;
    for (;;) {
        stream.next_out = m_state->buffer.data();
        stream.avail_out = static_cast<uInt>(m_state->buffer.size());
        const int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR)
            return false;
        const std::size_t produced = m_state->buffer.size() - stream.avail_out;
        if (produced > 0 && !sink(m_state->buffer.data(), produced))
            return false;
        if (flush == Z_FINISH) {
            if (result == Z_STREAM_END)
                return true;
        } else if (stream.avail_in == 0 && stream.avail_out != 0) {
            // Room left in the buffer shows that zlib holds back no finished output. A buffer
            // filled exactly needs another round.
            return true;
        }
    }
}

bool RawDeflateStream::write(const std::uint8_t* data, std::size_t length, const Sink& sink)
{
    if (!m_state->valid)
        return false;
    z_stream& stream = m_state->stream;
    while (length > 0) {
        const std::size_t step = std::min<std::size_t>(length, std::numeric_limits<uInt>::max());
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(step);
        if (!pump(Z_NO_FLUSH, sink))
            return false;
        data += step;
        length -= step;
    }
    return true;
}

bool RawDeflateStream::finish(const Sink& sink)
{
    if (!m_state->valid)
        return false;
    // No input is left to offer, but zlib may still hold earlier bytes, which Z_FINISH forces out.
    m_state->stream.next_in = nullptr;
    m_state->stream.avail_in = 0;
    return pump(Z_FINISH, sink);
}

} // namespace lumavoce
