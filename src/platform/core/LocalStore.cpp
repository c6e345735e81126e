/*
 * Keeps settings in INI files, one QSettings object per store. The folder is settled and created
 * once, and a store is made when its name is first asked for. Every change is followed at once by
 * a sync, so it does not wait for a later write by QSettings.
 */
#include "platform/core/LocalStore.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace platform {

namespace {
// Store names become file names: keep them to a safe set of characters.
QString safeName(const QString &name)
{
    QString n = name;
    n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    // For example, a/b becomes a_b, .cfg becomes _.cfg and an empty name becomes _, so no file
    // name starts with a dot.
    if (n.isEmpty() || n.startsWith(QLatin1Char('.')))
        n.prepend(QLatin1Char('_'));
    return n;
}
} // namespace

LocalStore::LocalStore(const QString &folder, const QString &name)
    : m_name(name),
      m_settings(std::make_unique<QSettings>(QDir(folder).filePath(safeName(name) + QStringLiteral(".ini")),
                                             QSettings::IniFormat))
{
}

QVariant LocalStore::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(key, fallback);
}

bool LocalStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void LocalStore::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void LocalStore::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

void LocalStore::clear()
{
    m_settings->clear();
    m_settings->sync();
}

void LocalStore::flush()
{
    m_settings->sync();
}

LocalStores::LocalStores(const QString &folder) : m_folder(folder)
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(m_folder);
}

LocalStore &LocalStores::store(const QString &name)
{
    auto it = m_stores.find(name);
    if (it == m_stores.end())
        it = m_stores.emplace(name, std::make_unique<LocalStore>(m_folder, name)).first;
    // The map owns the store through a pointer, so the reference stays valid while other stores
    // are added, for as long as this object lives.
    return *it->second;
}

} // namespace platform
