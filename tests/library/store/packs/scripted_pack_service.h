#pragma once

// A real install controller over a pack store whose answers the test gives, for the tests of the
// language packs and of the store's engine choice.

#include "library/store/packs/pack_services.h"
#include "packs/controller/optional_pack_install_controller.h"
#include "packs/manager/scripted_store.h"

#include "support/run_task.h"

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>

namespace lumavoce::testing {

class ScriptedPackService final : public PackInstallControllerService {
public:
    ScriptedPackService(const OptionalLanguagePackDefinition& definition, std::shared_ptr<ScriptedStore> store,
                        const QString& folder)
        : m_controller(definition, std::make_unique<ModelPackManager>(definition.manifest, folder, store), QString())
    {
    }
    QString packID() const override { return m_controller.definition().id(); }
    void setInstallationChanged(std::function<void()> callback) override
    {
        m_controller.setOnInstallationChanged(std::move(callback));
    }
    OptionalPackInstallController* controller() override { return &m_controller; }

private:
    OptionalPackInstallController m_controller;
};

inline ModelPackStoreError packStoreFailure()
{
    return ModelPackStoreError(SafeFileError{SafeFileError::Kind::ioFailure, QStringLiteral("pack"), 5});
}

// Refreshes the manager's state from its store.
inline QCoro::Task<bool> refreshed(ModelPackManager& manager)
{
    auto refreshing = manager.refreshStatus();
    co_await std::move(refreshing);
    co_return true;
}

// The scripted stores of several packs: each waiting call is answered with the state and the
// verification the test set for its pack.
class ScriptedPackStores {
public:
    std::map<QString, std::shared_ptr<ScriptedStore>> stores;
    std::map<QString, ModelPackState> states;
    std::map<QString, bool> verified;
    // Removals are answered as done unless the test answers them itself.
    bool answersRemovals = false;

    std::shared_ptr<ScriptedStore> add(const QString& id)
    {
        stores[id] = std::make_shared<ScriptedStore>();
        states[id] = ModelPackState::notInstalled();
        verified[id] = true;
        return stores[id];
    }
    void answer()
    {
        for (auto& [id, store] : stores) {
            for (auto& call : store->statusCalls)
                call->answer(states[id]);
            for (auto& call : store->verifyCalls)
                call->answer(verified[id] ? ScriptedStore::Done(success())
                                          : ScriptedStore::Done(fail(packStoreFailure())));
            if (answersRemovals)
                for (auto& call : store->removeCalls)
                    call->answer(ScriptedStore::Done(success()));
        }
    }
    // Runs `task`, answering the stores until it ends.
    template<class T>
    std::optional<T> answering(QCoro::Task<T> task)
    {
        auto launched = launch(std::move(task));
        EXPECT_TRUE(spinUntil([&] {
            answer();
            return launched->result.has_value();
        }));
        return launched->result;
    }
    // Marks the pack installed and lets its controller read that.
    void install(const QString& id, PackInstallControllerService& service)
    {
        states[id] = ModelPackState::installed(QStringLiteral("1.0.0"));
        answering(refreshed(service.controller()->manager()));
    }
    void answerAll()
    {
        for (auto& [id, store] : stores)
            store->answerAll();
    }
};

} // namespace lumavoce::testing
