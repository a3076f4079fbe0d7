#include "platform/crypto/sha256_engine.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace lumavoce {

struct Sha256Engine::State {
    EVP_MD_CTX* context = nullptr;

    State()
        : context(EVP_MD_CTX_new())
    {
        // Failing here means libcrypto cannot allocate or lacks SHA-256: nothing sensible can
        // go on, and a wrong digest would be worse than stopping.
        if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
            std::abort();
    }
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256Engine::Sha256Engine()
    : m_state(std::make_unique<State>())
{
}
Sha256Engine::~Sha256Engine() = default;
Sha256Engine::Sha256Engine(Sha256Engine&&) noexcept = default;
Sha256Engine& Sha256Engine::operator=(Sha256Engine&&) noexcept = default;

void Sha256Engine::add(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && EVP_DigestUpdate(m_state->context, bytes.data(), size_t(bytes.size())) != 1)
        std::abort();
}

QByteArray Sha256Engine::digest() const
{
    // Finish a copy so that the running state can keep taking bytes.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    if (!copy || EVP_MD_CTX_copy_ex(copy, m_state->context) != 1)
        std::abort();
    QByteArray result(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    const int finished = EVP_DigestFinal_ex(copy, reinterpret_cast<unsigned char*>(result.data()), &length);
    EVP_MD_CTX_free(copy);
    if (finished != 1)
        std::abort();
    result.resize(length);
    return result;
}

} // namespace lumavoce
