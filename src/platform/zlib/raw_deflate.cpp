/*
 * Wraps zlib so that callers can pass buffers of std::size_t length although zlib counts in uInt.
 * Decoding keeps its zlib state between calls and moves the caller's pointers past what was used,
 * while encoding and the checksum loop over a whole buffer in one call. A decoding error releases
 * the zlib state at once, and from then on the stream answers failed.
 */
#include "platform/zlib/raw_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace lumavoce {

namespace {
constexpr std::size_t largestChunk = std::numeric_limits<uInt>::max();
} // namespace

struct RawInflateStream::State {
    z_stream stream{};
    bool valid = false;
};

RawInflateStream::RawInflateStream()
    : m_state(std::make_unique<State>())
{
    // Negative window bits: raw DEFLATE with a 32 KiB window, no header or trailer.
    m_state->valid = inflateInit2(&m_state->stream, -MAX_WBITS) == Z_OK;
}

RawInflateStream::~RawInflateStream()
{
    if (m_state->valid)
        inflateEnd(&m_state->stream);
}

bool RawInflateStream::isValid() const
{
    return m_state->valid;
}

RawInflateStream::Status RawInflateStream::inflate(const std::uint8_t*& input, std::size_t& inputLength,
                                                   std::uint8_t*& output, std::size_t& outputLength)
{
    if (!m_state->valid)
        return Status::failed;
    z_stream& stream = m_state->stream;
    const uInt inputChunk = uInt(std::min(inputLength, largestChunk));
    const uInt outputChunk = uInt(std::min(outputLength, largestChunk));
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = inputChunk;
    stream.next_out = output;
    stream.avail_out = outputChunk;

    const int result = ::inflate(&stream, Z_NO_FLUSH);

    // The counters hold what zlib left over, so the differences are what this call used: 100 bytes
    // offered with 30 left means 70 consumed.
    const std::size_t consumed = inputChunk - stream.avail_in;
    const std::size_t produced = outputChunk - stream.avail_out;
    input += consumed;
    inputLength -= consumed;
    output += produced;
    outputLength -= produced;
    // The stream outlives this call but the caller's buffers may not, so no pointer to them is
    // kept.
    stream.next_in = nullptr;
    stream.next_out = nullptr;

    switch (result) {
    case Z_STREAM_END:
        return Status::streamEnd;
    case Z_OK:
        return (consumed > 0 || produced > 0) ? Status::progressed : Status::stalled;
    case Z_BUF_ERROR:
        return Status::stalled;
    default: // Z_DATA_ERROR, Z_MEM_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
        // Clearing the flag keeps the destructor from calling inflateEnd a second time.
        m_state->valid = false;
        inflateEnd(&stream);
        return Status::failed;
    }
}

std::optional<std::vector<std::uint8_t>> rawDeflate(const std::uint8_t* data, std::size_t length, int level)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::vector<std::uint8_t> output;
    std::uint8_t buffer[65536];
    int result = Z_OK;
    do {
        const uInt chunk = uInt(std::min(length, largestChunk));
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = chunk;
        // The last chunk is the one that covers all that remains. Empty input gives 0 == 0, so it
        // finishes at once and still yields a valid empty stream.
        const int flush = chunk == length ? Z_FINISH : Z_NO_FLUSH;
        // A full buffer may mean that more output is pending, so zlib is called again until it
        // leaves room.
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                return std::nullopt;
            }
            output.insert(output.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        data += chunk - stream.avail_in;
        length -= chunk - stream.avail_in;
    } while (result != Z_STREAM_END);
    deflateEnd(&stream);
    return output;
}

std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t length)
{
    uLong value = crc;
    // Zero length returns `crc` unchanged, and `data` is then not read.
    while (length > 0) {
        const uInt chunk = uInt(std::min(length, largestChunk));
        value = ::crc32(value, data, chunk);
        data += chunk;
        length -= chunk;
    }
    return std::uint32_t(value);
}

} // namespace lumavoce
