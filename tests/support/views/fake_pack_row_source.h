#pragma once

// A language pack row's source whose state the test sets and whose refresh, export and removal
// wait until the test answers them (an export and a refresh also end when their token is
// cancelled). Every call is counted and logged in order.

#include "speech/engine/voice_pack_catalogue.h"
#include "views/packs/language_pack_row_source.h"

#include <QStringList>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace lumavoce::testing {

template<class T>
class PendingAnswer {
public:
    bool waiting() const { return m_handle != nullptr && !m_value; }
    bool answered() const { return m_value.has_value(); }
    void answer(T value)
    {
        if (m_value)
            return;
        m_value.emplace(std::move(value));
        // Resumed from the event loop, as real work answers, never inside the caller's call.
        if (auto handle = std::exchange(m_handle, {}))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }
    auto wait()
    {
        struct Awaiter {
            PendingAnswer* pending;
            bool await_ready() const noexcept { return pending->m_value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { pending->m_handle = handle; }
            T await_resume() { return *pending->m_value; }
        };
        return Awaiter{this};
    }

private:
    std::optional<T> m_value;
    std::coroutine_handle<> m_handle;
};

class FakePackRowSource final : public LanguagePackRowSource {
public:
    // The catalogue's first pack, or a pack the catalogue does not list.
    explicit FakePackRowSource(bool catalogued = true)
    {
        const SelectedLanguagePack& entry = SelectedLanguagePack::catalog().first();
        packDefinition.manifest.id = catalogued ? entry.id : QStringLiteral("community-xx");
        packDefinition.languageCode = catalogued ? entry.languageCode : QStringLiteral("xx-XX");
        packDefinition.voiceID = catalogued ? entry.voiceID : QStringLiteral("xx_voice");
        packDefinition.resourceFolder = QStringLiteral("Optional-") + packDefinition.manifest.id;
    }
    ~FakePackRowSource() override { answerAll(); }

    const OptionalLanguagePackDefinition& definition() const override { return packDefinition; }
    bool hasOperation() const override { return operation; }
    bool isDownloading() const override { return downloading; }
    double downloadFraction() const override { return fraction; }
    std::optional<QString> failureMessage() const override { return controllerFailure; }
    bool isInstalled() const override { return installed && !busy; }
    bool isBusy() const override { return busy; }

    void install() override { log << QStringLiteral("install"); }
    void cancel() override
    {
        log << QStringLiteral("cancel");
        if (cancelAction)
            cancelAction();
    }
    QCoro::Task<void> refreshStatus(CancellationToken token) override
    {
        log << QStringLiteral("refresh");
        auto pending = std::make_shared<PendingAnswer<bool>>();
        refreshes.push_back(pending);
        auto registration = token.onCancelled([weak = std::weak_ptr(pending)] {
            if (auto alive = weak.lock())
                alive->answer(false);
        });
        auto waiting = pending->wait();
        co_await waiting;
    }
    void notifyInstallationChanged() override { log << QStringLiteral("installation changed"); }
    QCoro::Task<std::optional<QString>> exportForReuse(CancellationToken token) override
    {
        log << QStringLiteral("export");
        auto pending = std::make_shared<PendingAnswer<std::optional<QString>>>();
        exports.push_back(pending);
        auto registration = token.onCancelled([weak = std::weak_ptr(pending)] {
            if (auto alive = weak.lock())
                alive->answer(std::nullopt);
        });
        auto waiting = pending->wait();
        co_return co_await waiting;
    }
    QCoro::Task<std::optional<PackRemovalFailure>> remove() override
    {
        log << QStringLiteral("remove");
        auto pending = std::make_shared<PendingAnswer<std::optional<PackRemovalFailure>>>();
        removals.push_back(pending);
        auto waiting = pending->wait();
        co_return co_await waiting;
    }

    // Sets state and tells the row.
    template<class Change>
    void update(Change change)
    {
        change(*this);
        Q_EMIT changed();
    }

    // Answers whatever still waits, so no coroutine outlives a test.
    void answerAll()
    {
        for (auto& pending : refreshes)
            pending->answer(true);
        for (auto& pending : exports)
            pending->answer(std::nullopt);
        for (auto& pending : removals)
            pending->answer(std::nullopt);
    }

    OptionalLanguagePackDefinition packDefinition;
    bool operation = false;
    bool downloading = false;
    double fraction = 0;
    std::optional<QString> controllerFailure;
    bool installed = false;
    bool busy = false;
    std::function<void()> cancelAction;
    QStringList log;
    std::vector<std::shared_ptr<PendingAnswer<bool>>> refreshes;
    std::vector<std::shared_ptr<PendingAnswer<std::optional<QString>>>> exports;
    std::vector<std::shared_ptr<PendingAnswer<std::optional<PackRemovalFailure>>>> removals;
};

} // namespace lumavoce::testing
