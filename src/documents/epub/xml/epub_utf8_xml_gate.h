#pragma once

// The XML gate's route for UTF-8 documents, the shape of nearly every EPUB: the same checks as
// the route over decoded text (strict decoding, the encoding declaration, no entity declaration,
// the one allowed document type declaration removed and the encoding declaration rewritten),
// answered from the bytes. Only the spots where a declaration can start ("<!", "<?") and the
// first 1024 units are looked at closely; the rest is only searched for those two bytes.
//
// Where the answer would depend on Unicode rules (a non-ASCII character beside a declaration's
// keyword) or on rare shapes (two document type declarations), the route leaves the document
// undecided and the caller takes the route over decoded text, so both always agree.

#include <QByteArray>

namespace lumavoce {

struct EPUBUTF8GateAnswer {
    enum class Kind {
        refused,   // the document is refused
        accepted,  // `document` (UTF-8) goes to the parser
        undecided, // take the route over decoded text
    };
    Kind kind = Kind::undecided;
    QByteArray document;
};

// For a document whose detected encoding is UTF-8.
EPUBUTF8GateAnswer utf8GateAnswer(const QByteArray& data);

} // namespace lumavoce
