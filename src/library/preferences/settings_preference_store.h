#pragma once

// The desktop's own preference store: a QSettings file of typed values under dotted keys.
//
// The file keeps each value's type (Boolean, 64-bit integer, double, 32-bit float, text, date,
// date and time, list of texts, list, dictionary), so what is read back is what was written: the
// INI format would turn them all into text and the lenient decoding at start-up could no longer
// tell them apart. Every write is synced at once; QSettings replaces the file through a temporary
// file, so a crash never leaves half a file. A file over 1 MiB, one that does not decode, or an
// empty one (every written file holds a header) reads as empty; it is first renamed beside
// itself with ".damaged" appended (never replaced:
// an older kept file gets a time-stamped name instead), so the next write cannot destroy it.
//
// Threads: GUI thread only.

#include "library/preferences/preference_store.h"

#include <QSettings>

#include <memory>

class QIODevice;

namespace lumavoce {

class SettingsPreferenceStore final : public PreferenceStore {
public:
    static constexpr qint64 maximumFileBytes = 1048576;

    // The user's preferences: "Tarnel/LumavoceDesktop.preferences" in the user's configuration
    // folder ($XDG_CONFIG_HOME). The data-folder override does not move it.
    static std::shared_ptr<SettingsPreferenceStore> standard();

    // Preferences kept in the file at `filePath` (created on the first write).
    explicit SettingsPreferenceStore(const QString& filePath);
    ~SettingsPreferenceStore() override;

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    QString filePath() const;
    std::optional<QString> damagedFileKept() const override { return m_damagedFileKept; }

    // The registered QSettings format of these files.
    static QSettings::Format format();

private:
    explicit SettingsPreferenceStore(std::unique_ptr<QSettings> settings);

    std::unique_ptr<QSettings> m_settings;
    std::optional<QString> m_damagedFileKept;
};

// The file format, for tests: false when the file is too large or does not decode.
bool readPreferenceFile(QIODevice& device, QSettings::SettingsMap& map);
bool writePreferenceFile(QIODevice& device, const QSettings::SettingsMap& map);

} // namespace lumavoce
