/*
 * Turns stored codes into the names shown for countries, states and languages. Country names come
 * from a linear search of the sample data, state and language names from single-row database
 * queries. Each lookup gives an empty string when nothing matches.
 */
#include "MemberNames.h"

#include "Service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>

namespace service {

QString countryName(Service &s, const QString &id)
{
    for (const QJsonValue &c : s.sampleData().value(QStringLiteral("countries")).toArray())
        if (c.toObject().value(QStringLiteral("id")).toString() == id)
            return c.toObject().value(QStringLiteral("name")).toString();
    return QString();
}

QString stateName(Service &s, const QString &country, const QString &state)
{
    if (state.isEmpty())
        return QString();
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT name FROM states WHERE country = ? AND id = ?"));
    q.addBindValue(country);
    // Bound as a number; text that does not read as one becomes 0.
    q.addBindValue(state.toInt());
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

QString languageName(Service &s, const QString &code)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT name FROM languages WHERE code = ?"));
    q.addBindValue(code);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

} // namespace service
