#pragma once

// One English text to one phoneme text: tagging into tokens, vocalisation aliases,
// retokenisation into subtokens, a right-to-left resolution loop over the dialect's lexicon with
// a caller-supplied speller for the words no entry covers, then merging and joining.
//
// One instance runs one call at a time: its tagger holds the text of the call in progress.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "platform/language/lexical_class_tagger.h"
#include "pronunciation/english/g2p/word_parts.h"
#include "pronunciation/english/lexicon/lexicon.h"
#include "pronunciation/english/tokens/english_g2p_error.h"
#include "pronunciation/english/tokens/m_token.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace lumavoce {

struct EnglishG2POutput {
    QString phonemes;
    std::vector<MToken> tokens; // the final tokens in text order
};

// One item of the retokenised list: a single token, or a group of at least two subtokens that
// stood glued together and are resolved together.
struct RetokenizedItem {
    TokenList tokens;
    bool group = false;
};

template<class FallbackError>
using EnglishG2PFailure = std::variant<EnglishG2PError, CancellationError, FallbackError>;

class EnglishG2P {
public:
    // The marker the pipeline puts in place of unresolved pieces; it never reaches the output.
    static QString defaultUnknownMarker() { return QStringLiteral("❓"); }

    // Loads the dialect's lexicon from `resources` against `pins`; nothing is built when that
    // fails. The tagger defaults to the platform's English tagger.
    static Result<std::unique_ptr<EnglishG2P>, DictionaryLoadError> create(
        bool british, const QString& resources, const QString& unk, const DataResourcesUtil::ExpectedAssets& pins,
        const CancellationToken& token, std::unique_ptr<LexicalClassTagger> tagger = {});

    // The fallback spells a word no lexicon entry covers; its error ends the call unchanged.
    template<class FallbackError>
    Result<EnglishG2POutput, EnglishG2PFailure<FallbackError>> phonemize(
        const QString& text, bool preprocess,
        const std::function<Result<QString, FallbackError>(const QString&)>& fallback, const CancellationToken& token);

    bool british() const { return m_british; }
    const Lexicon& lexicon() const { return *m_lexicon; }
    const QString& unk() const { return m_unk; }

    // Token operations of the resolution loop.
    static MToken mergeTokens(const TokenList& tokens, const std::optional<QString>& unk);
    static TokenContext futureToContext(const TokenContext& context, const std::optional<QString>& phonemes,
                                        const MToken& token);
    static bool canFallback(const MToken& token);
    static qsizetype stressWeight(const std::optional<QString>& phonemes);
    static void resolveTokens(const TokenList& tokens);

    TokenList foldLeft(TokenStore& store, const TokenList& tokens) const;
    Result<std::vector<RetokenizedItem>, EnglishG2PError> retokenize(TokenStore& store, const TokenList& tokens) const;

private:
    EnglishG2P(bool british, std::unique_ptr<LexicalClassTagger> tagger, std::unique_ptr<const Lexicon> lexicon,
               QString unk);

    // How the call ended when it did not succeed; the fallback's own error is kept by the caller.
    enum class Stop { unresolved, cancelled, fallbackFailed };
    // Absent when the fallback failed.
    using Speller = std::function<std::optional<QString>(const QString&)>;
    Result<EnglishG2POutput, Stop> run(const QString& text, bool preprocess, const Speller& speller,
                                       const CancellationToken& token);
    std::optional<Stop> resolveSingle(MToken& token, TokenContext& context, const Speller& speller) const;
    std::optional<Stop> resolveGroup(const TokenList& group, TokenContext& context, const Speller& speller) const;

    bool m_british = false;
    std::unique_ptr<LexicalClassTagger> m_tagger;
    std::unique_ptr<const Lexicon> m_lexicon;
    std::unique_ptr<const WordParts> m_wordParts; // over *m_lexicon
    QString m_unk;
};

template<class FallbackError>
Result<EnglishG2POutput, EnglishG2PFailure<FallbackError>> EnglishG2P::phonemize(
    const QString& text, bool preprocess, const std::function<Result<QString, FallbackError>(const QString&)>& fallback,
    const CancellationToken& token)
{
    std::optional<FallbackError> fallbackError;
    const Speller speller = [&](const QString& word) -> std::optional<QString> {
        auto spelled = fallback(word);
        if (!spelled) {
            fallbackError = std::move(spelled.error());
            return std::nullopt;
        }
        return std::move(*spelled);
    };
    auto result = run(text, preprocess, speller, token);
    if (result)
        return std::move(*result);
    using Failure = EnglishG2PFailure<FallbackError>;
    switch (result.error()) {
    case Stop::cancelled:
        return fail(Failure(std::in_place_index<1>, CancellationError{}));
    case Stop::fallbackFailed:
        if (fallbackError)
            return fail(Failure(std::in_place_index<2>, std::move(*fallbackError)));
        break;
    case Stop::unresolved:
        break;
    }
    return fail(Failure(std::in_place_index<0>, EnglishG2PError::unresolvedToken));
}

} // namespace lumavoce
