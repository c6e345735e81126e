/*
 * Records a camera take to a media server, has the web server import it, and then lets the user
 * save, play or remove it. The deciphered parameters give the addresses and ids; without them
 * there is no connection and recording is refused. A take runs from startRecord() through
 * stopRecord() and the end of its publication to sendImport(), whose reply fills encoded and
 * resourceId. These two, with m_takeSaved, describe the take now held, and the dialog, playback
 * and removal work from them. Starting a new take removes a held one that was not saved.
 */
#include "snapshot.h"

#include "components/Encrypter.h"
#include "components/shotPlayer.h"
#include "platform/core/Services.h"
#include "platform/media/Camera.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/Microphone.h"
#include "platform/media/ProgressivePlayer.h"
#include "platform/media/StreamPublisher.h"
#include "platform/media/VideoView.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/web/Client.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>
#include <cmath>

using platform::Value;
namespace media = platform::media;
namespace rtmp = platform::rtmp;
namespace web = platform::web;

namespace recorder {

namespace {

const QString kRed = QStringLiteral("#FF0000");
const QString kGreen = QStringLiteral("#00FF00");
const QString kBlue = QStringLiteral("#0000CC");

// Strict parsing refuses malformed addresses instead of repairing them. The check guards both the
// root parameter and the link that is played.
bool isWebAddress(const QString &address)
{
    const QUrl u(address, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString codeOf(const Value &info)
{
    return info.field(QStringLiteral("code")).toText();
}

} // namespace

// Builds the widgets only. Parameters, connection and camera preview wait for initVars(), which
// runs when the event loop is reached.
snapshot::snapshot(const QString &values, const QString &alphabet, media::MediaDevices *devices, PageBridge *bridge,
                   QWidget *parent)
    : QWidget(parent), m_values(values), m_alphabet(alphabet), m_devices(devices), m_bridge(bridge)
{
    // Shares the program's timers if they are provided, else makes its own, which go with the
    // window.
    m_timers = platform::Services::tryGet<platform::Timers>();
    if (!m_timers)
        m_timers = new platform::RealTimers(this);
    m_web = new web::Client(this);
    setObjectName(QStringLiteral("snapshot"));
    setFixedSize(kWidth, kHeight);

    previewContainer = new QWidget(this);
    previewContainer->setObjectName(QStringLiteral("previewContainer"));
    previewContainer->setGeometry(9, 4, 372, 285);
    playerRecord = new media::VideoView(372, 285, this);
    playerRecord->setObjectName(QStringLiteral("playerRecord"));
    // Lies exactly over previewContainer and is created later, so it covers it. That is why play()
    // has to hide this view before the playback can be seen.
    playerRecord->setGeometry(9, 4, 372, 285);
    playerRecord->installEventFilter(this);

    indicator = new QLabel(this);
    indicator->setObjectName(QStringLiteral("indicator"));
    QFont bold = indicator->font();
    bold.setBold(true);
    indicator->setFont(bold);
    indicator->setGeometry(9, 293, 372, 16);

    playControl = new QPushButton(QStringLiteral("Stop playing"), this);
    playControl->setObjectName(QStringLiteral("playControl"));
    playControl->setGeometry(144, 311, 150, 24);
    recControl = new QPushButton(RecordBtn, this);
    recControl->setObjectName(QStringLiteral("recControl"));
    // Created after playControl and laid over most of it (x 140 to 250 against 144 to 294), so
    // hiding this button uncovers "Stop playing".
    recControl->setGeometry(140, 311, 110, 24);
    connect(recControl, &QPushButton::clicked, this, &snapshot::toogleRecord);
    // The lambda drops the signal's bool, so onPlayStatus() runs with its default argument.
    connect(playControl, &QPushButton::clicked, this, [this] { onPlayStatus(); });

    debugArea = new QTextEdit(this);
    debugArea->setObjectName(QStringLiteral("debugArea"));
    debugArea->setReadOnly(true);
    debugArea->setGeometry(0, 95, 389, 194);
    auto *opacity = new QGraphicsOpacityEffect(debugArea);
    opacity->setOpacity(0.3);
    debugArea->setGraphicsEffect(opacity);
    debugArea->hide();

    // Run once the layout is complete.
    QTimer::singleShot(0, this, &snapshot::initVars);
}

snapshot::~snapshot()
{
    if (m_dialog)
        m_dialog->disconnect(this);
    // Ends a running take or playback while the window's members still exist.
    closeStream();
}

qint64 snapshot::roundHalfUp(double x)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
    return qint64(std::floor(x + 0.5));
}

qint64 snapshot::takeNumber(double fraction)
{
    // Scales a fraction to a whole number of up to 11 digits: 0.5 gives 50000000000. A fraction
    // just under 1 can round up to 100000000000, which has 12.
    return roundHalfUp(fraction * 100000000000.0);
}

QString snapshot::valuesFromAddress(const QString &address)
{
    const QUrl url(address);
    // The query is split while still encoded, so an encoded "&" stays inside its value:
    // "values=a%26b" gives "a&b". Decoding first would cut it in two. The first "values=" pair
    // decides.
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &pair : query.split(QLatin1Char('&'))) {
        if (pair.startsWith(QLatin1String("values=")))
            return QUrl::fromPercentEncoding(pair.mid(7).toLatin1()); // "+" stays "+"
    }
    return {};
}

// Reads the arguments in any order, skipping the program name at index 0. A non-empty --values
// wins over an address, and of several addresses the first counts.
snapshot::Start snapshot::startArguments(const QStringList &arguments)
{
    Start start;
    QString address;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a.startsWith(QLatin1String("--values=")))
            start.values = a.mid(9);
        else if (a.startsWith(QLatin1String("--page-callback=")))
            start.pageCallback = a.mid(16);
        else if (a == QLatin1String("--set") || a == QLatin1String("--config"))
            ++i; // the settings' own arguments
        else if (!a.startsWith(QLatin1String("--")) && address.isEmpty())
            address = a;
    }
    if (start.values.isEmpty() && !address.isEmpty())
        start.values = valuesFromAddress(address);
    return start;
}

