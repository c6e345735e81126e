#pragma once
// The names the stand-in shows for a member's country id and language code ("" when unknown).

#include <QString>

namespace service {

class Service;

QString countryName(Service &s, const QString &id);
QString languageName(Service &s, const QString &code);

} // namespace service
