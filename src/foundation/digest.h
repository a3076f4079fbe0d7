#pragma once

// SHA-256 digests and their one text form.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "platform/crypto/sha256_engine.h"

namespace lumavoce {

// The 64-character lower-case hexadecimal text of a SHA-256 digest (32 bytes), two digits per
// byte in byte order: the form in which pinned and verified digests are compared. Any other
// length gives an empty text.
QString hexDigest(QByteArrayView digest);

// The SHA-256 digest (32 bytes) of `bytes`.
QByteArray sha256(QByteArrayView bytes);

// A SHA-256 fed piece by piece, for data that streams (downloads, copies).
class Sha256 {
public:
    void add(QByteArrayView bytes) { m_hash.add(bytes); }
    // The digest of everything added so far (32 bytes).
    QByteArray digest() const { return m_hash.digest(); }
    QString hexDigest() const { return lumavoce::hexDigest(digest()); }

private:
    Sha256Engine m_hash;
};

// True when `text` is 64 lower-case hexadecimal characters (a well-formed pinned digest).
bool isHexDigest(QStringView text);

} // namespace lumavoce