// Gives either a checked set of parameters or an empty one with the reason in why, if given.
// decode() relies on empty meaning failure.
web::Variables snapshot::readParams(const QString &deciphered, QString *why)
{
    const auto fail = [why](const QString &w) {
        if (why)
            *why = w;
        return web::Variables();
    };
    if (deciphered.isEmpty())
        return fail(QStringLiteral("empty"));
    QString error;
    // The pairs are separated by "|" and become an ordinary URL-encoded form before decoding. A
    // "|" inside a value has to be written as %7C, which the replacement leaves alone.
    const web::Variables params = web::Variables::decode(components::Encrypter::str_replace(deciphered, QStringLiteral("|"),
                                                                                           QStringLiteral("&"))
                                                             .toUtf8(),
                                                         &error);
    if (!error.isEmpty())
        return fail(error);
    static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]+$"));
    const QString root = params.field(QStringLiteral("root")).toText();
    const QUrl server(params.field(QStringLiteral("serverUrl")).toText(), QUrl::StrictMode);
    if (!isWebAddress(root))
        return fail(QStringLiteral("root is not an http or https address"));
    // The scheme must be exactly rtmp, in any case of letters; rtmps is refused.
    if (server.scheme().toLower() != QLatin1String("rtmp") || server.host().isEmpty())
        return fail(QStringLiteral("serverUrl is not an rtmp address"));
    // The id becomes the beginning of the published file name, and is also sent in the connect
    // call and the import form.
    if (!id.match(params.field(QStringLiteral("streamId")).toText()).hasMatch())
        return fail(QStringLiteral("streamId is not an id"));
    if (!id.match(params.field(QStringLiteral("vipchat")).toText()).hasMatch())
        return fail(QStringLiteral("vipchat is not an id"));
    return params;
}

void snapshot::initVars()
{
    // A second call does nothing, so there is one connection and one preview.
    if (m_started)
        return;
    m_started = true;
    // Comes before the preview because it decides whether logging is on; the preview's first
    // messages would otherwise be lost.
    decode();
    media::Camera *camera = m_devices ? m_devices->camera(QStringLiteral("0")) : nullptr;
    new components::shotPlayer(playerRecord, camera, [this](const QString &m) { log(m); }, this);
}

