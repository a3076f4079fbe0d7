#include "pronunciation/english/g2p/english_g2p.h"

#include "platform/text/case_mapping.h"
#include "pronunciation/english/g2p/abbreviation_reading.h"
#include "pronunciation/english/g2p/heteronym_reading.h"
#include "pronunciation/english/g2p/word_final_apostrophes.h"
#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "pronunciation/english/tokens/subtoken_rules.h"
#include "pronunciation/english/tokens/text_preprocessing.h"
#include "pronunciation/english/tokens/tokenization.h"
#include "pronunciation/english/tokens/vocalization_aliases.h"

namespace lumavoce {

namespace {

constexpr qsizetype replacementCancellationStride = 64;
constexpr qint64 fallbackRating = 2;

bool hasLetter(const QString& text)
{
    bool found = false;
    forEachComposedCharacter(text, [&](TextRange range) {
        found = isLetter(scalarAt(text, range.location));
        return !found;
    });
    return found;
}

bool isLetterCharacter(const QString& text, qsizetype index)
{
    return index >= 0 && index < text.size() && isLetter(scalarAt(text, index));
}

// The first scalar of the last character.
bool endsWithLetter(const QString& text)
{
    if (text.isEmpty())
        return false;
    return isLetterCharacter(text, composedCharacterAt(text, text.size() - 1).location);
}

bool plainUnresolved(const MToken& token)
{
    return !token._.alias && !token.phonemes;
}

} // namespace

EnglishG2P::EnglishG2P(bool british, std::unique_ptr<LexicalClassTagger> tagger, std::unique_ptr<const Lexicon> lexicon,
                       QString unk)
    : m_british(british)
    , m_tagger(std::move(tagger))
    , m_lexicon(std::move(lexicon))
    , m_wordParts(std::make_unique<WordParts>(*m_lexicon))
    , m_unk(std::move(unk))
{
}

Result<std::unique_ptr<EnglishG2P>, DictionaryLoadError> EnglishG2P::create(
    bool british, const QString& resources, const QString& unk, const DataResourcesUtil::ExpectedAssets& pins,
    const CancellationToken& token, std::unique_ptr<LexicalClassTagger> tagger)
{
    auto lexicon = Lexicon::init(british, resources, pins, token);
    if (!lexicon)
        return lexicon.failure();
    if (!tagger)
        tagger = makeEnglishLexicalClassTagger();
    return std::unique_ptr<EnglishG2P>(new EnglishG2P(british, std::move(tagger), std::move(*lexicon), unk));
}

TokenList EnglishG2P::foldLeft(TokenStore& store, const TokenList& tokens) const
{
    TokenList folded;
    for (MToken* token : tokens) {
        if (token->_.is_head || folded.empty()) {
            folded.push_back(token);
            continue;
        }
        folded.back() = store.make(mergeTokens({folded.back(), token}, m_unk));
    }
    return folded;
}

Result<std::vector<RetokenizedItem>, EnglishG2PError> EnglishG2P::retokenize(TokenStore& store,
                                                                             const TokenList& tokens) const
{
    // Splitting.
    TokenList flat;
    for (MToken* token : tokens) {
        if (token->_.alias || token->phonemes) {
            flat.push_back(token);
            continue;
        }
        auto pieces = subtokenize(token->text);
        if (!pieces)
            return pieces.failure();
        const size_t firstPiece = flat.size();
        for (const QString& piece : *pieces) {
            MToken* copy = store.copy(*token);
            copy->text = piece;
            copy->whitespace.clear();
            copy->_.is_head = true;
            copy->_.prespace = false;
            flat.push_back(copy);
        }
        if (flat.size() > firstPiece)
            flat.back()->whitespace = token->whitespace;
    }

    // "re-" marks, all taken before any rule changes a token.
    std::vector<bool> reMarks(flat.size());
    for (size_t i = 0; i < flat.size(); ++i)
        reMarks[i] = isReHyphenWord(qsizetype(i), flat);

    const EnglishVocabulary& vocabulary = englishVocabulary();
    const auto& currencies = lexiconWordTables().currencyWords;
    for (size_t i = 0; i < flat.size(); ++i) {
        MToken& t = *flat[i];
        if (!plainUnresolved(t))
            continue;
        const qsizetype position = qsizetype(i);
        const auto set = [&t](const QString& phonemes, qint64 rating) {
            t.phonemes = phonemes;
            t._.rating = rating;
        };
        if (reMarks[i]) {
            set(m_british ? QStringLiteral("ɹˌiː") : QStringLiteral("ɹˌi"), 4);
        } else if (isApostropheBetweenLetters(position, flat)) {
            // Left for the lexicon, which reads it inside its word.
        } else if (isHyphenBetweenLetters(position, flat)) {
            set(QStringLiteral(" "), 4);
        } else if (const auto currency = currencies.constFind(t.text); currency != currencies.constEnd()) {
            if (i + 1 < flat.size() && isNumberLike(flat[i + 1]->text)) {
                set(QString(), 4);
                flat[i + 1]->_.currency = t.text;
            } else {
                t._.alias = currency->first;
                spaceAroundJoiner(position, flat);
            }
        } else if (const auto symbol = vocabulary.symbolWords.constFind(t.text);
                   symbol != vocabulary.symbolWords.constEnd()) {
            t._.alias = *symbol;
            spaceAroundJoiner(position, flat);
        } else if (t.tag == NLTag::dash
                   || (!t.text.isEmpty() && vocabulary.hyphenCharacters.containsEveryCharacterOf(t.text))) {
            set(QStringLiteral("—"), 3);
        } else if (const auto punctuation = mapPunctuation(t.text)) {
            set(*punctuation, 4);
        } else if (t.tag && vocabulary.punctuationTags.contains(*t.tag) && isNotPlainLowercase(lowercased(t.text))) {
            return fail(EnglishG2PError::unresolvedToken);
        } else if (t.text == QLatin1String("2") && i > 0 && i + 1 < flat.size() && flat[i - 1]->whitespace.isEmpty()
                   && t.whitespace.isEmpty()) {
            const QString& previous = flat[i - 1]->text;
            const QString& next = flat[i + 1]->text;
            const bool betweenLetters = endsWithLetter(previous) && isLetterCharacter(next, 0);
            const bool betweenHyphens = previous == QLatin1String("-") && next == QLatin1String("-");
            if (betweenLetters || betweenHyphens)
                t._.alias = QStringLiteral("to");
        }
    }

    // Grouping.
    std::vector<RetokenizedItem> items;
    for (MToken* token : flat) {
        if (plainUnresolved(*token)) {
            if (!items.empty() && items.back().group && items.back().tokens.back()->whitespace.isEmpty()) {
                token->_.is_head = false;
                items.back().tokens.push_back(token);
                continue;
            }
            if (token->whitespace.isEmpty()) {
                items.push_back({{token}, true});
                continue;
            }
        }
        items.push_back({{token}, false});
    }
    for (RetokenizedItem& item : items) {
        if (item.tokens.size() == 1)
            item.group = false;
    }
    return items;
}

std::optional<EnglishG2P::Stop> EnglishG2P::resolveSingle(MToken& token, TokenContext& context,
                                                          const Speller& speller) const
{
    if (!token.phonemes) {
        const LexiconResult found = m_lexicon->lookup(token, context);
        token.phonemes = found.phonemes;
        token._.rating = found.rating;
    }
    if (!token.phonemes) {
        const auto spelled = speller(token.text);
        if (!spelled)
            return Stop::fallbackFailed;
        if (spelled->isEmpty())
            return Stop::unresolved;
        token.phonemes = *spelled;
        token._.rating = fallbackRating;
    }
    context = futureToContext(context, token.phonemes, token);
    return std::nullopt;
}

std::optional<EnglishG2P::Stop> EnglishG2P::resolveGroup(const TokenList& group, TokenContext& context,
                                                         const Speller& speller) const
{
    const size_t n = group.size();
    const auto spanOf = [&](size_t from, size_t to) {
        return TokenList(group.begin() + qsizetype(from), group.begin() + qsizetype(to));
    };
    const auto givePieces = [&](size_t from, size_t to, const QString& phonemes, std::optional<qint64> rating) {
        group[from]->phonemes = phonemes;
        group[from]->_.rating = rating;
        for (size_t k = from + 1; k < to; ++k) {
            group[k]->phonemes = QString();
            group[k]->_.rating = rating;
        }
    };

    bool spellWhole = false;
    for (const MToken* token : group) {
        if (token->_.alias || token->text.isEmpty() || !isLettersOrApostrophes(token->text)) {
            spellWhole = false;
            break;
        }
        spellWhole = spellWhole || hasLetter(token->text);
    }

    size_t right = n;
    size_t left = 0;
    while (left < right) {
        bool untouched = true;
        for (size_t k = left; k < right; ++k) {
            if (!plainUnresolved(*group[k]))
                untouched = false;
        }
        if (untouched) {
            const MToken candidate = mergeTokens(spanOf(left, right), std::nullopt);
            const LexiconResult found = m_lexicon->lookup(candidate, context);
            if (found.phonemes) {
                givePieces(left, right, *found.phonemes, found.rating);
                context = futureToContext(context, found.phonemes, candidate);
                right = left;
                left = 0;
                continue;
            }
        }
        ++left;
        if (left < right)
            continue;

        const size_t i = right - 1;
        if (group[i]->phonemes) {
            right = i;
            left = 0;
            continue;
        }
        const bool noneResolved =
            std::none_of(group.begin(), group.end(), [](const MToken* token) { return token->phonemes.has_value(); });
        if (spellWhole && noneResolved) {
            const MToken merged = mergeTokens(group, std::nullopt);
            const auto spelled = speller(merged.text);
            if (!spelled)
                return Stop::fallbackFailed;
            if (spelled->isEmpty())
                return Stop::unresolved;
            givePieces(0, n, *spelled, fallbackRating);
            context = futureToContext(context, spelled, merged);
            break;
        }
        if (!canFallback(*group[i]))
            return Stop::unresolved;
        size_t start = i;
        while (start > 0) {
            const MToken& before = *group[start - 1];
            if (before.phonemes || before._.alias || before.text.isEmpty() || !isLettersOrApostrophes(before.text))
                break;
            --start;
        }
        const MToken merged = mergeTokens(spanOf(start, i + 1), std::nullopt);
        if (!hasLetter(merged.text))
            return Stop::unresolved;
        const auto spelled = speller(merged.text);
        if (!spelled)
            return Stop::fallbackFailed;
        if (spelled->isEmpty())
            return Stop::unresolved;
        givePieces(start, i + 1, *spelled, fallbackRating);
        context = futureToContext(context, spelled, merged);
        right = start;
        left = 0;
    }
    resolveTokens(group);
    return std::nullopt;
}

Result<EnglishG2POutput, EnglishG2P::Stop> EnglishG2P::run(const QString& input, bool preprocessText,
                                                           const Speller& speller, const CancellationToken& token)
{
    QString text = input;
    std::vector<PreprocessFeature> features;
    if (preprocessText) {
        PreprocessedText preprocessed = preprocess(input);
        text = std::move(preprocessed.text);
        features = std::move(preprocessed.features);
    }

    TokenStore store;
    auto tokens = tokenize(*m_tagger, store, text, features);
    if (!tokens)
        return fail(Stop::unresolved);
    if (token.isCancelled())
        return fail(Stop::cancelled);

    // Readings that depend on the neighbouring words, settled while the tagger's words still
    // stand whole: abbreviation stops, word-final apostrophes, heteronyms.
    readAbbreviations(*tokens);
    readWordFinalApostrophes(*tokens);
    chooseHeteronymReadings(*tokens, *m_lexicon);

    for (MToken* t : *tokens) {
        if (t->_.alias || t->phonemes)
            continue;
        if (const auto alias = EnglishVocalizationAliases::match(text, t->tokenRange, t->tag))
            t->_.alias = alias->canonicalSpelling;
    }
    const TokenList folded = foldLeft(store, *tokens);
    auto items = retokenize(store, folded);
    if (!items)
        return fail(Stop::unresolved);
    if (items->empty())
        return EnglishG2POutput{};

    // A long word is read by its known parts first; the speller spells only what they leave.
    const Speller byParts = [&](const QString& word) { return m_wordParts->read(word, speller); };
    TokenContext context;
    for (auto item = items->rbegin(); item != items->rend(); ++item) {
        if (token.isCancelled())
            return fail(Stop::cancelled);
        const auto stop = item->group ? resolveGroup(item->tokens, context, byParts)
                                      : resolveSingle(*item->tokens.front(), context, byParts);
        if (stop)
            return fail(*stop);
    }

    TokenList output;
    output.reserve(items->size());
    for (const RetokenizedItem& item : *items)
        output.push_back(item.group ? store.make(mergeTokens(item.tokens, m_unk)) : item.tokens.front());

    for (size_t i = 0; i < output.size(); ++i) {
        if (i % replacementCancellationStride == 0 && token.isCancelled())
            return fail(Stop::cancelled);
        auto& phonemes = output[i]->phonemes;
        if (phonemes && !phonemes->isEmpty()) {
            phonemes->replace(u'ɾ', u'T');
            phonemes->replace(u'ʔ', u't');
        }
    }

    EnglishG2POutput result;
    result.tokens.reserve(output.size());
    for (const MToken* t : output) {
        if (!t->phonemes || *t->phonemes == m_unk)
            return fail(Stop::unresolved);
        result.phonemes += *t->phonemes + t->whitespace;
        result.tokens.push_back(*t);
    }
    if (!m_unk.isEmpty() && result.phonemes.contains(m_unk))
        return fail(Stop::unresolved);
    return result;
}

} // namespace lumavoce
