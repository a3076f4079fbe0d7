#include "platform/crypto/crypto_exit.h"

#include <openssl/crypto.h>

namespace lumavoce {

void leaveCryptoStateToProcessEnd()
{
    // Only the first initialisation decides whether the exit handler is registered.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace lumavoce
