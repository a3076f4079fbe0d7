#include "platform/synth/espeak_service.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lumavoce {

namespace {

int onEspeakSynthesis(short* samples, int count, espeak_EVENT*)
{
    // A null buffer marks the end of the text; the service reports the end itself once the
    // rendering call has returned. Zero-sample calls carry events only.
    if (samples == nullptr || count <= 0)
        return 0;
    return EspeakService::instance().deliverSamples(samples, count) ? 0 : 1;
}

// espeak-ng's priority is small for the preferred voices of a language; quality grows the other
// way.
int qualityFromPriority(int priority)
{
    return std::max(0, 100 - priority);
}

QList<SystemVoiceLanguage> parseLanguages(const char* list)
{
    // Pairs of a priority byte and a NUL-terminated name, ended by a zero priority byte.
    QList<SystemVoiceLanguage> languages;
    if (list == nullptr)
        return languages;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(list);
    while (*cursor != 0) {
        const int priority = *cursor++;
        const char* name = reinterpret_cast<const char*>(cursor);
        const size_t length = qstrlen(name);
        if (length > 0)
            languages.append({QString::fromUtf8(name, qsizetype(length)), qualityFromPriority(priority)});
        cursor += length + 1;
    }
    return languages;
}

// espeak-ng names its Cantonese voices' language "yue" ("zh-yue" in older data), a tag that no
// reading language matches, while books in Cantonese are tagged "zh-HK". A voice declaring
// Cantonese therefore also declares "zh-HK", right after it and at the same quality, unless it
// declares "zh-HK" itself.
void addHongKongForCantonese(QList<SystemVoiceLanguage>& languages)
{
    const auto declares = [&](QStringView tag) {
        return std::any_of(languages.cbegin(), languages.cend(), [&](const SystemVoiceLanguage& language) {
            return language.tag.compare(tag, Qt::CaseInsensitive) == 0;
        });
    };
    if (declares(u"zh-HK"))
        return;
    const auto cantonese = std::find_if(languages.cbegin(), languages.cend(), [](const SystemVoiceLanguage& language) {
        return language.tag.compare(u"yue", Qt::CaseInsensitive) == 0
            || language.tag.compare(u"zh-yue", Qt::CaseInsensitive) == 0;
    });
    if (cantonese == languages.cend())
        return;
    const int quality = cantonese->quality;
    languages.insert(std::next(cantonese) - languages.cbegin(), {QStringLiteral("zh-HK"), quality});
}

// espeak-ng reads U+0001 followed by a number and a letter as an embedded command even in
// plain text (volume, pitch, speed, ...), and the setting outlives the utterance: "\x01" "0A"
// in a book would silence every later one. The character is spoken as a space instead, and so
// is U+0000, where espeak-ng would end the text.
QString plainText(const QString& text)
{
    QString plain = text;
    plain.replace(QChar(0x0001), u' ');
    plain.replace(QChar(0x0000), u' ');
    return plain;
}

// espeak-ng's phoneme mnemonics mark a change of language with the new language's name in
// parentheses, "(en)", and the change back the same way; no phoneme name holds a parenthesis.
void collectLanguageMarks(QStringView phonemes, QStringList& marks)
{
    qsizetype open = phonemes.indexOf(u'(');
    while (open >= 0) {
        const qsizetype close = phonemes.indexOf(u')', open + 1);
        if (close < 0)
            return;
        const QStringView name = phonemes.sliced(open + 1, close - open - 1);
        const bool isName = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
        });
        if (isName)
            marks.append(name.toString());
        open = phonemes.indexOf(u'(', close + 1);
    }
}

} // namespace

void EspeakUtteranceHandle::stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_callback = nullptr;
}

bool EspeakUtteranceHandle::isStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

bool EspeakUtteranceHandle::deliver(const SynthesizedAudioBuffer& buffer)
{
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return false;
    try {
        m_callback(buffer);
    } catch (...) {
        // Nothing may unwind through espeak-ng's C frames.
        m_stopped = true;
        m_callback = nullptr;
        return false;
    }
    return true;
}

EspeakService& EspeakService::instance()
{
    static EspeakService service;
    return service;
}

EspeakService::EspeakService()
    : m_thread([this] { run(); })
{
}

EspeakService::~EspeakService()
{
    {
        std::lock_guard lock(m_queueMutex);
        m_stopping = true;
        for (const Job& job : m_queue)
            job.handle->stop();
        m_queue.clear();
        // Aborts a rendering in progress, so the thread can finish.
        if (m_rendering)
            m_rendering->stop();
    }
    m_queueChanged.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard engine(m_engineMutex);
    if (m_sampleRate > 0)
        espeak_ng_Terminate();
}

bool EspeakService::initialiseLocked()
{
    if (m_initialisationTried)
        return m_sampleRate > 0;
    m_initialisationTried = true;
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    if (context != nullptr)
        espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK)
        return false;
    if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK)
        return false;
    espeak_SetSynthCallback(onEspeakSynthesis);
    m_sampleRate = std::max(0, espeak_ng_GetSampleRate());
    return m_sampleRate > 0;
}

