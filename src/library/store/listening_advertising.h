#pragma once

// Three yes/no hooks on listening promotions. Created answering false to everything; the store
// installs its own predicates when it starts. Replacing a predicate notifies nobody.
//
// Threads: GUI thread only.

#include <QUuid>

#include <functional>

namespace lumavoce {

class ListeningAdvertising {
public:
    std::function<bool()> mayRequest = [] { return false; };
    std::function<bool()> mayPresent = [] { return false; };
    std::function<bool(const QUuid& documentID)> mayPresentCompletion = [](const QUuid&) { return false; };
};

} // namespace lumavoce