void snapshot::decode()
{
    const QString text = components::Encrypter::decrypt(m_values, m_alphabet);
    QString why;
    const web::Variables params = readParams(text, &why);
    if (params.isEmpty())
        return; // a failed decode: no parameters, no log, no connection
    m_params = params;
    bool isNumber = false;
    // The text is read as a number, so "1", " 1 " and "1.0" turn the log on, while "true" does
    // not.
    const double debug = params.field(QStringLiteral("debug")).toText().trimmed().toDouble(&isNumber);
    if (params.has(QStringLiteral("debug")) && isNumber && debug == 1) {
        m_logOn = true;
        debugArea->show();
        debugArea->raise();
    }
    // Base of the import, removal and playback addresses, set once the parameters have passed the
    // checks.
    rootUrl = params.field(QStringLiteral("root")).toText();
    log(QStringLiteral("decode(): decrypted: ") + components::Encrypter::str_replace(text, QStringLiteral("|"), QStringLiteral("&")),
        QStringLiteral("#00DD33"));
    red5connect(params.field(QStringLiteral("serverUrl")).toText(), params.field(QStringLiteral("streamId")).toText());
}

void snapshot::red5connect(const QString &address, const QString &uid)
{
    log(QStringLiteral("red5connect(): connecting to: ") + address + QStringLiteral(", uid: ") + uid);
    nc = new rtmp::NetConnection(this);
    // Encoding 0 is AMF0. It is set before connecting, as is the status handler, so that the first
    // status is not missed.
    nc->setObjectEncoding(0);
    connect(nc, &rtmp::NetConnection::netStatus, this, &snapshot::netStatusHandler);
    nc->connect(address, Value(uid));
}

void snapshot::netStatusHandler(const Value &info)
{
    // Statuses are only logged. startRecord() asks the connection itself whether it is up.
    log(QStringLiteral("netStatusHandler() event.info.code: ") + codeOf(info));
}

void snapshot::toogleRecord()
{
    log(QStringLiteral("toogleRecord(): recording now: ") + (recordingNow ? QStringLiteral("true") : QStringLiteral("false")));
    if (!recordingNow)
        startRecord();
    else
        stopRecord();
}

// Starts a take in a fixed order: check the devices and connection, drop an unsaved take, set up
// the camera, name the file, close old streams, publish. When a check fails, nothing has been
// changed yet.
void snapshot::startRecord()
{
    media::Camera *camera = m_devices ? m_devices->camera(QStringLiteral("0")) : nullptr;
    media::Microphone *microphone = m_devices ? m_devices->microphone() : nullptr;
    if (!nc || !nc->connected() || !camera || !microphone) {
        log(QStringLiteral("startRecord(): not possible: ")
                + (!nc || !nc->connected() ? QStringLiteral("no media-server connection")
                                            : !camera ? QStringLiteral("no camera") : QStringLiteral("no microphone")),
            kRed);
        return;
    }
    log(QStringLiteral("startRecord(), previous record: ") + encoded);
    // A take handed to the page stays on the server; one that was not saved is removed before the
    // next begins.
    if (!encoded.isEmpty() && !m_takeSaved)
        removeRecord();
    log(QStringLiteral("startRecord(): showing camera."));
    // Sets cam and mic, which the publisher takes below. It also enables the record button, so the
    // button must be disabled after this call, not before.
    showCamera();
    // With streamId "ab7" and the number 12345678901 the name is "ab7_12345678901"; sendImport()
    // adds ".flv".
    filename = params().field(QStringLiteral("streamId")).toText() + QLatin1Char('_')
               + QString::number(takeNumber(QRandomGenerator::global()->generateDouble()));
    log(QStringLiteral("startRecord(): filename: ") + filename);
    recordingNow = true;
    recControl->setText(QStringLiteral("Stop record"));
    recControl->setEnabled(false);
    // Until this timer fires the button stays disabled, so a quick second click cannot stop the
    // take at once.
    enableBtnInt = m_timers->once(kEnableMs, this, [this] { enableBtn(); });
    // Has to come before the new stream is made, since it closes whatever ns and m_publisher hold.
    // It also ends a playback.
    closeStream();
    // showCamera() has just switched the loopback on; it ends here so that the take's own
    // publisher takes over the camera.
    previewLoopback(false);
    ns = new rtmp::NetStream(nc, this);
    connect(ns, &rtmp::NetStream::netStatus, this, &snapshot::netStreamHandler);
    m_publisher = new media::StreamPublisher(ns, ns);
    m_publisher->attachCamera(cam);
    m_publisher->attachAudio(mic);
    // The "record" type asks the server to store the stream under this name. Camera and microphone
    // are attached before, so the take has them from its start.
    ns->publish(filename, QStringLiteral("record"));
    setIndicator(QStringLiteral("recording"), kRed);
}

