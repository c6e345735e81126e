// The client: settings from the command line, the real services, the shell.

#include "vemora_android.h"

#include "platform/core/Device.h"
#include "platform/core/LocalStore.h"
#include "platform/core/SecureStore.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"
#include "platform/media/MediaDevices.h"
#include "platform/ui/DesktopBrowser.h"
#include "views/chooseLangView.h"
#ifdef WITH_WEBENGINE
#include "platform/ui/WebEngineView.h"
#endif

#include <QApplication>
#include <QNetworkAccessManager>
#include <cstdio>

int main(int argc, char **argv)
{
    using namespace platform;
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QString error;
    const Settings settings = Settings::fromArguments(args, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "vemora_android: %s\n", qPrintable(error));
        return 2;
    }
#ifdef WITH_WEBENGINE
    ui::prepareWebEngine();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vemora_android"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.3"));

    Services::provide<Settings>(new Settings(settings));
    auto *timers = new RealTimers;
    Services::provide<Timers>(timers);
    Services::provide<LocalStores>(new LocalStores(settings.text(QStringLiteral("store_dir"))));
    Services::provide<SecureStore>(new KeychainSecureStore(QStringLiteral("vemora_android")));
    Services::provide<Browser>(new ui::DesktopBrowser);
    Services::provide<Device>(new Device);
    Services::provide<QNetworkAccessManager>(new QNetworkAccessManager);
    Services::provide<media::MediaDevices>(media::MediaDevices::fromSettings(settings, timers));
#ifdef WITH_WEBENGINE
    Services::provide<ui::WebViewFactory>(new ui::WebEngineViewFactory);
#endif

    int rc;
    {
        vemora_android shell(chooseLangView::spec());
        shell.show();
        rc = app.exec();
    }
    Services::clear();
    return rc;
}
