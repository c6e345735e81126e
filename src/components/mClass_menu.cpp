// The main menu's labels that the controller writes.

#include "components/mClass.h"

#include "amfphp/AMFCall.h"
#include "components/controls.h"
#include "platform/core/Services.h"
#include "platform/ui/DeviceSources.h"

#include <cmath>

namespace components {

// The range test is written as a negation so that NaN, which fails every comparison, is refused
// too. A count of 3 gives the header followed by "(3)"; 0 gives the bare header.
void mClass::setUnreadLabel(double count)
{
    // Only a whole number from 0 up is a count; anything else leaves the caption as it is.
    if (!(count >= 0 && count <= 4294967295.0) || std::floor(count) != count)
        return;
    QString caption = Texts()->messages_header();
    if (count > 0)
        caption += QLatin1Char('(') + platform::Value::numberToText(count) + QLatin1Char(')');
    controls::setText(sexView_object, QStringLiteral("messagesBtn"), caption);
}

// Also puts back the red colour and the members-only text, so that a white notice from
// cameraUpload() does not leak into the next warning.
void mClass::hideVipWarning()
{
    QWidget *menu = sexView_object;
    controls::setVisible(menu, QStringLiteral("vipWarning"), false);
    controls::setColor(menu, QStringLiteral("vipWarning"), QStringLiteral("#FF0000"));
    controls::setText(menu, QStringLiteral("vipWarning"), Texts()->only_vip_text());
}

// The id in vipchat has to be above 1: "0" and "1" are refused, "2" is accepted.
bool mClass::hasMemberRights() const
{
    return platform::Value(vipchat).toNumber() > 1;
}

// A null string keeps the text the label already has, whereas an empty but non-null one would
// blank it. The colour is not touched here, so a caller that wants another one sets it first.
void mClass::showVipWarning(const QString &text)
{
    QWidget *menu = sexView_object;
    if (!text.isNull())
        controls::setText(menu, QStringLiteral("vipWarning"), text);
    controls::setVisible(menu, QStringLiteral("vipWarning"), true);
    // Each showing hides the label 7000 ms later; these timers are never cancelled.
    timers()->once(7000, this, [this] { hideVipWarning(); });
}

// Does nothing when the menu is not inside a navigator, so callers get no sign that the screen was
// not opened.
void mClass::pushOnMenu(const platform::ui::ViewSpec &screen, const platform::ui::Record &data)
{
    if (auto *nav = platform::ui::ViewNavigator::of(sexView_object))
        nav->push(screen, data);
}

// The conditions run from the most basic up: member rights, then a photo, then its approval. Each
// failure shows its own notice and ends the attempt.
void mClass::startVipChat(const platform::ui::ViewSpec &chatScreen)
{
    if (!hasMemberRights()) {
        showVipWarning(Texts()->only_vip_text());
        return;
    }
    const vipDetailPtr d = vipDetail();
    if (!d || !(d->screenshot_num > 0)) {
        showVipWarning(Texts()->make_photo_warning());
        return;
    }
    // A member without an approved photo is still let in up to the fifth login; with logins_num 6
    // the photo warning appears instead.
    if (d->screenshot_num_approved == 0 && d->logins_num > 5) {
        photoWarningShow = true;
        return;
    }
    // This writes into the shared record itself; the vipDetail field is not reassigned, so no
    // propertyChange follows.
    d->val = 1;
    pushOnMenu(chatScreen, platform::ui::Record::of(mobile_zorvaniHomeData{d, Texts(), this}));
}

// Passes the member id on as a number, while showMessages() passes the same id as text.
void mClass::managePhotos(const platform::ui::ViewSpec &screen, bool video)
{
    if (!hasMemberRights())
        return showVipWarning();
    pushOnMenu(screen, platform::ui::Record::of(
                           managePhotoViewData{platform::Value(vipchat).toNumber(), Texts(), conn_url, video}));
}

void mClass::showMessages(const platform::ui::ViewSpec &screen)
{
    if (!hasMemberRights())
        return showVipWarning();
    pushOnMenu(screen, platform::ui::Record::of(myMessagesViewData{vipchat, Texts(), conn_url}));
}

void mClass::showFriends(const platform::ui::ViewSpec &screen)
{
    if (!hasMemberRights())
        return showVipWarning();
    // The previous client is dropped, not closed: the screen that holds it may still use it.
    newAMF(false);
    const vipDetailPtr d = vipDetail();
    vipListViewData data;
    data.vipId = vipchat;
    data.Texts = Texts();
    // The counted reference keeps the new client alive as long as the screen's record holds it,
    // even after a later newAMF() has replaced it in the slot.
    data.AMF = m_AMFHeld;
    data.vars = platform::Value::record({{"val", platform::Value(1)}});
    data.vipPaymentsNum = vipPaymentsNum;
    // Only the value 1 counts as expired here, while openIm_handler() takes any value other than
    // 0; missing details count as not expired.
    data.vipExpired = (d && d->expired == 1) ? 1 : 0;
    pushOnMenu(screen, platform::ui::Record::of(data));
}

// Open to everyone, with no check of member rights. An expired member is passed on with the id "0"
// and vipExpired 1 instead of the own id.
void mClass::openHotOrNot(const platform::ui::ViewSpec &screen, bool isVideo)
{
    newAMF(false);
    const vipDetailPtr d = vipDetail();
    const bool expired = d && d->expired == 1;
    hotornotViewData data;
    data.vip_id = expired ? QStringLiteral("0") : vipchat;
    data.contact_url = regURL();
    data.Texts = Texts();
    data.AMF = m_AMFHeld;
    data.vipPaymentsNum = vipPaymentsNum;
    data.conn_url = conn_url;
    data.vipExpired = expired ? 1 : 0;
    data.isVideo = isVideo;
    pushOnMenu(screen, platform::ui::Record::of(data));
}

// Created on first use and then reused; the controller is its parent and so frees it.
Uploader *mClass::uploader()
{
    if (!m_uploader)
        m_uploader = new Uploader(this);
    return m_uploader;
}

void mClass::makePhotos()
{
    if (!hasMemberRights())
        return showVipWarning();
    auto *sources = platform::Services::tryGet<platform::ui::DeviceSources>();
    if (!sources || !sources->hasCamera())
        return;
    // The callback uses the first path, so it must be given a list with at least one entry.
    sources->captureStill(sexView_object, this,
                          [this](const QStringList &paths) { cameraUpload(UploadKind::CameraPhoto, paths.first()); });
}

// When no request could be started the method ends without a notice. Otherwise the outcome appears
// in the menu's warning label, white for a saved upload and red for a failed one.
void mClass::cameraUpload(UploadKind kind, const QString &path)
{
    platform::web::Request *r = uploader()->start(siteURL, kind, vipchat, path);
    if (!r)
        return;
    const auto notice = [this](const QString &colour, const QString &text) {
        controls::setColor(sexView_object, QStringLiteral("vipWarning"), colour);
        showVipWarning(text);
    };
    r->onReply(this, [this, kind, notice](const platform::web::Reply &) {
        notice(QStringLiteral("#ffffff"), Texts()->photo_saved());
        // Marking the photo in the record at once lets startVipChat() pass its photo check without
        // fetching the details again. Other kinds of upload leave the record alone.
        if (kind == UploadKind::CameraPhoto)
            if (const vipDetailPtr d = vipDetail())
                d->screenshot_num = 1;
    });
    r->onFailure(this, [this, notice](const platform::web::Failure &) {
        notice(QStringLiteral("#FF0000"), Texts()->connProblem_txt());
    });
}

} // namespace components
