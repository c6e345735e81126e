#pragma once
// Named key-value stores that survive restarts (one INI file per name under a folder).

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

namespace platform {

class LocalStore
{
public:
    LocalStore(const QString &folder, const QString &name);
    QString name() const { return m_name; }
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void clear();
    void flush();

private:
    QString m_name;
    std::unique_ptr<QSettings> m_settings;
};

// Hands out the stores by name; one instance per name.
class LocalStores
{
public:
    // An empty folder picks the user's data folder for the application.
    explicit LocalStores(const QString &folder = {});
    LocalStore &store(const QString &name);
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    std::map<QString, std::unique_ptr<LocalStore>> m_stores;
};

} // namespace platform
