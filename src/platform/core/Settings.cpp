/*
 * Builds the program's settings as a map of text values in layers: the constructor puts in the
 * defaults, files overwrite them, and command-line overrides come last. Values stay text in the
 * map and are converted only when read, so a bad number or flag shows up as the caller's fallback
 * and not as a load error.
 */
#include "platform/core/Settings.h"

#include <QFileInfo>
#include <QSettings>

namespace platform {

const QList<QPair<QString, QString>> &Settings::defaults()
{
    static const QList<QPair<QString, QString>> d = {
        {QStringLiteral("base_url"), QStringLiteral("http://127.0.0.1:8080/")},
        {QStringLiteral("remoting_timeout_ms"), QStringLiteral("30000")},
        {QStringLiteral("request_timeout_ms"), QStringLiteral("30000")},
        {QStringLiteral("oauth_auth_url"), QStringLiteral("https://accounts.google.com/o/oauth2/auth")},
        {QStringLiteral("oauth_token_url"), QStringLiteral("https://accounts.google.com/o/oauth2/token")},
        {QStringLiteral("oauth_userinfo_url"), QStringLiteral("https://www.googleapis.com/oauth2/v1/userinfo")},
        {QStringLiteral("oauth_redirect_uri"), QStringLiteral("urn:ietf:wg:oauth:2.0:oob")},
        {QStringLiteral("oauth_scopes"),
         QStringLiteral("https://www.googleapis.com/auth/userinfo.profile https://www.googleapis.com/auth/userinfo.email")},
        {QStringLiteral("upload_name"), QStringLiteral("100000001")},
        {QStringLiteral("debug"), QStringLiteral("false")},
        {QStringLiteral("synthetic_camera"), QStringLiteral("false")},
        {QStringLiteral("synthetic_cameras"), QStringLiteral("2")},
        {QStringLiteral("store_dir"), QString()},
    };
    return d;
}

Settings::Settings()
{
    for (const auto &kv : defaults())
        m_values.insert(kv.first, kv.second);
}

bool Settings::loadFile(const QString &path, QString *error)
{
    // QSettings treats a file that is not there as an empty one without an error, so this is
    // tested first.
    if (!QFileInfo(path).isReadable()) {
        if (error)
            *error = QStringLiteral("cannot read configuration file %1").arg(path);
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("malformed configuration file %1").arg(path);
        return false;
    }
    // Keys are merged over what is there: those the file leaves out keep their values, and unknown
    // ones are added too.
    for (const QString &key : ini.allKeys()) {
        QString k = key;
        // "General/debug" loses its 8-character group name and becomes "debug"; keys of other
        // groups keep their prefix.
        if (k.startsWith(QLatin1String("General/")))
            k = k.mid(8);
        m_values.insert(k, ini.value(key).toString());
    }
    return true;
}

Settings Settings::fromArguments(const QStringList &arguments, QString *error)
{
    Settings s;
    QStringList overrides;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--config") && i + 1 < arguments.size()) {
            // A file that fails to load does not stop the parsing; the settings so far stand and
            // only error tells the caller.
            s.loadFile(arguments.at(++i), error);
        } else if (a.startsWith(QLatin1String("--config="))) {
            s.loadFile(a.mid(9), error);
        } else if (a == QLatin1String("--set") && i + 1 < arguments.size()) {
            overrides << arguments.at(++i);
        } else if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
            // "--upload-name=a=b" gives the key upload_name and the value "a=b", as only the first
            // '=' splits. A key not yet in the map is ignored, unlike with --set.
            const QString kv = a.mid(2);
            const QString key = kv.section(QLatin1Char('='), 0, 0).replace(QLatin1Char('-'), QLatin1Char('_'));
            if (s.m_values.contains(key))
                overrides << key + QLatin1Char('=') + kv.section(QLatin1Char('='), 1);
        }
    }
    // The command line wins over the file whatever the order.
    for (const QString &kv : overrides) {
        const int eq = kv.indexOf(QLatin1Char('='));
        // Drops an override without '=' or with an empty key; "key=" is kept and sets an empty
        // value. Of two for one key the later wins.
        if (eq > 0)
            s.set(kv.left(eq), kv.mid(eq + 1));
    }
    return s;
}

QString Settings::text(const QString &key, const QString &fallback) const
{
    return m_values.value(key, fallback);
}

int Settings::number(const QString &key, int fallback) const
{
    bool ok = false;
    // A missing key reads as empty text, which toInt rejects, so it takes the fallback just as
    // malformed text does.
    const int v = m_values.value(key).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

bool Settings::flag(const QString &key, bool fallback) const
{
    if (!m_values.contains(key))
        return fallback;
    const QString v = m_values.value(key).trimmed().toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("on"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("off"))
        return false;
    // Words outside both lists, empty text included, give the fallback.
    return fallback;
}

void Settings::set(const QString &key, const QString &value)
{
    m_values.insert(key, value);
}

} // namespace platform
