#pragma once

// What a pack's manager publishes: the progress of the running operation and the pack's
// state. In-memory values only.

#include <QString>

#include <cstdint>
#include <optional>

namespace lumavoce {

enum class ModelPackProgressPhase {
    idle,
    validating,
    downloading,
    installing,
    verifying,
    removing,
    complete,
};

QString toRawText(ModelPackProgressPhase phase);

struct ModelPackProgress {
    ModelPackProgressPhase phase = ModelPackProgressPhase::idle;
    qint64 completedBytes = 0;
    qint64 totalBytes = 0;
    std::optional<QString> currentAsset; // relativePath of the asset being worked on

    // Share done, in 0...1. Without a known total it is all or nothing by phase.
    double fraction() const;

    bool operator==(const ModelPackProgress&) const = default;
};

struct ModelPackState {
    enum class Kind {
        blocked,   // text: why the pack may not be used
        installed, // text: the receipt's version
        failed,    // text: the failure's message
        notInstalled,
        installing,
    };

    Kind kind = Kind::notInstalled;
    QString text;

    static ModelPackState blocked(const QString& message) { return {Kind::blocked, message}; }
    static ModelPackState installed(const QString& version) { return {Kind::installed, version}; }
    static ModelPackState failed(const QString& message) { return {Kind::failed, message}; }
    static ModelPackState notInstalled() { return {Kind::notInstalled, {}}; }
    static ModelPackState installing() { return {Kind::installing, {}}; }

    bool operator==(const ModelPackState& other) const;
};

} // namespace lumavoce
