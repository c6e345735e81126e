#pragma once
// The names the stand-in shows for a member's country id, state id and language code ("" when
// unknown).

#include <QString>

namespace service {

class Service;

QString countryName(Service &s, const QString &id);
QString stateName(Service &s, const QString &country, const QString &state);
QString languageName(Service &s, const QString &code);

} // namespace service
