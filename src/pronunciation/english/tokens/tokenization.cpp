/*
 * Turns the tagger's word ranges and the gaps between them into tokens, then lays the features
 * over them. Words, gaps and the tail all pass through one appender, which makes tokens of visible
 * text and folds white space into the token before it. Features are matched by range afterwards,
 * so they must have been measured on the very text given here. On failure no list is returned, but
 * tokens already made remain in the store.
 */
#include "pronunciation/english/tokens/tokenization.h"

#include "platform/text/whitespace.h"

namespace lumavoce {

namespace {

// Keeps references to the text and the store, so both must outlive it. The tokens themselves
// belong to the store and survive the appender.
class TokenAppender {
public:
    TokenAppender(const QString& text, TokenStore& store)
        : m_text(text)
        , m_store(store)
    {
    }

    bool append(TextRange range, std::optional<NLTag> tag)
    {
        if (range.location < 0 || range.length <= 0 || range.end() > m_text.size())
            return false;
        const QString piece = m_text.mid(range.location, range.length);
        if (isBlank(piece)) {
            // White space ahead of the first token has nothing to attach to and is dropped.
            if (!m_tokens.empty())
                m_pendingSpace = true;
            return true;
        }
        // The space is written only when another token arrives, so trailing white space leaves no
        // mark on the last token. A run of any length becomes one space.
        if (m_pendingSpace && !m_tokens.empty())
            m_tokens.back()->whitespace = QStringLiteral(" ");
        m_pendingSpace = false;
        MToken token;
        token.text = piece;
        token.tokenRange = range;
        token.tag = tag.value_or(NLTag::otherWord);
        m_tokens.push_back(m_store.make(std::move(token)));
        return true;
    }

    TokenList& tokens() { return m_tokens; }

private:
    const QString& m_text;
    TokenStore& m_store;
    TokenList m_tokens;
    bool m_pendingSpace = false;
};

// Containment either way counts, a partial overlap does not. A feature over «New York», 0..<8,
// reaches both 0..<3 and 4..<8; one over part of a word reaches the whole token.
bool covers(TextRange feature, TextRange token)
{
    const bool within = token.location >= feature.location && token.end() <= feature.end();
    const bool contains = feature.location >= token.location && feature.end() <= token.end();
    return within || contains;
}

void applyFeature(const PreprocessFeature& feature, MToken& token)
{
    if (const auto* integer = std::get_if<qint64>(&feature.value)) {
        token._.stress = double(*integer);
    } else if (const auto* decimal = std::get_if<double>(&feature.value)) {
        token._.stress = *decimal;
    } else if (const auto* text = std::get_if<QString>(&feature.value)) {
        if (text->startsWith(QLatin1Char('/'))) {
            token._.is_head = true;
            token.phonemes = text->mid(1);
            token._.rating = 5;
        } else if (text->startsWith(QLatin1Char('#'))) {
            token._.num_flags = text->mid(1);
        }
    }
}

} // namespace

Result<TokenList, EnglishG2PError> tokenize(LexicalClassTagger& tagger, TokenStore& store, const QString& text,
                                            const std::vector<PreprocessFeature>& features)
{
    TokenAppender appender(text, store);
    qsizetype lastEnd = 0;
    bool ok = true;
    tagger.setText(text);
    tagger.enumerateWords([&](const TaggedRange& tagged) {
        const TextRange range = tagged.range;
        // Words may touch, but a range that starts before the last end would put the same text
        // into two tokens.
        if (range.location < lastEnd) {
            ok = false;
            return false;
        }
        bool appended = true;
        if (range.location > lastEnd)
            appended = appender.append({lastEnd, range.location - lastEnd}, std::nullopt);
        if (!appended || !appender.append(range, tagged.tag)) {
            ok = false;
            return false;
        }
        lastEnd = range.end();
        return true;
    });
    if (!ok)
        return fail(EnglishG2PError::unresolvedToken);
    if (lastEnd < text.size() && !appender.append({lastEnd, text.size() - lastEnd}, std::nullopt))
        return fail(EnglishG2PError::unresolvedToken);

    TokenList& tokens = appender.tokens();
    // Blank text is no failure and gives an empty list.
    if (tokens.empty() && !isBlank(text))
        return fail(EnglishG2PError::unresolvedToken);

    // Features are applied in order, so a later one overwrites the fields an earlier one set on
    // the same token.
    for (const PreprocessFeature& feature : features) {
        for (MToken* token : tokens) {
            if (covers(feature.tokenRange, token->tokenRange))
                applyFeature(feature, *token);
        }
    }
    return std::move(tokens);
}

} // namespace lumavoce