void snapshot::enableBtn()
{
    enableBtnInt = 0;
    recControl->setEnabled(true);
}

void snapshot::showCamera()
{
    log(QStringLiteral("showCamera();"));
    // The devices are fetched anew each time, so either may be null here; the code below allows
    // for that.
    cam = m_devices ? m_devices->camera(QStringLiteral("0")) : nullptr;
    mic = m_devices ? m_devices->microphone() : nullptr;
    if (mic)
        mic->setGain(100);
    if (cam) {
        cam->setMode(camW, camH, camFPS, true);
        cam->setQuality(0, 90);
        cam->setLoopback(true);
    }
    playerRecord->attachCamera(cam);
    // While a take is publishing, its publisher already uses the camera and no loopback is wanted.
    if (!m_publisher)
        previewLoopback(true);
    recControl->setEnabled(true);
    // Leaves playback: hidden at once, deleted later, and cleared so that play() makes a new view.
    if (previewVideo) {
        previewVideo->hide();
        previewVideo->deleteLater();
        previewVideo = nullptr;
    }
    playerRecord->show();
    log(QStringLiteral("showCamera(): end;"));
}

void snapshot::stopRecord()
{
    log(QStringLiteral("stopRecord(), previous record: ") + encoded);
    recControl->setText(RecordBtn);
    log(QStringLiteral("stopRecord();"));
    recordingNow = false;
    // The publication ends; the import waits for the server's end of it, so that the file
    // is whole, within a bound.
    m_unpublishing = ns;
    // Keeps the name of this take for the import, which is sent only after the wait.
    m_importName = filename;
    // From here m_unpublishing holds the stream, so closeStream() cannot close it while the server
    // is still finishing the file.
    ns = nullptr;
    if (m_publisher)
        m_publisher->deleteLater();
    m_publisher = nullptr;
    previewLoopback(true);
    indicator->clear();
    importRecord();
}

// Asks the server to end the publication and then waits. Either the "NetStream.Unpublish.Success"
// status or the timer leads to sendImport(), whichever comes first. Without a stream to end, the
// import is sent at once.
void snapshot::importRecord()
{
    recControl->setEnabled(false);
    setIndicator(QStringLiteral("importing, please wait..."), kRed);
    if (!m_unpublishing) {
        sendImport();
        return;
    }
    m_unpublishing->unpublish();
    m_timers->cancel(&m_unpublishWait);
    m_unpublishWait = m_timers->once(kUnpublishWaitMs, this, [this] {
        // The timer has fired, so its handle is cleared before sendImport() tries to cancel it.
        m_unpublishWait = 0;
        log(QStringLiteral("importRecord(): no end of the publication from the server"), kRed);
        sendImport();
    });
}

// Cancels the wait and clears m_unpublishing first. A late status then no longer matches in
// netStreamHandler(), and a late timer cannot fire, so each take is imported once.
void snapshot::sendImport()
{
    m_timers->cancel(&m_unpublishWait);
    if (m_unpublishing)
        m_unpublishing->deleteLater(); // closes the server stream
    m_unpublishing = nullptr;
    web::Variables form;
    // Here uid is the streamId; removeRecord() sends vipchat under the same field name.
    form.add(QStringLiteral("uid"), params().field(QStringLiteral("streamId")));
    form.add(QStringLiteral("vipchat"), params().field(QStringLiteral("vipchat")));
    form.add(QStringLiteral("import"), 1);
    form.add(QStringLiteral("fileName"), m_importName + QStringLiteral(".flv"));
    m_web->post(QUrl(rootUrl + QStringLiteral("/res/recordImport.php")), form, web::Format::Text)
        ->onReply(this, [this](const web::Reply &r) { importResponse(r); })
        ->onFailure(this, [this](const web::Failure &f) { importFault(f); });
    log(QStringLiteral("importRecord(): vars: ") + QString::fromUtf8(form.encoded()));
}

