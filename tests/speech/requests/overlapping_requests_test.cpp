// Every engine treats overlapping requests alike: a running preparation is shared by all its
// callers and no synthesis ends it; a newer synthesis ends the older one with the cancellation
// error; cancel() ends every joined caller, and so does releasing the engine while they wait.

#include "speech/english/onnx_kokoro_engine.h"
#include "speech/mandarin/onnx_mandarin_engine.h"
#include "speech/pack/optional_kokoro_engine.h"
#include "speech/piper/onnx_piper_engine.h"
#include "speech/system/system_tts_engine.h"

#include "support/speech/kokoro_pack_fixture.h"
#include "support/speech/mandarin_fixture.h"
#include "support/speech/piper_fixture.h"
#include "support/speech/scripted_phonemizer.h"
#include "support/speech/scripted_synthesizer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumavoce;
using namespace lumavoce::testing;
using namespace std::chrono_literals;

namespace {

// Has to outlast the gap between two requests launched in a row; otherwise the first could finish
// before the second overlaps it.
constexpr auto slow = 300ms;

// One engine over fixture models and a scripted front end, with switches that make its
// preparation or synthesis take a while.
class Rig {
public:
    // The tests own rigs through a pointer to this base, so destruction has to be virtual to reach
    // the members of the concrete rig.
    virtual ~Rig() = default;
    // The reference is valid only until release(), which resets the pointer behind it.
    virtual TTSEngine& engine() = 0;
    // Destroys the engine (what it was built on stays), as the application does when the book
    // or voice changes.
    virtual void release() = 0;
    // False when preparation finishes within the call (nothing to join or cancel).
    virtual bool preparationTakesTime() const { return true; }
    // The tests call this before launching prepare(), so that the work is still running when the
    // next call arrives.
    virtual void slowPreparation() = 0;
    // Set after a finished preparation in the tests, so that only the synthesis is held up.
    virtual void slowSynthesis() = 0;
    // Lets the synthesis started last finish, for engines whose audio arrives from outside.
    virtual void deliverLatest() { }
    // The scripted front end must have an answer for this text; a rig for another language
    // overrides it.
    virtual QString text() const { return QStringLiteral("Hello there."); }
};

class EnglishRig final : public Rig {
public:
    EnglishRig()
        : m_session(kokoroAssets, fixtureKokoroPins())
        , m_phonemizer(std::make_shared<ScriptedPhonemizer>())
        , m_engine(std::make_unique<ONNXKokoroEngine>(
              m_session, m_phonemizer, kokoroAssets,
              fixturePin("NeuralReaderAssets/tokenizer.json").value("sha256").toString()))
    {
        // The key is the exact text that text() returns, so the two have to change together.
        m_phonemizer->script.insert(
            "Hello there.",
            {QStringLiteral("h\u0259l\u02c8o\u028a \u00f0\u02c8\u025b\u0279."), std::nullopt, std::nullopt});
    }
    TTSEngine& engine() override { return *m_engine; }
    void release() override { m_engine.reset(); }
    // The engine was built with this same phonemizer object, so a delay set later still reaches
    // it. The other rigs rely on shared helpers in the same way.
    void slowPreparation() override { m_phonemizer->prepareDelay = slow; }
    void slowSynthesis() override { m_phonemizer->delay = slow; }

private:
    // The order matters: the engine's initializer uses the session and the phonemizer, so they
    // come first, and destruction in reverse order removes the engine before them.
    ONNXKokoroSession m_session;
    std::shared_ptr<ScriptedPhonemizer> m_phonemizer;
    std::unique_ptr<ONNXKokoroEngine> m_engine;
};

class PackKokoroRig final : public Rig {
public:
    PackKokoroRig()
    {
        // Whatever the text, the answer is the single phoneme string "abc", so the result does not
        // depend on real phonemization.
        m_frontend->answer = [](const QString&) { return Result<QStringList, EngineError>(QStringList{"abc"}); };
        auto created = OptionalKokoroEngine::create(fixtureEntry("kokoro-fr-FR"), m_fixture.installVoice("ff_siwis"),
                                                    m_frontend, m_fixture.runtime());
        // A constructor cannot use the fatal ASSERT macros because they return from the function,
        // so the failure is recorded and the result is read only on success.
        EXPECT_TRUE(created);
        if (created)
            m_engine = *created;
    }
    TTSEngine& engine() override { return *m_engine; }
    // This drops the rig's own reference. The engine is destroyed here only if nothing else, such
    // as a running request, holds another one.
    void release() override { m_engine.reset(); }
    void slowPreparation() override { m_frontend->prepareDelay = slow; }
    void slowSynthesis() override { m_frontend->phonemizeDelay = slow; }

private:
    // Declared before the engine and therefore destroyed after it, so the fixture is still there
    // while the engine shuts down.
    KokoroPackFixture m_fixture;
    std::shared_ptr<ScriptedFrontend> m_frontend = std::make_shared<ScriptedFrontend>();
    std::shared_ptr<OptionalKokoroEngine> m_engine;
};

class PiperRig final : public Rig {
public:
    PiperRig()
    {
        // The pack is installed first because create() needs its folder, and the entry and session
        // pins come from the same fixture.
        const QUrl folder = m_installation.install(m_pins, dutchPack);
        auto created = ONNXPiperEngine::create(m_pins.entry(dutchPack), folder, m_frontend,
                                               std::make_shared<ONNXPiperSession>(m_pins.pins()));
        EXPECT_TRUE(created);
        if (created)
            m_engine = *created;
    }
    TTSEngine& engine() override { return *m_engine; }
    void release() override { m_engine.reset(); }
    void slowPreparation() override { m_frontend->prepareDelay = slow; }
    void slowSynthesis() override { m_frontend->phonemizeDelay = slow; }

private:
    FixturePins m_pins;
    PiperInstallation m_installation;
    std::shared_ptr<ScriptedFrontend> m_frontend = std::make_shared<ScriptedFrontend>();
    std::shared_ptr<ONNXPiperEngine> m_engine;
};

class MandarinRig final : public Rig {
public:
    MandarinRig()
    {
        const QUrl folder = m_fixture.installVoice("zm_yunxi");
        // The file is 64 bytes long and the same number is passed in MandarinResourcePins below,
        // so change both together.
        EXPECT_TRUE(writeFile(m_fixture.models + "/mandarin-book-native-v2.json", QByteArray(64, 'r')));
        MandarinSpeechChunk chunk;
        chunk.phonemes = QStringLiteral("abc");
        // Set by hand to match the three letters of "abc"; keep them in step.
        chunk.phoneCount = 3;
        m_loader->frontend->chunks = {chunk};
        m_engine = std::make_shared<ONNXMandarinEngine>(folder, m_fixture.runtime(), m_loader,
                                                        MandarinResourcePins{64, QStringLiteral("resource-pin")});
    }
    TTSEngine& engine() override { return *m_engine; }
    void release() override { m_engine.reset(); }
    // Preparation is slowed in the loader and synthesis in the front end it holds, so each can be
    // delayed without the other.
    void slowPreparation() override { m_loader->loadDelay = slow; }
    void slowSynthesis() override { m_loader->frontend->delay = slow; }
    QString text() const override { return QStringLiteral("\u4f60\u597d"); }

private:
    KokoroPackFixture m_fixture;
    std::shared_ptr<ScriptedMandarinLoader> m_loader = std::make_shared<ScriptedMandarinLoader>();
    std::shared_ptr<ONNXMandarinEngine> m_engine;
};

class SystemRig final : public Rig {
public:
    SystemRig()
    {
        m_synthesizer->installed = {{"gmw/en-US", "English (America)", {{"en-us", 98}}, false, false}};
        m_engine = std::make_unique<SystemTTSEngine>(QStringLiteral("en-US"), m_synthesizer);
    }
    TTSEngine& engine() override { return *m_engine; }
    void release() override { m_engine.reset(); }
    // The system voices are listed within the call.
    bool preparationTakesTime() const override { return false; }
    void slowPreparation() override { }
    // Instead of a delay, the synthesizer stops answering, so a request waits until
    // deliverLatest() speaks to its callback or it is cancelled.
    void slowSynthesis() override { m_synthesizer->answers = false; }
    void deliverLatest() override
    {
        // Does nothing while the synthesizer answers by itself or has no request yet, since back()
        // on an empty list is undefined. Only the newest callback gets audio, so an older request
        // can end only by being cancelled.
        if (!m_synthesizer->answers && !m_synthesizer->callbacks.empty())
            ScriptedSynthesizer::speak(m_synthesizer->callbacks.back(), 100);
    }

private:
    std::shared_ptr<ScriptedSynthesizer> m_synthesizer = std::make_shared<ScriptedSynthesizer>();
    std::unique_ptr<SystemTTSEngine> m_engine;
};

// Holds a factory, not a rig, so that each test starts with an unprepared engine and no delays
// left over from another one.
struct EngineCase {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
};

const EngineCase engines[] = {
    {"english", [] { return std::make_unique<EnglishRig>(); }},
    {"pack kokoro", [] { return std::make_unique<PackKokoroRig>(); }},
    {"piper", [] { return std::make_unique<PiperRig>(); }},
    {"mandarin", [] { return std::make_unique<MandarinRig>(); }},
    {"system", [] { return std::make_unique<SystemRig>(); }},
};

TTSRequest requestFor(const Rig& rig)
{
    return TTSRequest{rig.text(), std::nullopt, 1.0f};
}

TEST(OverlappingRequests, CallersJoinOnePreparationThatNoSynthesisEnds)
{
    for (const EngineCase& c : engines) {
        SCOPED_TRACE(c.name);
        auto rig = c.make();
        rig->slowPreparation();
        // All three requests are launched before any wait, so the later ones meet the first
        // preparation while it runs. The system rig has no slow preparation, and its calls simply
        // have to succeed.
        auto first = launch(rig->engine().prepare());
        auto second = launch(rig->engine().prepare());
        // Refused (not prepared yet) or spoken, it leaves the preparation running.
        auto synthesis = launch(rig->engine().synthesize(requestFor(*rig)));
        rig->deliverLatest();
        ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value() && synthesis->has_value(); }));
        EXPECT_EQ(describe(*first), "ok");
        EXPECT_EQ(describe(*second), "ok");
        // Engines may refuse an early synthesis or speak it, so only the one result that would be
        // wrong for all of them is excluded.
        EXPECT_NE(describe(*synthesis), "cancelled");
    }
}

