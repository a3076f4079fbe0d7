#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace lumavoce {

// A card drag in progress: the dragged book and a token made afresh for each drag, so only the
// drag this screen started can move a book.
struct DesktopLibraryDragSession {
    static constexpr qsizetype maximumPayloadBytes = 1024;
    inline static const QString mimeType = QStringLiteral("application/x-com.tarnel.lumavoce.desktop.library-position");

    QUuid documentID;
    QUuid token;

    bool operator==(const DesktopLibraryDragSession&) const = default;

    static DesktopLibraryDragSession start(const QUuid& documentID) { return {documentID, QUuid::createUuid()}; }
    // {"documentID":"<UPPER>","token":"<UPPER>"}, compact.
    QByteArray payload() const;
    // The session in `bytes` when it is well formed (at most 1024 bytes, both members UUID texts
    // in either case; other members ignored).
    static std::optional<DesktopLibraryDragSession> decode(const QByteArray& bytes);
    // The decoded session only when it equals the expected one.
    static std::optional<DesktopLibraryDragSession> decodeMatchingPayload(
        const std::optional<QByteArray>& bytes, const std::optional<DesktopLibraryDragSession>& expected);
};

// What a drop over a card offers, as far as the delegate looks.
struct LibraryDropDescription {
    // The drop carries data of the reorder MIME type.
    bool hasReorderItem = false;
    // The drag started in this process (QDropEvent::source() is set).
    bool fromThisProcess = false;
    // The reorder data, when present.
    std::optional<QByteArray> payload;
};

// The checks and callbacks of one card as a drop target; plain code, tested without drags.
struct DesktopLibraryReorderDropDelegate {
    QUuid documentID;
    std::function<std::optional<DesktopLibraryDragSession>()> session;
    bool enabled = false;
    std::function<void(bool)> targeted;
    std::function<void(const DesktopLibraryDragSession&)> dropped;

    bool validateDrop(const LibraryDropDescription& drop) const;
    void dropEntered(const LibraryDropDescription& drop) const;
    // Whether a move is proposed.
    bool dropUpdated(const LibraryDropDescription& drop) const;
    void dropExited() const;
    bool performDrop(const LibraryDropDescription& drop) const;
};

} // namespace lumavoce
