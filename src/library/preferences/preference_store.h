#pragma once

// Where the library store and the update controller keep their preferences: dotted keys with
// typed values. A missing key is told apart from a present one, and a value of another type than
// the one asked for reads as missing (a stored text never becomes a number on the way back).
//
// Threads: GUI thread only.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace lumavoce {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // The stored value, or nothing when the key is absent.
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    bool contains(const QString& key) const { return value(key).has_value(); }

    // Where an unreadable preferences file was kept when this store found it and started from
    // defaults; nothing when the preferences were read as they were.
    virtual std::optional<QString> damagedFileKept() const { return std::nullopt; }

    // Typed reads: nothing when the key is absent or holds another type.
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    // Whole numbers of any integer type that fit in 64 bits.
    std::optional<qint64> integer(const QString& key) const;
    // Floating-point values (an integer is not taken for one).
    std::optional<double> real(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QVariantMap> map(const QString& key) const;

protected:
    PreferenceStore() = default;
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;
};

// Preferences kept in memory for the life of the object.
class InMemoryPreferenceStore final : public PreferenceStore {
public:
    InMemoryPreferenceStore() = default;

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    // Every key, for tests and diagnostics.
    QStringList keys() const { return m_values.keys(); }

private:
    QVariantMap m_values;
};

} // namespace lumavoce
