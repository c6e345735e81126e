#pragma once
// A fresh controller per test: the test-only door to the controller's one instance.

#include "components/mClass.h"
#include "platform/core/Browser.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>
#include <utility>

struct mClassTestAccess
{
    static void reset()
    {
        delete components::mClass::s_instance;
        components::mClass::s_instance = nullptr;
    }
    // A controller beside the process's one instance, for tests of two chat users in one
    // process; the caller owns it.
    static components::mClass *another()
    {
        components::mClass *kept = std::exchange(components::mClass::s_instance, nullptr);
        components::mClass *made = components::mClass::getInstance();
        components::mClass::s_instance = kept;
        return made;
    }
    static void setForbiddenList(components::mClass *c, const platform::Value &rows) { c->setForbiddenList(rows); }
    static int findForbiddenwords(components::mClass *c, const QString &text) { return c->findForbiddenwords(text); }
    static void getUserListLoaded(components::mClass *c, const QByteArray &reply) { c->getUserListLoaded(reply); }
};

namespace testsupport {

// Fills the registry with virtual timers, settings pointed at a base address, and a browser
// that records what it was asked to open; drops the controller of the previous test.
struct ControllerFixture
{
    platform::VirtualTimers *timers = nullptr;
    QList<QUrl> opened;

    explicit ControllerFixture(const QString &baseUrl = QStringLiteral("http://127.0.0.1:1/"))
    {
        mClassTestAccess::reset();
        platform::Services::clear();
        timers = new platform::VirtualTimers;
        timers->setWallClock(QDateTime(QDate(2026, 12, 27), QTime(12, 0)));
        platform::Services::provide<platform::Timers>(timers);
        platform::Services::provide<QNetworkAccessManager>(new QNetworkAccessManager);
        auto *settings = new platform::Settings;
        settings->set(QStringLiteral("base_url"), baseUrl);
        platform::Services::provide<platform::Settings>(settings);
        platform::Services::provide<platform::Browser>(new platform::FunctionBrowser([this](const QUrl &u) {
            opened << u;
            return true;
        }));
    }
    ~ControllerFixture()
    {
        mClassTestAccess::reset();
        platform::Services::clear();
    }
    components::mClass *controller() { return components::mClass::getInstance(); }
};

} // namespace testsupport