void snapshot::importResponse(const web::Reply &reply)
{
    log(QStringLiteral("importResponse(): String(event.result): ") + reply.text(), kRed);
    QString error;
    const web::Variables vars = web::Variables::decode(reply.body.trimmed(), &error);
    bool isNumber = false;
    const double ok = vars.field(QStringLiteral("ok")).toText().trimmed().toDouble(&isNumber);
    // The field ok is both the success flag and the resource id: "ok=57&enc=abc" gives resourceId
    // 57 and encoded "abc". An undecodable reply, a text that is no number, or 0 counts as a
    // failure and leaves the take held before untouched.
    if (error.isEmpty() && isNumber && ok > 0) {
        setIndicator(QStringLiteral("Successfully imported"), kGreen);
        resourceId = ok;
        encoded = vars.field(QStringLiteral("enc")).toText();
        m_takeSaved = false;
    } else {
        setIndicator(QStringLiteral("Import failed"), kRed);
    }
    // importRecord() disabled the button, so success and failure must both enable it again, as
    // importFault() does.
    recControl->setEnabled(true);
}

void snapshot::importFault(const web::Failure &failure)
{
    log(QStringLiteral("importFault();"), QStringLiteral("#ff0000"));
    log(failure.text, QStringLiteral("#ff0000"));
    setIndicator(QStringLiteral("Import failed"), kRed);
    recControl->setEnabled(true);
}

void snapshot::removeRecord()
{
    log(QStringLiteral("removeRecord(); "), QStringLiteral("#ff0000"));
    // Goes back to the live picture, closing the view of a take that may just have been played.
    showCamera();
    // The code travels with the request, because encoded may belong to another take when the reply
    // arrives.
    const QString code = encoded;
    web::Variables form;
    form.add(QStringLiteral("uid"), params().field(QStringLiteral("vipchat")));
    form.add(QStringLiteral("recordDelete"), code);
    m_web->post(QUrl(rootUrl + QStringLiteral("/res/recordRemove.php")), form, web::Format::Text)
        ->onReply(this, [this, code](const web::Reply &r) { removeResponse(r, code); })
        ->onFailure(this, [this](const web::Failure &f) { removeFault(f); });
    setIndicator(QStringLiteral("Removing record..."), kBlue);
}

void snapshot::removeResponse(const web::Reply &reply, const QString &code)
{
    log(QStringLiteral("removeResponse(): ") + reply.text(), kRed);
    setIndicator(QStringLiteral("Successfully removed"), kGreen);
    // If "abc" was removed but encoded is "def" by now, the newer take stays held.
    if (encoded == code) {
        // The removed take is no longer held.
        encoded.clear();
        resourceId = 0;
        m_takeSaved = false;
    }
}

void snapshot::removeFault(const web::Failure &failure)
{
    log(QStringLiteral("removeFault();"), QStringLiteral("#ff0000"));
    log(failure.text, QStringLiteral("#ff0000"));
    // encoded is left as it is, so the take still counts as held and its removal can be asked for
    // again.
    setIndicator(QStringLiteral("Remove failed"), kRed);
}