QList<SystemVoiceDescription> EspeakService::voices()
{
    std::unique_lock lock(m_engineMutex, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(50))) {
        {
            std::lock_guard voicesLock(m_voicesMutex);
            if (m_lastVoices)
                return *m_lastVoices;
        }
        lock.lock();
    }
    QList<SystemVoiceDescription> result;
    if (!initialiseLocked())
        return result;
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    for (; list != nullptr && *list != nullptr; ++list) {
        const espeak_VOICE* voice = *list;
        if (voice->identifier == nullptr || voice->name == nullptr)
            continue;
        const QString identifier = QString::fromUtf8(voice->identifier);
        if (identifier.startsWith(u"mb/"))
            continue;
        SystemVoiceDescription description;
        description.identifier = identifier;
        description.name = QString::fromUtf8(voice->name).replace(u'_', u' ');
        description.languages = parseLanguages(voice->languages);
        addHongKongForCantonese(description.languages);
        if (!description.languages.isEmpty())
            result.append(description);
    }
    std::lock_guard voicesLock(m_voicesMutex);
    m_lastVoices = result;
    return result;
}

int EspeakService::sampleRate()
{
    std::lock_guard lock(m_engineMutex);
    initialiseLocked();
    return m_sampleRate;
}

void EspeakService::withLockedEngine(const std::function<void(bool)>& work)
{
    std::lock_guard lock(m_engineMutex);
    // `work` may select a voice of its own.
    m_phonemeLanguage.clear();
    work(initialiseLocked());
}

QString EspeakService::phonemize(const QString& text, const QString& language)
{
    std::lock_guard lock(m_engineMutex);
    if (!initialiseLocked())
        return {};
    // Selecting a voice reloads its data (about as long as phonemizing a sentence), so a run of
    // calls in one language selects it once; a rendering or another voice clears the memo.
    const QByteArray languageBytes = language.toUtf8();
    if (m_phonemeLanguage != languageBytes) {
        m_phonemeLanguage.clear();
        espeak_VOICE wanted{};
        wanted.languages = languageBytes.constData();
        if (espeak_SetVoiceByProperties(&wanted) != EE_OK)
            return {};
        m_phonemeLanguage = languageBytes;
    }
    const QByteArray bytes = plainText(text).toUtf8();
    const void* position = bytes.constData();
    QStringList clauses;
    // Each call reads one clause and moves `position` past it; null at the end of the text.
    while (position != nullptr) {
        const char* phonemes = espeak_TextToPhonemes(&position, espeakCHARS_UTF8, espeakPHONEMES_IPA);
        if (phonemes == nullptr)
            break;
        const QString clause = QString::fromUtf8(phonemes).trimmed();
        if (!clause.isEmpty())
            clauses.append(clause);
    }
    return clauses.join(u' ');
}

std::optional<QStringList> EspeakService::languageSwitches(const QString& voiceIdentifier, const QString& text)
{
    std::lock_guard lock(m_engineMutex);
    if (!initialiseLocked())
        return std::nullopt;
    m_phonemeLanguage.clear();
    const QByteArray voice = voiceIdentifier.toUtf8();
    if (espeak_ng_SetVoiceByName(voice.constData()) != ENS_OK)
        return std::nullopt;
    const QByteArray bytes = plainText(text).toUtf8();
    const void* position = bytes.constData();
    QStringList marks;
    // One clause per call, in espeak-ng's own mnemonics, where the marks appear.
    while (position != nullptr) {
        const char* phonemes = espeak_TextToPhonemes(&position, espeakCHARS_UTF8, 0);
        if (phonemes == nullptr)
            break;
        collectLanguageMarks(QString::fromUtf8(phonemes), marks);
    }
    return marks;
}

void EspeakService::submit(const SynthesisUtterance& utterance, std::shared_ptr<EspeakUtteranceHandle> handle)
{
    {
        std::lock_guard lock(m_queueMutex);
        if (m_stopping) {
            handle->stop();
            return;
        }
        m_queue.push_back({utterance, std::move(handle)});
    }
    m_queueChanged.notify_one();
}

void EspeakService::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueChanged.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_rendering = job.handle;
        }
        if (!job.handle->isStopped())
            render(job);
        std::lock_guard lock(m_queueMutex);
        m_rendering.reset();
    }
}

bool EspeakService::deliverSamples(const short* samples, int count)
{
    // Only reached from espeak-ng's callback inside render(), which holds m_engineMutex.
    if (m_currentJob == nullptr)
        return false;
    SynthesizedAudioBuffer buffer;
    buffer.sampleRate = m_sampleRate;
    buffer.frameLength = count;
    buffer.int16Samples = reinterpret_cast<const qint16*>(samples);
    return m_currentJob->handle->deliver(buffer);
}

void EspeakService::render(const Job& job)
{
    {
        std::lock_guard lock(m_engineMutex);
        if (initialiseLocked()) {
            // Voices are selected by the identifier the voice list gives (their file within
            // the voice data), which espeak-ng matches by name lookup.
            m_phonemeLanguage.clear();
            const QByteArray voice = job.utterance.voiceIdentifier.toUtf8();
            if (espeak_ng_SetVoiceByName(voice.constData()) == ENS_OK) {
                const float rate = job.utterance.rate;
                const int wordsPerMinute = std::isfinite(rate)
                    ? std::clamp(int(std::lround(rate)), espeakRATE_MINIMUM, espeakRATE_MAXIMUM)
                    : espeakRATE_NORMAL;
                espeak_ng_SetParameter(espeakRATE, wordsPerMinute, 0);
                // Plain UTF-8 text: no SSML and no phoneme input, so a book cannot inject markup.
                const QByteArray text = plainText(job.utterance.text).toUtf8();
                m_currentJob = &job;
                espeak_ng_Synthesize(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                     nullptr, nullptr);
                m_currentJob = nullptr;
            }
        }
    }
    // The end marker (also after a failure, which then ends without audio).
    job.handle->deliver(SynthesizedAudioBuffer{double(m_sampleRate), 0, nullptr, nullptr});
}

} // namespace lumavoce
