// snapshot: the web recorder.
//   snapshot --values=TEXT [--page-callback=URL] [--synthetic_camera=true] [--set key=value]
//   snapshot 'http://host/page?values=TEXT' [--page-callback=URL]
// Settings (--set or a --config file): recorder_alphabet, recorder_shift, recorder_string_line.

#include "PageBridge.h"
#include "components/Encrypter.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"
#include "platform/media/MediaDevices.h"
#include "snapshot.h"

#include <QApplication>
#include <cstdio>

using recorder::components::Encrypter;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("snapshot"));
    const QStringList args = QApplication::arguments();

    // Picks out the recorder's own arguments; the settings below read the same list for theirs.
    const recorder::snapshot::Start start = recorder::snapshot::startArguments(args);

    QString error;
    auto *settings = new platform::Settings(platform::Settings::fromArguments(args, &error));
    // A settings error is reported, but the start goes on with what was read.
    if (!error.isEmpty())
        std::fprintf(stderr, "snapshot: %s\n", qPrintable(error));
    const QString alphabet = settings->text(QStringLiteral("recorder_alphabet"), Encrypter::defaultAlphabet);
    const int shift = settings->number(QStringLiteral("recorder_shift"), Encrypter::defaultShift);
    // decrypt() adds the alphabet's length only once, so the shift must stay below it. With 10
    // characters and a shift of 9, position 1 gives -9 and wraps to 1; a shift of 10 would give 0
    // and the character would be dropped.
    if (alphabet.isEmpty() || shift < 0 || shift >= alphabet.size()) {
        std::fprintf(stderr, "snapshot: recorder_shift must be at least 0 and less than the alphabet's length\n");
        return 2;
    }
    // Must be set before the event loop runs, since the window deciphers its values in the loop's
    // first turns.
    Encrypter::encStep = shift;
    Encrypter::stringLine = settings->text(QStringLiteral("recorder_string_line"), Encrypter::defaultStringLine);

    platform::Services::provide<platform::Settings>(settings);
    auto *timers = new platform::RealTimers;
    platform::Services::provide<platform::Timers>(timers);
    // The devices are given the timers, so those must exist first.
    auto *devices = platform::media::MediaDevices::fromSettings(*settings, timers);
    platform::Services::provide<platform::media::MediaDevices>(devices);

    int rc = 0;
    {
        // The window goes before the services it uses.
        recorder::CallbackPageBridge bridge{QUrl(start.pageCallback)};
        // The window looks up the timers while it is constructed, so they must be provided by now.
        // It keeps a pointer to the bridge, which is declared before it and so destroyed after it.
        recorder::snapshot window(start.values, alphabet, devices, &bridge);
        window.setWindowTitle(QStringLiteral("snapshot"));
        window.show();
        rc = app.exec();
    }
    platform::Services::clear();
    return rc;
}
