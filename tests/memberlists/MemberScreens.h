#pragma once
// What the member screen tests share: a signed-in member on the controller, without the
// sign-in pages, and the stand-in's rows as the list and media screens read them.

#include "../views/ScreensFixture.h"

#include "components/mClass.h"
#include "platform/core/Value.h"

#include <QJsonArray>
#include <QJsonObject>

namespace testsupport {

// The controller as the sign-in leaves it for a member.
inline components::vipDetailPtr signInAs(components::mClass *c, const QString &vipchat, bool expired = false,
                                          const platform::Value &bought = platform::Value::array())
{
    c->vipchat = vipchat;
    auto d = components::vipDetailPtr::create();
    d->vip = vipchat;
    d->expired = expired ? 1 : 0;
    d->bought_resources = bought;
    c->vipDetail = d;
    return d;
}

// n member rows, "M1".."Mn" (ids from `first`), without avatar.
inline QJsonArray memberRows(int n, int first = 1)
{
    QJsonArray rows;
    for (int i = 0; i < n; ++i)
        rows.append(QJsonObject{{"user_id", QString::number(first + i)},
                                {"user_nickname", QStringLiteral("M%1").arg(first + i)},
                                {"resource_fileName", QJsonValue::Null},
                                {"user_sex", "0"},
                                {"country", "Germany"},
                                {"state", ""},
                                {"user_birthday", "1990"}});
    return rows;
}

} // namespace testsupport
