// The chat's camera and microphone publisher with the own preview, and the chat's peer group.

#include "components/mClass.h"

#include "components/CirrusConnector.h"
#include "components/GroupClass.h"
#include "components/LPlayer2.h"
#include "components/Red5Connector.h"
#include "components/controls.h"
#include "components/mainChat.h"
#include "platform/core/Services.h"
#include "platform/media/MediaDevices.h"

#include <QLayout>

namespace components {

using platform::Value;

namespace {

// Publishes the user's camera and microphone on the media-server connection and keeps the peer
// group joined through which chat messages arrive. broadcast builds the publisher, and setCamera
// picks a camera for attachCamera, which publishes it and places the preview. On the other side
// connectCirrus opens the group connection, its success leads to setMainGroup, and a closing code
// leads to reconnectCirrus with growing waits. Both sides share the current-pointer rule: a
// replaced connector or group is cleared from its member and disconnected before it is closed, so
// it reports nothing more.
constexpr int kMaxCirrusDelayMs = 30000;

} // namespace

// --- publishing -------------------------------------------------------------------------------

void mClass::broadcast()
{
    // 1
    if (LPlayer2 *p = player) {
        player = nullptr;
        p->stop();
        delete p;
    }
    // 2
    QWidget *area = controls::find(app, QStringLiteral("myPlayer"));
    // Without the myPlayer area on the screen the configured camera size is used.
    const int w = area ? area->width() : myCameraW;
    const int h = area ? area->height() : myCameraH;
    // Made even without a camera; then nothing is attached to it.
    player = new LPlayer2(nConnector ? nConnector->nc : nullptr, QString(), w, h, this);
    auto *devices = platform::Services::tryGet<platform::media::MediaDevices>();
    if (devices && devices->cameraCount() > 0) {
        // 3
        isCamera = 1;
        // The own picture and the camera button call the same toggle, since only one of the two is
        // shown at a time.
        controls::onClick(app, QStringLiteral("myPlayerBorder"), "myCameraVisible", this, [this] { myCameraVisible(); });
        controls::onClick(app, QStringLiteral("camera_btn"), "myCameraVisible", this, [this] { myCameraVisible(); });
        controls::onClick(app, QStringLiteral("mic_btn"), "micBtnEvent", this, [this] { micBtnEvent(); });
        // The button shows the microphone state that outlives the chat screens.
        controls::setPicture(app, QStringLiteral("mic_btn"), isMicrophone ? mic1() : mic2());
        setCamera();
    } else {
        // 4: nothing is published, so there is no microphone to switch.
        isCamera = 0;
        controls::setVisible(app, QStringLiteral("mic_btn"), false);
        controls::setEnabled(app, QStringLiteral("frontCamera_btn"), false);
        controls::setEnabled(app, QStringLiteral("backCamera_btn"), false);
        controls::setVisible(app, QStringLiteral("cameraWarning_lbl"), true);
    }
}

void mClass::setCamera()
{
    auto *devices = platform::Services::tryGet<platform::media::MediaDevices>();
    // With two or more cameras, camera "1" is the front one and is chosen first, and both buttons
    // work. With one camera only "0" is left, so the front button is switched off and the warning
    // shown.
    if (devices && devices->cameraCount() > 1) {
        attachCamera(QStringLiteral("1"));
        controls::setChecked(app, QStringLiteral("frontCamera_btn"), true);
        controls::setEnabled(app, QStringLiteral("frontCamera_btn"), true);
        controls::setEnabled(app, QStringLiteral("backCamera_btn"), true);
        controls::setVisible(app, QStringLiteral("cameraWarning_lbl"), false);
    } else {
        attachCamera(QStringLiteral("0"));
        controls::setChecked(app, QStringLiteral("backCamera_btn"), true);
        controls::setEnabled(app, QStringLiteral("backCamera_btn"), true);
        controls::setEnabled(app, QStringLiteral("frontCamera_btn"), false);
        controls::setVisible(app, QStringLiteral("cameraWarning_lbl"), true);
    }
}

void mClass::attachCamera(const QString &camera)
{
    if (!player)
        return;
    // 1
    player->attachCamera(myCameraW, myCameraH, myCameraFPS, myCameraBW, myCameraQ, true, camera, MystreamId);
    applyMicrophone();
    // 2
    if (QWidget *area = controls::find(app, QStringLiteral("myPlayer")); area && player->video) {
        QWidget *preview = player->video;
        // Clears out previews of earlier publishers, so they do not pile up in the area. The list
        // is a copy, so deleting while walking it does no harm.
        for (QWidget *child : area->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child != preview)
                delete child;
        // A preview already in the area is not moved again, for instance when only the camera
        // changes.
        if (preview->parentWidget() != area) {
            preview->setParent(area);
            if (area->layout())
                area->layout()->addWidget(preview);
            else
                preview->setGeometry(area->rect());
        }
        // Needed after the move, because Qt hides a widget when its parent changes.
        preview->show();
    }
    // 3
    if (QWidget *border = controls::find(app, QStringLiteral("myPlayerBorder")); border && border->isHidden())
        border->show();
    controls::setVisible(app, QStringLiteral("mic_btn"), true);
}

// The publisher sets its own gain on every attach; the button's state wins.
void mClass::applyMicrophone()
{
    // A gain of 20 is on and 0 is muted; muting leaves the publishing itself running.
    if (player)
        player->micVolumeChanged(isMicrophone ? 20 : 0);
}

void mClass::micBtnEvent()
{
    if (!player)
        return;
    // Flipped only with a publisher present, so the picture on the button and the gain stay in
    // step.
    isMicrophone = !isMicrophone;
    controls::setPicture(app, QStringLiteral("mic_btn"), isMicrophone ? mic1() : mic2());
    applyMicrophone();
}

void mClass::myCameraVisible()
{
    if (isCamera != 1)
        return;
    QWidget *border = controls::find(app, QStringLiteral("myPlayerBorder"));
    if (!border)
        return;
    // isHidden tells only whether the border itself was hidden, so a hidden parent does not turn
    // the toggle round.
    const bool show = border->isHidden();
    border->setVisible(show);
    controls::setVisible(app, QStringLiteral("camera_btn"), !show);
}

// --- peer group -------------------------------------------------------------------------------

void mClass::connectCirrus()
{
    timers()->cancel(&cirrusReconnect);
    // Without an address from the start data there is no peer group, and no retry is planned
    // either.
    if (rtmfp_url.isEmpty())
        return;
    if (CirrusConnector *old = nCirrus) {
        nCirrus = nullptr;
        // Disconnected before it is closed, so the old connection's closing status does not start
        // a reconnect against the new one.
        QObject::disconnect(old, nullptr, this, nullptr);
        old->disconnecct();
        old->deleteLater();
    }
    auto *c = new CirrusConnector(this);
    nCirrus = c;
    connect(c, &CirrusConnector::netStatus, this, [this, c](const Value &info) {
        if (c == nCirrus)
            CirrusConnectionHandler(info);
    });
    c->connect(rtmfp_url);
}

void mClass::CirrusConnectionHandler(const Value &info)
{
    const QString code = info.toText();
    if (code == QLatin1String("NetConnection.Connect.Success")) {
        setMainGroup();
    } else if (closesConnection(code)) {
        reconnectCirrus();
    } else if (code == QLatin1String("NetGroup.Connect.Success")) {
        // The wait is reset on joining the group, not on connecting. A connection that succeeds
        // but drops before the join therefore keeps lengthening its waits.
        cirrusDelayMs = 1000;
        controls::setEnabled(app, QStringLiteral("txt_input"), true);
    }
}

void mClass::reconnectCirrus()
{
    disconnect_nCirrus();
    if (stopChat)
        return;
    // Each failure in a row waits twice as long, up to 30 s.
    const int wait = cirrusDelayMs;
    // The wait for this round is taken before the doubling: from 1000 ms the rounds wait 1, 2, 4,
    // 8 and 16 s, then 30 s, as 32 s is cut to the limit.
    cirrusDelayMs = qMin(cirrusDelayMs * 2, kMaxCirrusDelayMs);
    cirrusReconnect = timers()->once(wait, this, [this] {
        cirrusReconnect = 0;
        connectCirrus();
    });
}

void mClass::disconnect_nCirrus()
{
    // The entry stays off until a group is joined again or show_all switches it on.
    controls::setEnabled(app, QStringLiteral("txt_input"), false);
    groupJoined = false;
    // The group goes before the connection it was joined on.
    dropMainGroup();
    if (CirrusConnector *c = nCirrus) {
        nCirrus = nullptr;
        QObject::disconnect(c, nullptr, this, nullptr);
        c->disconnecct();
        c->deleteLater();
    }
}

void mClass::dropMainGroup()
{
    GroupClass *g = mainGroup;
    mainGroup = nullptr;
    if (!g)
        return;
    QObject::disconnect(g, nullptr, this, nullptr);
    g->close();
    if (g->parent() == this) // a group someone else made is theirs to free
        g->deleteLater();
}

void mClass::setMainGroup()
{
    // A group from an earlier connection is closed first, so there is one current group at a time.
    dropMainGroup();
    groupJoined = false;
    auto *g = new GroupClass(this);
    mainGroup = g;
    // Connected before join is called, so a status reported during the join is not missed.
    connect(g, &GroupClass::netStatus, this, [this, g](const Value &info) {
        if (g == mainGroup)
            mainGroupHandler(info);
    });
    // The group's posting password is the one kept as publish_pass, and the reverse.
    g->join(nCirrus, chat_group_name, publish_pass, posting_pass);
}

void mClass::mainGroupHandler(const Value &info)
{
    // The group reports a record with a code field, unlike the connectors, whose status is the
    // code itself.
    const QString code = info.field(QStringLiteral("code")).toText();
    if (code == QLatin1String("NetGroup.Connect.Success"))
        groupJoined = true;
    else if (code == QLatin1String("NetGroup.Posting.Notify"))
        if (mainChat *m = messenger())
            m->gotStreamMessage(info.field(QStringLiteral("message")));
}

} // namespace components
