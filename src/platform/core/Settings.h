#pragma once
// Settings: built-in defaults, then a configuration file (INI), then the command line.
//
//   --config FILE        read FILE (INI, keys in the [General] section or at the top)
//   --set key=value      override one key (repeatable)
//   --key=value          the same, for the keys listed in defaults()

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace platform {

class Settings
{
public:
    Settings();
    static Settings fromArguments(const QStringList &arguments, QString *error = nullptr);

    // The known keys with their defaults, in the order the README lists them.
    static const QList<QPair<QString, QString>> &defaults();

    bool loadFile(const QString &path, QString *error = nullptr);
    QString text(const QString &key, const QString &fallback = {}) const;
    int number(const QString &key, int fallback = 0) const;
    bool flag(const QString &key, bool fallback = false) const;
    void set(const QString &key, const QString &value);
    bool contains(const QString &key) const { return m_values.contains(key); }

private:
    QMap<QString, QString> m_values;
};

} // namespace platform