// Reached from the "Stop playing" button and from the end of a playback; offers what to do with
// the take.
void snapshot::onPlayStatus(const Value &info)
{
    log(QStringLiteral("onPlayStatus(): ") + (info.isMissing() ? QStringLiteral("null") : info.debugString()));
    if (recordingNow) {
        // Play would close the take's stream and lose the take.
        log(QStringLiteral("onPlayStatus(): recording, no dialog"));
        return;
    }
    // previewRecord() hid this button for the playback.
    recControl->show();
    if (m_dialog)
        return; // one dialog at a time
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("askDialog"));
    box->setWindowTitle(QStringLiteral("What to do?"));
    box->setText(QStringLiteral("You can save the video now or play it before or delete it and try again."));
    for (const QString &name : {QStringLiteral("Save"), QStringLiteral("Play"), QStringLiteral("Remove")}) {
        // The three buttons have the same role, so the answer is told by the name caught in each
        // handler, not by the box's result.
        QPushButton *b = box->addButton(name, QMessageBox::AcceptRole);
        b->setObjectName(name);
        b->setFixedWidth(120);
        connect(b, &QPushButton::clicked, this, [this, name] { askhandler(name); });
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_dialog = box;
    // Returns at once, so network and media events go on while the question is open.
    box->open();
    emit dialogOpened();
}

void snapshot::askhandler(const QString &answer)
{
    // The dialog is closed and forgotten before the answer is acted on, so that a playback started
    // here can open the next one when it ends.
    if (m_dialog) {
        m_dialog->disconnect(this);
        m_dialog->close();
        m_dialog = nullptr;
    }
    log(QStringLiteral("askhandler(): answer: ") + answer);
    log(QStringLiteral("askhandler(): encoded: ") + encoded, kRed);
    // Without an imported take there is no code to play or remove and no id to hand over.
    if (encoded.isEmpty()) {
        log(QStringLiteral("askhandler(): no take held"), kRed);
        return;
    }
    if (answer == QLatin1String("Play")) {
        previewRecord();
    } else if (answer == QLatin1String("Save")) {
        // The take counts as saved only if the page can be called. Otherwise it stays unsaved, and
        // the next startRecord() removes it.
        if (m_bridge && m_bridge->available()) {
            m_bridge->call(QStringLiteral("top.videoReady"), {Value(resourceId)});
            m_takeSaved = true;
        }
    } else if (answer == QLatin1String("Remove")) {
        removeRecord();
    }
}

void snapshot::previewRecord()
{
    // Uncovers "Stop playing". That button leads to onPlayStatus(), which shows this one again,
    // also when loading the link has failed.
    recControl->hide();
    setIndicator(QStringLiteral("Playing"), kBlue);
    loadUrl();
}

void snapshot::loadUrl()
{
    // Encoding keeps characters such as "+", "=" and "&" inside the value: "a+b=" is sent as
    // "a%2Bb%3D".
    const QString address = rootUrl + QStringLiteral("/res/res.php?res=") + QString::fromLatin1(QUrl::toPercentEncoding(encoded));
    log(QStringLiteral("loadUrl(): vars: ") + address);
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        log(QStringLiteral("loadUrl(): unable to load requested url."), QStringLiteral("#ff0000"));
        return;
    }
    m_web->get(url, {}, web::Format::Text)
        ->onReply(this, [this](const web::Reply &r) { urlHandler(r); })
        ->onFailure(this, [this](const web::Failure &f) {
            // The failures differ only in what is logged; no playback starts and the take stays
            // held.
            if (f.kind == web::Failure::Kind::BadAddress)
                log(QStringLiteral("loadUrl(): unable to load requested url."), QStringLiteral("#ff0000"));
            else if (f.kind == web::Failure::Kind::Security)
                log(QStringLiteral("securityErrorHandler: ") + f.text, kRed);
            else
                log(QStringLiteral("ioErrorHandler: ") + f.text, kRed);
        });
}

void snapshot::urlHandler(const web::Reply &reply)
{
    const web::Variables vars = web::Variables::decode(reply.body.trimmed());
    link_to_video = vars.field(QStringLiteral("link")).toText();
    log(QStringLiteral("urlHandler(): link=") + link_to_video, kGreen);
    play();
}

