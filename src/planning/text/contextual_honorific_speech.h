#pragma once

// "Mr.", "Mrs." and "Ms." spelled out when a capitalised name follows them (English text only;
// the caller decides that).

#include "documents/source_range.h"
#include "platform/text/regular_expression.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce::ContextualHonorificSpeech {

struct Replacement {
    SourceRange range;        // the title with its period
    SourceRange contextRange; // title, separating whitespace and name
    QString text;             // "Mister", "Missus" or "Miz"

    bool operator==(const Replacement&) const = default;
};

// Compiled once per process on first use; absent when it does not compile (then no title is
// ever rewritten).
const std::optional<RegularExpression>& honorificPattern();
// The replacement for one match of honorificPattern() over `text`.
std::optional<Replacement> honorificReplacement(const RegularExpressionMatch& match, const QString& text);
// Every replacement of the text in match order.
QList<Replacement> honorificReplacements(const QString& text);

} // namespace lumavoce::ContextualHonorificSpeech
