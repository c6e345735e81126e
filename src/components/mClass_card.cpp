// The chat screen's partner card: the partner's profile details asked of the chat script and
// shown in uinfo_container, closing the card, and starting the video that the friends-only
// notice withholds.

#include "components/mClass.h"

#include "components/controls.h"
#include "components/userInfo.h"
#include "platform/web/Client.h"
#include "platform/web/Xml.h"

namespace components {

using platform::Value;

namespace {
const QString cardId = QStringLiteral("uinfo_container");
const char *const cardLockedButtons[] = {"ban_btn", "users_list_btn", "next_btn"};
} // namespace

bool mClass::cardShown() const
{
    const QWidget *card = controls::find(app, cardId);
    return card && !card->isHidden();
}

void mClass::showVipInfo()
{
    platform::web::Variables vars;
    vars.add(QStringLiteral("show_about_me"), Value(1));
    if (isfake > 1)
        vars.add(QStringLiteral("oppoId"), Value(isfake)).add(QStringLiteral("isVip"), Value(1));
    else
        vars.add(QStringLiteral("oppoId"), Value(backUserId)).add(QStringLiteral("isVip"), Value(0));
    platform::web::Request *request = webClient()->post(QUrl(resURL), vars, platform::web::Format::Text);
    cardRequest = request;
    // The details belong to the partner of the moment they were asked for.
    const quint64 generation = partnerGeneration;
    request->onReply(this, [this, generation](const platform::web::Reply &reply) {
        if (generation == partnerGeneration)
            show_about_reply(reply.body);
    });
    // A failed request leaves the card as it is.
}

void mClass::show_about_reply(const QByteArray &reply)
{
    QWidget *screen = app;
    for (const char *id : cardLockedButtons)
        controls::setEnabled(screen, QLatin1String(id), false);
    if (auto *panel = screen ? screen->findChild<userInfo *>(QStringLiteral("userInfoGroup")) : nullptr) {
        panel->nickname = oppoNickname();
        panel->age = oppoAge;
        if (oppo_vip_verified == 1)
            panel->age += QStringLiteral(" (") + Texts()->user_age_verified() + QLatin1Char(')');
        panel->sex = oppoSex;
        panel->country = oppoCountry;
        panel->language = oppoLang;
        panel->memberLevel = isfake > 1 ? set_my_member_level_txt(oppo_member_level, 1) : set_my_member_level_txt(0, 0);
        // An empty or unreadable reply fills every profile line in its empty form, so that the
        // card never shows the lines of an earlier partner.
        const std::optional<platform::web::XmlElement> root =
            reply.trimmed().isEmpty() ? std::nullopt : platform::web::XmlElement::parse(reply);
        panel->setUserData(root ? *root : platform::web::XmlElement());
    }
    controls::setVisible(screen, cardId, true);
    controls::setVisible(screen, QStringLiteral("admin_btns"), my_member_level() == 1);
}

void mClass::close_uinfo()
{
    QWidget *screen = app;
    controls::setVisible(screen, cardId, false);
    controls::setFocus(screen, QStringLiteral("chat_txt"));
    // The buttons come back only with a partner shown; a private chat keeps its ban button off.
    if (!partnerControlsOn)
        return;
    controls::setEnabled(screen, QStringLiteral("users_list_btn"), true);
    controls::setEnabled(screen, QStringLiteral("next_btn"), true);
    if (isPrivat == 0)
        controls::setEnabled(screen, QStringLiteral("ban_btn"), true);
}

void mClass::startWithheldVideo()
{
    if (!showUserFriendWarning() || oppoStream.isEmpty() || oppo_server.isEmpty())
        return;
    getBackConnector();
    showUserFriendWarning = false;
}

} // namespace components