void snapshot::play()
{
    const QString address = link_to_video + QStringLiteral(".flv");
    log(QStringLiteral("play(): fileUrl: ") + address);
    // The link comes from a server reply, so it is checked before use, and before closeStream(),
    // so that a bad link leaves a running playback alone.
    if (!isWebAddress(link_to_video)) {
        log(QStringLiteral("play(): not an http or https address, nothing plays"), kRed);
        return;
    }
    // Must precede the new player, because it also stops and drops the one in m_playback.
    closeStream();
    auto *player = new media::ProgressivePlayer(this);
    m_playback = player;
    // The player is caught in both handlers so that playbackEnded() can tell two signals of one
    // playback from those of another.
    connect(player, &media::ProgressivePlayer::netStatus, this, [this, player](const Value &info) {
        netStreamHandler(info);
        if (codeOf(info) == QLatin1String("NetStream.Play.Stop"))
            playbackEnded(player);
    });
    connect(player, &media::ProgressivePlayer::playStatus, this, [this, player](const Value &info) {
        log(QStringLiteral("onPlayStatus: ") + codeOf(info));
        playbackEnded(player);
    });
    player->setBufferTime(kBufferSeconds);
    if (!previewVideo) {
        previewVideo = new media::VideoView(previewContainer->width(), previewContainer->height(), previewContainer);
        previewVideo->setObjectName(QStringLiteral("previewVideo"));
    }
    player->setView(previewVideo);
    player->play(QUrl(address));
    // The recording view lies on top of the playback view, so it has to go.
    playerRecord->hide();
    previewVideo->show();
}

void snapshot::playbackEnded(media::ProgressivePlayer *player)
{
    // The stop status and the play-status callback of one end count once.
    if (m_playbackEnded == player)
        return;
    m_playbackEnded = player;
    onPlayStatus();
}

void snapshot::netStreamHandler(const Value &info)
{
    const QString code = codeOf(info);
    log(QStringLiteral("netStreamHandler(): ") + code);
    // Players report here too. The sender check lets only the stream whose end is awaited start
    // the import.
    if (code == QLatin1String("NetStream.Unpublish.Success") && sender() == m_unpublishing)
        sendImport();
}

// Drops the current take's stream, its publisher and any playback, and can be called when there
// are none. A stream already waiting in m_unpublishing is not touched.
void snapshot::closeStream()
{
    if (ns) {
        ns->close();
        ns->deleteLater();
    }
    ns = nullptr;
    if (m_publisher)
        m_publisher->deleteLater();
    m_publisher = nullptr;
    if (m_playback) {
        // Disconnected before stopping, so that a stop made by the program does not count as the
        // end of a playback and open the dialog.
        m_playback->disconnect(this);
        m_playback->stop();
        m_playback->deleteLater();
    }
    m_playback = nullptr;
}

void snapshot::playerHandler(const QString &state)
{
    log(QStringLiteral("playerHandler(): state: ") + state);
}

bool snapshot::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == playerRecord && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        playerHandler(event->type() == QEvent::Show ? QStringLiteral("shown") : QStringLiteral("hidden"));
    // The event is only watched and then passed on, so the view still handles its own showing and
    // hiding.
    return QWidget::eventFilter(watched, event);
}

void snapshot::previewLoopback(bool on)
{
    // Switching on without a camera also drops the loopback. Otherwise one publisher without a
    // stream is made when needed and given the current camera.
    if (!on || !cam) {
        delete m_loopback;
        return;
    }
    if (!m_loopback)
        m_loopback = new media::StreamPublisher(nullptr, this);
    m_loopback->attachCamera(cam);
}

void snapshot::setIndicator(const QString &text, const QString &colour)
{
    indicator->setText(text);
    indicator->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
}

void snapshot::log(const QString &message, const QString &colour)
{
    // Logging is off until decode() finds debug set to 1; messages before that are neither kept
    // nor signalled.
    if (!m_logOn)
        return;
    static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    // The colour goes into the markup unescaped, so anything but "#" and six hex digits becomes
    // black: "#00DD33" passes, "red" does not. The message itself is escaped.
    const QString c = rgb.match(colour).hasMatch() ? colour : QStringLiteral("#000000");
    m_logLines.prepend(QStringLiteral("<font color='") + c + QStringLiteral("'>") + message.toHtmlEscaped()
                       + QStringLiteral("</font><br>"));
    // The newest line is in front, so the oldest ones are cut from the end.
    while (m_logLines.size() > kLogLines)
        m_logLines.removeLast();
    debugArea->setHtml(m_logLines.join(QString()));
    emit logged(message);
}

} // namespace recorder