TEST(OverlappingRequests, NewerSynthesisEndsTheOlder)
{
    for (const EngineCase& c : engines) {
        SCOPED_TRACE(c.name);
        auto rig = c.make();
        // Preparation finishes before the slow switch is set, so neither synthesis below can fail
        // for want of it.
        ASSERT_EQ(describe(finish(rig->engine().prepare())), "ok");
        rig->slowSynthesis();
        auto older = launch(rig->engine().synthesize(requestFor(*rig)));
        auto newer = launch(rig->engine().synthesize(requestFor(*rig)));
        rig->deliverLatest();
        // Waiting for both also proves that the older request does end; a request left hanging
        // would fail here. The results are read only after this check, as they are empty until
        // then.
        ASSERT_TRUE(waitUntil([&] { return older->has_value() && newer->has_value(); }));
        EXPECT_EQ(describe(*older), "cancelled");
        EXPECT_EQ(describe(*newer), "ok");
    }
}

TEST(OverlappingRequests, CancelEndsEveryJoinedPreparation)
{
    for (const EngineCase& c : engines) {
        SCOPED_TRACE(c.name);
        auto rig = c.make();
        // Without a running preparation there is nothing for cancel() to end, and both callers
        // would report success.
        if (!rig->preparationTakesTime())
            continue;
        rig->slowPreparation();
        auto first = launch(rig->engine().prepare());
        auto second = launch(rig->engine().prepare());
        rig->engine().cancel();
        ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
        EXPECT_EQ(describe(*first), "cancelled");
        EXPECT_EQ(describe(*second), "cancelled");
        // A later preparation starts afresh.
        EXPECT_EQ(describe(finish(rig->engine().prepare())), "ok");
    }
}

TEST(OverlappingRequests, ReleasingTheEngineEndsWaitingRequests)
{
    for (const EngineCase& c : engines) {
        SCOPED_TRACE(c.name);
        auto rig = c.make();
        ASSERT_EQ(describe(finish(rig->engine().prepare())), "ok");
        rig->slowSynthesis();
        auto synthesis = launch(rig->engine().synthesize(requestFor(*rig)));
        // The engine goes away while its synthesis is waiting. The launched result is held by the
        // test, so it can still be read afterwards.
        rig->release();
        // Audio that arrives after the release is dropped.
        rig->deliverLatest();
        ASSERT_TRUE(waitUntil([&] { return synthesis->has_value(); }));
        EXPECT_EQ(describe(*synthesis), "cancelled");

        if (!rig->preparationTakesTime())
            continue;
        // A second rig is needed because the first has lost its engine, and the case calls for one
        // that has not been prepared yet.
        auto fresh = c.make();
        fresh->slowPreparation();
        auto first = launch(fresh->engine().prepare());
        auto second = launch(fresh->engine().prepare());
        fresh->release();
        ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
        EXPECT_EQ(describe(*first), "cancelled");
        EXPECT_EQ(describe(*second), "cancelled");
    }
}

} // namespace
