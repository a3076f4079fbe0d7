#pragma once

// Two small text stages in front of the English tagged-token pipeline: mending accents that
// extracted book text scatters, and turning markdown-style links into plain text plus typed
// features tied to the link text. Both are pure functions and never fail.

#include "platform/text/text_range.h"

#include <QString>

#include <variant>
#include <vector>

namespace lumavoce {

struct PreprocessFeature {
    // int: whole decimal integers; double: "0.5", "+0.5", "-0.5"; QString: "/…/" or "#…#"
    // without the last character.
    using Value = std::variant<qint64, double, QString>;

    Value value;
    TextRange tokenRange; // where the link text stands in the preprocessed text
    bool operator==(const PreprocessFeature&) const = default;
};

struct PreprocessedText {
    QString text;
    std::vector<PreprocessFeature> features;
    bool operator==(const PreprocessedText&) const = default;
};

// «vis-`a-vis» becomes «vis-à-vis»; a spacing "¨", "´" or "˜" after a Latin letter is combined
// with the Latin letter that follows it («caf´e» becomes «café»).
QString repairText(const QString& text);

// «Say [tomato](/təˈmɑtoʊ/) twice» gives «Say tomato twice» and one feature over «tomato». The
// text is trimmed of white space first.
PreprocessedText preprocess(const QString& text);

} // namespace lumavoce
