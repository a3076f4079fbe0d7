#pragma once

// Raw DEFLATE (RFC 1951, no zlib or gzip wrapper) decoding and encoding, and CRC-32, over zlib. The one place
// that includes zlib's header; the ZIP reader builds its stricter rules on top.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumavoce {

// One decoding stream. Not copyable; owns zlib's state and frees it on destruction. One thread
// at a time.
class RawInflateStream {
public:
    enum class Status {
        progressed, // some input was consumed or output produced; the stream has not ended
        streamEnd,  // the final block ended (input may be left over after it)
        stalled,    // no progress possible: output full or input exhausted before the end
        failed,     // the data is not a valid DEFLATE stream, or the stream could not start
    };

    RawInflateStream();
    ~RawInflateStream();
    RawInflateStream(const RawInflateStream&) = delete;
    RawInflateStream& operator=(const RawInflateStream&) = delete;

    // False when zlib could not set the stream up (out of memory).
    bool isValid() const;

    // Decodes from `input` into `output` as far as either allows, advancing both: on return
    // `input`/`inputLength` describe the input not consumed and `output`/`outputLength` the
    // room left. A call with more than 4 GiB on either side processes at most 4 GiB of it.
    Status inflate(const std::uint8_t*& input, std::size_t& inputLength, std::uint8_t*& output,
                   std::size_t& outputLength);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Raw DEFLATE encoding of a whole buffer in one call (level 0 to 9, zlib's scale; -1 is zlib's
// default). Absent only when zlib fails (out of memory).
std::optional<std::vector<std::uint8_t>> rawDeflate(const std::uint8_t* data, std::size_t length, int level = -1);

// The CRC-32 of ZIP and PNG (reflected polynomial 0xEDB88320), continued from `crc` (0 to
// start).
std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

} // namespace lumavoce
