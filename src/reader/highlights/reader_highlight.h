#pragma once

// One highlighted passage of a book, anchored to a source range of one page (never to display
// positions, which change with the presentation), and the JSON file form of a book's list.

#include "documents/source_range.h"
#include "foundation/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace lumavoce {

struct ReaderHighlight {
    QUuid id;
    QUuid documentID;
    qint64 pageIndex = 0;
    SourceRange sourceRange;
    // The page's text at sourceRange when the highlight was made.
    QString sourceText;
    QDateTime createdAt;

    bool operator==(const ReaderHighlight&) const = default;
};

size_t qHash(const ReaderHighlight& highlight, size_t seed = 0) noexcept;

// The top level of a highlight file.
struct ReaderHighlightEnvelope {
    qint64 version = 1;
    QUuid documentID;
    QList<ReaderHighlight> highlights;

    bool operator==(const ReaderHighlightEnvelope&) const = default;
};

// "createdAt" is seconds since 2001-01-01 with fraction; a number that names no time is refused.
template<>
struct JsonCoder<ReaderHighlight> {
    static QJsonValue encode(const ReaderHighlight& highlight);
    static Result<ReaderHighlight, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ReaderHighlightEnvelope> {
    static QJsonValue encode(const ReaderHighlightEnvelope& envelope);
    static Result<ReaderHighlightEnvelope, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

} // namespace lumavoce
