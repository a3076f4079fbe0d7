#include "views/library/book_card_rules.h"
#include "views/library/library_drag_session.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(BookCardTest, CoverSizeFitsIn215By230)
{
    EXPECT_EQ(DesktopLibraryBookCard::coverSize(QSizeF(430, 230)), QSizeF(215, 115));
    EXPECT_EQ(DesktopLibraryBookCard::coverSize(QSizeF(100, 100)), QSizeF(215, 215));
    EXPECT_EQ(DesktopLibraryBookCard::coverSize(std::nullopt), QSizeF(150, 230));
    EXPECT_EQ(DesktopLibraryBookCard::coverSize(QSizeF(0, 100)), QSizeF(150, 230));
}

TEST(BookCardTest, SubtitleIsTheCleanedAuthorOrTheFileType)
{
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, "PDF"},
        {QString("   "), "PDF"},
        {QString("  Ada \t\n Lovelace \r\n"), "Ada Lovelace"},
        {QString("Ada\x01Lovelace"), "PDF"},
        {QString(2049, QChar('a')), "PDF"},
        {QString(2048, QChar('a')), QString(2048, QChar('a'))},
    };
    for (const auto& [author, expected] : cases)
        EXPECT_EQ(DesktopLibraryBookCard::subtitle(author, "/x/book.pdf"), expected);
    EXPECT_EQ(DesktopLibraryBookCard::subtitle(std::nullopt, "/x/book.epub"), "EPUB");
}

TEST(DragPayloadTest, WriterAndReader)
{
    const DesktopLibraryDragSession session{QUuid("{0f8fad5b-d9cb-469f-a165-70867728950e}"),
                                            QUuid("{7c9e6679-7425-40de-944b-e07fc1f90ae7}")};
    EXPECT_EQ(session.payload(),
              QByteArray(R"({"documentID":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
                         R"("token":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"})"));
    EXPECT_EQ(DesktopLibraryDragSession::decode(session.payload()), session);

    const std::vector<std::pair<const char*, QByteArray>> refused = {
        {"over 1024 bytes", session.payload().chopped(1) + ",\"x\":\"" + QByteArray(1024, 'x') + "\"}"},
        {"no token", R"({"documentID":"0F8FAD5B-D9CB-469F-A165-70867728950E"})"},
        {"not a UUID", R"({"documentID":"book-1","token":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"})"},
        {"braced UUID",
         R"({"documentID":"{0F8FAD5B-D9CB-469F-A165-70867728950E}","token":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"})"},
        {"not JSON", "documentID"},
    };
    for (const auto& [name, bytes] : refused)
        EXPECT_FALSE(DesktopLibraryDragSession::decode(bytes)) << name;

    // Lower-case UUIDs and an extra member are fine.
    EXPECT_EQ(DesktopLibraryDragSession::decode(R"({"token":"7c9e6679-7425-40de-944b-e07fc1f90ae7","extra":1,)"
                                                R"("documentID":"0f8fad5b-d9cb-469f-a165-70867728950e"})"),
              session);
    // Another drag's token.
    const DesktopLibraryDragSession other{session.documentID, QUuid::createUuid()};
    EXPECT_FALSE(DesktopLibraryDragSession::decodeMatchingPayload(session.payload(), other));
    EXPECT_FALSE(DesktopLibraryDragSession::decodeMatchingPayload(session.payload(), std::nullopt));
    EXPECT_EQ(DesktopLibraryDragSession::decodeMatchingPayload(session.payload(), session), session);
}

TEST(DropDelegateTest, ValidateDrop)
{
    const QUuid self = QUuid::createUuid();
    const QUuid dragged = QUuid::createUuid();
    std::optional<DesktopLibraryDragSession> session = DesktopLibraryDragSession{dragged, QUuid::createUuid()};
    DesktopLibraryReorderDropDelegate delegate;
    delegate.documentID = self;
    delegate.enabled = true;
    delegate.session = [&] { return session; };
    const LibraryDropDescription good{true, true, session->payload()};
    EXPECT_TRUE(delegate.validateDrop(good));

    delegate.enabled = false;
    EXPECT_FALSE(delegate.validateDrop(good)) << "disabled";
    delegate.enabled = true;
    EXPECT_FALSE(delegate.validateDrop({false, true, std::nullopt})) << "no item of the type";
    EXPECT_FALSE(delegate.validateDrop({true, false, session->payload()})) << "another process";
    delegate.documentID = dragged;
    EXPECT_FALSE(delegate.validateDrop(good)) << "onto itself";
    delegate.documentID = self;
    session.reset();
    EXPECT_FALSE(delegate.validateDrop(good)) << "no drag in progress";
}

TEST(DropDelegateTest, LeavingACardKeepsAnotherCardsOutline)
{
    std::optional<QUuid> target;
    const auto delegateFor = [&](const QUuid& id) {
        DesktopLibraryReorderDropDelegate delegate;
        delegate.documentID = id;
        delegate.enabled = true;
        static const DesktopLibraryDragSession session{QUuid::createUuid(), QUuid::createUuid()};
        delegate.session = [] { return std::optional<DesktopLibraryDragSession>(session); };
        delegate.targeted = [&target, id](bool on) {
            if (on)
                target = id;
            else if (target == id)
                target.reset();
        };
        return delegate;
    };
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const LibraryDropDescription drop{true, true, std::nullopt};
    delegateFor(first).dropEntered(drop);
    delegateFor(second).dropEntered(drop);
    delegateFor(first).dropExited(); // arrives late
    EXPECT_EQ(target, second);
    delegateFor(second).dropExited();
    EXPECT_FALSE(target);
}

} // namespace
} // namespace lumavoce
