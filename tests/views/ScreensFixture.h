#pragma once
// What the screen tests share: a fresh controller pointed at a stand-in, the provider's
// endpoints on that stand-in, a secure store in memory, a device that counts quits, a phone
// sized screen stack, and screenshots.

#include "ControllerFixture.h"
#include "ProviderPages.h"
#include "TestMain.h"

#include "platform/core/Device.h"
#include "platform/core/SecureStore.h"
#include "platform/ui/ViewNavigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace testsupport {

class CountingDevice : public platform::Device
{
public:
    int quits = 0;
    int keepAwakeRequests = 0;
    bool setKeepAwake(bool on) override
    {
        keepAwakeRequests += on ? 1 : 0;
        return false;
    }
    void quit() override { ++quits; }
};

struct ScreensFixture : ControllerFixture
{
    CountingDevice *device = new CountingDevice;
    platform::MemorySecureStore *store = new platform::MemorySecureStore;
    platform::ui::ViewNavigator *nav = nullptr;

    explicit ScreensFixture(const QString &base) : ControllerFixture(base + QStringLiteral("/"))
    {
        auto *s = platform::Services::get<platform::Settings>();
        s->set(QStringLiteral("oauth_auth_url"), base + QStringLiteral("/o/oauth2/auth"));
        s->set(QStringLiteral("oauth_token_url"), base + QStringLiteral("/o/oauth2/token"));
        s->set(QStringLiteral("oauth_userinfo_url"), base + QStringLiteral("/oauth2/v1/userinfo"));
        platform::Services::provide<platform::Device>(device);
        platform::Services::provide<platform::SecureStore>(store);
        // The controller's addresses follow the settings it was made with.
        controller();
        nav = new platform::ui::ViewNavigator;
        nav->setFixedSize(480, 800); // a phone window of density class 240
        nav->show();
    }
    ~ScreensFixture()
    {
        delete nav;
    }

    // Settles the stack and the zero-delay timers.
    void settle()
    {
        nav->processPending();
        timers->runDue();
        nav->processPending();
    }

    void storeTokens(const QString &access, double expiresIn, const QString &refresh)
    {
        const QJsonObject o{{"access_token", access}, {"expires_in", expiresIn}, {"refresh_token", refresh}};
        bool done = false;
        store->write(QStringLiteral("token"), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)),
                     nullptr, [&](bool) { done = true; });
        QTRY_VERIFY(done);
    }
    QJsonObject storedTokens()
    {
        bool done = false;
        QString value;
        store->read(QStringLiteral("token"), nullptr, [&](bool found, const QString &v) {
            done = true;
            value = found ? v : QString();
        });
        for (int i = 0; i < 100 && !done; ++i)
            QTest::qWait(10);
        return QJsonDocument::fromJson(value.toUtf8()).object();
    }
    double nowSeconds() const { return timers->now().toMSecsSinceEpoch() / 1000.0; }
};

inline void saveScreenshot(QWidget *w, const QString &name)
{
    const QString dir = screenshotDir();
    QDir().mkpath(dir);
    // As the event loop would before the screen is painted: pending layouts first.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(w->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
}

} // namespace testsupport
