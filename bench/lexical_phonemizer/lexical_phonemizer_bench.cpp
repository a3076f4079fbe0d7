// Whole-process timings of the lexical front end, each mode against its baseline:
//
//   lexical_phonemizer word N       N calls of the bridge for one word on a warm engine
//   lexical_phonemizer service N    N calls of the espeak-ng service's phonemize on that word
//   lexical_phonemizer alternate N  N bridge calls alternating between two packs (a rebuild each)
//   lexical_phonemizer segment N    N phonemize calls of the front end on a 480-unit segment
//   lexical_phonemizer servicetext N  N calls of the service's phonemize on the same segment
//
// Run two modes with the same N under a whole-process timer and compare (word against service,
// alternate against word, segment against servicetext).

#include "platform/synth/espeak_service.h"
#include "pronunciation/languages/lexical/bridge/lumavoce_goruut.h"
#include "pronunciation/languages/lexical/goruut_language_phonemizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <optional>

using namespace lumavoce;

namespace {

const char* const word = "ciudadano";

// 480 UTF-16 units of plain Spanish prose with a number.
QString segment()
{
    QString text = QStringLiteral(
        "En un lugar de la Mancha, de cuyo nombre no quiero acordarme, no ha mucho tiempo que vivía un hidalgo de "
        "los de lanza en astillero, adarga antigua, rocín flaco y galgo corredor. Una olla de algo más vaca que "
        "carnero, salpicón las más noches, duelos y quebrantos los sábados, lentejas los viernes, algún palomino "
        "de añadidura los domingos, consumían las 3 partes de su hacienda. El resto della concluían sayo de "
        "velarte, calzas de velludo para las fiestas, con sus pantuflos de lo mismo, y los días de entre semana.");
    return text.left(480);
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A Spanish pack's "Pronunciation" folder under `models`; its lexicon allows every symbol
// espeak-ng's Spanish voice writes.
void makePack(const QString& models)
{
    const QString folder = models + QStringLiteral("/Pronunciation");
    QDir().mkpath(folder);
    QJsonObject map;
    for (const char32_t c : std::u32string(U"abcdefghijklmnopqrstuvwxyzáéíóúüñ"))
        map.insert(QString::fromStdU32String(std::u32string(1, c)), QJsonArray{QStringLiteral("x")});
    write(folder + QStringLiteral("/language.json"), QJsonDocument(QJsonObject{{"Map", map}}).toJson());
    write(folder + QStringLiteral("/weights4.json.zlib"), QByteArray("\x78\x9c\x03\x00", 4));
    QJsonArray allowed;
    for (const char32_t c : std::u32string(U" .,!?:;\"abdefijklmnoprstuwxzðŋɡɣɲɾʎʧʝθβɛɔʃʒˈˌː"))
        allowed.append(QString::fromStdU32String(std::u32string(1, c)));
    const QJsonObject lexicon{{"schemaVersion", 1},          {"locale", "es-ES"},
                              {"goruutLanguage", "Spanish"}, {"modelKind", "kokoro"},
                              {"goruutVersion", "0.6.3"},    {"lookup", QJsonObject{{"zzz", "θ"}}},
                              {"allowedPhonemes", allowed}};
    write(folder + QStringLiteral("/pronunciation-lexicon.json"), QJsonDocument(lexicon).toJson());
}

bool bridgeWord(const QString& root)
{
    const QByteArray rootBytes = root.toUtf8();
    char* answer = LumavoceGoruutWord(rootBytes.constData(), "Spanish", word);
    const bool ok = answer != nullptr && std::strstr(answer, "\"phonemes\"") != nullptr;
    LumavoceGoruutFree(answer);
    return ok;
}

int phonemizeSegments(const QUrl& models, int count)
{
    GoruutLanguagePhonemizer phonemizer(models, QStringLiteral("es-ES"));
    const QString text = segment();
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        std::optional<Result<QStringList, EngineError>> result;
        auto run = [&]() -> QCoro::Task<void> {
            auto task = phonemizer.phonemize(text, CancellationToken());
            result.emplace(co_await std::move(task));
        };
        auto running = run();
        while (!result)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        if (!*result) {
            if (i == 0)
                std::fprintf(stderr, "phonemize failed: %s\n", qPrintable(result->error().description()));
            ++failures;
        }
    }
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s word|service|alternate|segment|servicetext COUNT\n", argv[0]);
        return 2;
    }
    const QByteArray mode(argv[1]);
    const int count = std::atoi(argv[2]);
    QTemporaryDir first;
    QTemporaryDir second;
    const QString modelsA = QDir(first.path()).canonicalPath();
    const QString modelsB = QDir(second.path()).canonicalPath();
    makePack(modelsA);
    makePack(modelsB);
    const QString rootA = modelsA + QStringLiteral("/Pronunciation");
    const QString rootB = modelsB + QStringLiteral("/Pronunciation");

    int failures = 0;
    if (mode == "word") {
        for (int i = 0; i < count; ++i)
            failures += bridgeWord(rootA) ? 0 : 1;
    } else if (mode == "alternate") {
        for (int i = 0; i < count; ++i)
            failures += bridgeWord(i % 2 ? rootB : rootA) ? 0 : 1;
    } else if (mode == "service") {
        for (int i = 0; i < count; ++i)
            failures += EspeakService::instance().phonemize(QString::fromUtf8(word), QStringLiteral("es")).isEmpty();
    } else if (mode == "segment") {
        failures = phonemizeSegments(QUrl::fromLocalFile(modelsA), count);
    } else if (mode == "servicetext") {
        const QString text = segment();
        for (int i = 0; i < count; ++i)
            failures += EspeakService::instance().phonemize(text, QStringLiteral("es")).isEmpty();
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    if (failures != 0)
        std::fprintf(stderr, "%d failed calls\n", failures);
    return failures == 0 ? 0 : 1;
}
