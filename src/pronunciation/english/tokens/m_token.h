#pragma once

// The records that carry an English text through the grapheme-to-phoneme pipeline.
//
// Every stage changes the same token objects in place, and one token may stand in two lists at
// once (the flat subtoken list and the group that later holds it), so tokens have reference
// semantics: the tokens of one pipeline call live in a TokenStore and lists hold pointers into
// it. Each token owns its attribute record by value, so copying a token for a subtoken copies
// the record too.
//
// Field names follow the pipeline's own vocabulary, snake case and the lone underscore included.

#include "platform/language/lexical_class_tagger.h"
#include "platform/text/text_range.h"

#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace lumavoce {

struct Underscore {
    bool is_head = true;             // starts a word; false for a subtoken glued to the one before
    std::optional<QString> alias;    // looked up in place of the token's text
    std::optional<double> stress;    // requested stress adjustment
    std::optional<QString> currency; // currency symbol that stood before this number
    QString num_flags;               // number-reading flags, one character each
    bool prespace = false;           // merging puts a space before these phonemes
    std::optional<qint64> rating;    // how sure the pipeline is of the phonemes (5 surest)

    // "Underscore(is_head: true, alias: nil, ...)", fields in declaration order.
    QString description() const;
};

struct MToken {
    QString text;
    TextRange tokenRange; // in the tagged text; a subtoken keeps its word's range
    std::optional<NLTag> tag;
    QString whitespace;              // "" or " ", written after the phonemes
    std::optional<QString> phonemes; // absent while unresolved; "" for silence
    std::optional<double> start_ts;
    std::optional<double> end_ts;
    Underscore _;

    // "MToken(text: "Hi", ..., _: Underscore(...))", fields in declaration order.
    QString description() const;
};

// What the resolution loop knows of the word that follows the one it resolves.
struct TokenContext {
    std::optional<bool> futureVowel;
    bool futureTo = false;
};

// The words of one pipeline call. Lists hold pointers into a store; the store keeps every token
// it made at a fixed address until it is destroyed.
using TokenList = std::vector<MToken*>;

class TokenStore {
public:
    TokenStore() = default;
    TokenStore(const TokenStore&) = delete;
    TokenStore& operator=(const TokenStore&) = delete;

    MToken* make(MToken token)
    {
        m_tokens.push_back(std::move(token));
        return &m_tokens.back();
    }
    // A new token with the same fields and its own copy of the attribute record.
    MToken* copy(const MToken& token) { return make(token); }
    qsizetype size() const { return qsizetype(m_tokens.size()); }

private:
    std::deque<MToken> m_tokens;
};

} // namespace lumavoce
