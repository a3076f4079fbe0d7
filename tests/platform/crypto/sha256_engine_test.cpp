#include "platform/crypto/sha256_engine.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace lumavoce {
namespace {

QByteArray hex(const QByteArray& digest)
{
    return digest.toHex();
}

TEST(Sha256Engine, MatchesKnownDigestsWhateverThePieces)
{
    Sha256Engine empty;
    EXPECT_EQ(hex(empty.digest()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    Sha256Engine abc;
    abc.add("a");
    abc.add("");
    abc.add("bc");
    EXPECT_EQ(hex(abc.digest()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // The running state goes on after a digest was taken, and agrees with Qt's own hash.
    QByteArray data(100003, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 + 7);
    Sha256Engine stream;
    stream.add(QByteArrayView(data).first(5000));
    (void)stream.digest();
    stream.add(QByteArrayView(data).sliced(5000));
    EXPECT_EQ(stream.digest(), QCryptographicHash::hash(data, QCryptographicHash::Sha256));

    Sha256Engine moved = std::move(stream);
    EXPECT_EQ(moved.digest(), QCryptographicHash::hash(data, QCryptographicHash::Sha256));
}

} // namespace
} // namespace lumavoce
