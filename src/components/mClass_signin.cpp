// Start information, sign-in check and the signed-in member record.

#include "components/mClass.h"

#include "amfphp/AMFCall.h"
#include "com/qiv/amfphp/AMFPhp.h"
#include "components/controls.h"

#include <QHash>

namespace components {

using platform::Value;

namespace {
// A reply item as text; an absent or null one reads "".
QString text(const Value &v)
{
    return v.isMissing() ? QString() : v.toText();
}

// A member record field as text: the item's text form, null included ("null" is how the
// photo address says there is none); an absent item reads "".
QString fieldText(const Value &v)
{
    return v.isUndefined() ? QString() : v.toText();
}

// The entries of a list read by position: the dense part, then the named entries "n",
// "n + 1", ... that follow it (a numeric-keyed associative array).
QList<Value> itemsByPosition(const Value &list)
{
    if (!list.isStructured())
        return {};
    QList<Value> out = list.dense();
    QHash<QString, Value> named;
    for (const auto &f : list.fields())
        named.insert(f.first, f.second); // the first entry of a name, as at() reads it
    for (;;) {
        const auto it = named.constFind(QString::number(out.size()));
        if (it == named.constEnd())
            break;
        out.append(*it);
    }
    return out;
}

// Start information that requires an update: update mode "1" and a latest version that is
// set and not this one (text and number agree: "0" equals 0).
bool requiresUpdate(const Value &info, const QString &version)
{
    const Value latest = info.at(30);
    return info.at(8).looseEquals(Value("1")) && latest.isSet() && !latest.looseEquals(Value(version));
}

// The last item that a member record is built from.
constexpr int kLastRecordItem = 40;

// A reply of the sign-in check that the main menu can apply: a list with a result and every
// item up to the member record's last (null items included).
bool isSignInReply(const Value &reply)
{
    if (!reply.isStructured())
        return false;
    const Value result = reply.at(0);
    if (!result.isText() && !result.isNumber())
        return false;
    for (int i = 1; i <= kLastRecordItem; ++i)
        if (reply.at(i).isUndefined())
            return false;
    return true;
}
} // namespace

void mClass::get_lang_list(QWidget *screen)
{
    sexView_object = screen;
    callAMFPhp(QStringLiteral("pellaro.getStartInfo"), {Value(countriesLoaded), Value(applicationId), Value(myLanguage)},
               [this](const Value &success, const Value &fault) { LangListLoaded(success, fault); });
}

void mClass::LangListLoaded(const Value &success, const Value &fault)
{
    Q_UNUSED(fault);
    // Only a positional reply is start information; a fault, a status (a time-out among
    // them) or a bare text is not. Nor is one that the entry road cannot go on with: without
    // a language to pick or without the sign-in's client id, unless it requires an update
    // (which needs neither). The screen then offers to ask again.
    bool usable = success.isStructured();
    if (usable) {
        const bool requiredUpdate = requiresUpdate(success, version);
        bool language = false;
        for (const listOption &o : createLangListArr(success.at(0)))
            language = language || !o.data.isEmpty();
        const bool clientId = success.at(27).field(QStringLiteral("GOOGLE_APP_ID")).isSet() || !GOOGLE_APP_ID.isEmpty();
        usable = requiredUpdate || (language && clientId);
    }
    if (!usable) {
        controls::invoke(sexView_object, "startInfoFailed");
        return;
    }
    setData(success);
}

void mClass::setData(const Value &info)
{
    if (countriesLoaded == 1) {
        setCountriesArr(info.at(1));
        countriesLoaded = 0;
    }
    if (!info.at(14).isUndefined())
        textsLoaded(info.at(14));

    if (info.at(9).isSet())
        regURL = info.at(9).toText();
    if (info.at(12).isSet())
        resURL = info.at(12).toText();
    if (info.at(13).isSet())
        Texts()->set_terms(info.at(13).toText());
    if (info.at(17).isSet())
        red5uri = info.at(17).toText();
    if (info.at(27).isSet()) {
        const Value ids = info.at(27);
        if (ids.field(QStringLiteral("GOOGLE_APP_ID")).isSet())
            GOOGLE_APP_ID = ids.field(QStringLiteral("GOOGLE_APP_ID")).toText();
        if (ids.field(QStringLiteral("GOOGLE_APP_SECRET")).isSet())
            GOOGLE_APP_SECRET = ids.field(QStringLiteral("GOOGLE_APP_SECRET")).toText();
    }
    if (info.at(20).isSet())
        local_streaming_servers = info.at(20).toText();

    setLangList(info.at(0));
    HtmlLink = text(info.at(31));

    // Version check: text and number agree ("0" equals 0).
    const Value mode = info.at(8);
    const Value latest = info.at(30);
    const bool differs = !latest.looseEquals(Value(version));
    QWidget *screen = sexView_object;
    if (mode.looseEquals(Value("0")) && differs) {
        controls::setProperty(screen, "groupVisible", true);
        controls::setProperty(screen, "listVisible", true);
    } else if (requiresUpdate(info, version)) {
        controls::setProperty(screen, "groupVisible", true);
        controls::setVisible(screen, QStringLiteral("busyIndicator"), false);
    } else {
        controls::setProperty(screen, "listVisible", true);
    }
}

QList<listOption> mClass::createLangListArr(const Value &languages) const
{
    QList<listOption> out;
    for (const Value &row : itemsByPosition(languages)) {
        listOption o{row.field(QStringLiteral("language_name")).toText(),
                     row.field(QStringLiteral("language_639_1")).toText()};
        if (row.field(QStringLiteral("language_name")).isMissing())
            o.label.clear();
        if (row.field(QStringLiteral("language_639_1")).isMissing())
            o.data.clear();
        // The current language goes first when it is reached.
        if (o.data == myLanguage)
            out.prepend(o);
        else
            out.append(o);
    }
    return out;
}

void mClass::setLangList(const Value &languages)
{
    LanguagesList = createLangListArr(languages);
}

void mClass::setCountriesArr(const Value &countries)
{
    QList<listOption> out{listOption{QStringLiteral("---"), QStringLiteral("-1")}};
    for (const Value &row : itemsByPosition(countries))
        out.append(listOption{row.field(QStringLiteral("name")).toText(), row.field(QStringLiteral("id")).toText()});
    countriesList = out;
}

void mClass::checkUser(const Value &user, QWidget *screen)
{
    sexView_object = screen;
    AMFCall *client = newAMF(true);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(client, &AMFCall::callEvent, this, [this, connection](const AMFEvent &e) {
        QObject::disconnect(*connection); // the first answer only
        onCheckUser(e);
    });
    client->Call(QStringLiteral("pellaro.checkUser"), user, Value(applicationId));
}

void mClass::onCheckUser(const AMFEvent &event)
{
    const Value &data = event.data;
    // The deleted account's answer "0" (text and number agree).
    if ((data.isText() || data.isNumber()) && data.looseEquals(Value("0")))
        controls::invoke(sexView_object, "deletedUser");
    else if (isSignInReply(data))
        controls::invoke(sexView_object, "showFirstView", QVariant::fromValue(data));
    else // a connection status, a number, null, a short list: no sign-in
        controls::invoke(sexView_object, "signInFailed");
}

void mClass::init_sexView(QWidget *menu, QObject *application, const platform::ui::ViewSpec &banScreen,
                          const QString &language, bool flag, const Value &reply)
{
    Q_UNUSED(language);
    Q_UNUSED(flag);
    sexView_object = menu;
    nativApp = application;
    banView_object = banScreen;
    if (reply.isMissing())
        return;
    loginCompleteSetData(reply);
}

void mClass::loginCompleteSetData(const Value &reply)
{
    vipDomen = text(reply.at(4));
    mobLoginURL = joinUrl(vipDomen, QStringLiteral("/mobilelogin"));

    const QString result = text(reply.at(0));
    if (result == QLatin1String("OK")) {
        setVipDetails(reply, 0);
        startImCheck();
    } else if (result == QLatin1String("3")) {
        setVipDetails(reply, 1);
    } else {
        if (result == QLatin1String("banned"))
            banInfoAtStart(reply.at(1).toInt(), reply.at(3).toNumber() * 1000);
        typePassTxt = result;
    }
}

void mClass::setVipDetails(const Value &r, int expired)
{
    const Value languageId = r.at(44);
    myLanguageId = languageId.isSet() && languageId.isNumeric() ? int(languageId.toUInt()) : 38;

    auto d = vipDetailPtr::create();
    d->result = fieldText(r.at(0));
    d->vip = fieldText(r.at(1));
    d->usex = r.at(2).toNumber();
    d->lang = fieldText(r.at(3));
    d->vip_nick = fieldText(r.at(5));
    d->valid_till = fieldText(r.at(6));
    d->email = fieldText(r.at(7));
    d->birthday = fieldText(r.at(8));
    d->sexual_orientation = r.at(9).toNumber();
    d->countryId = fieldText(r.at(10));
    d->state = fieldText(r.at(11));
    d->vipPaymentsNum = r.at(12).toNumber();
    d->vipMessageNum = r.at(13).toNumber();
    d->screenshot_num = r.at(14).toNumber();
    d->country = fieldText(r.at(15));
    d->ava = fieldText(r.at(17));
    d->privateRate = r.at(18).toNumber();
    d->siteId = fieldText(r.at(19));
    d->city = fieldText(r.at(20));
    QString *profile[] = {&d->relationship, &d->ethnicity, &d->intent, &d->star, &d->build, &d->religion,
                          &d->education, &d->occupation, &d->eatmeat, &d->drink, &d->smoke};
    for (int i = 0; i < 11; ++i)
        *profile[i] = fieldText(r.at(21 + i));
    d->fname = fieldText(r.at(32));
    d->lname = fieldText(r.at(33));
    d->about = fieldText(r.at(34));
    d->bought_resources = r.at(35);
    d->model_status = r.at(36);
    d->private_description = r.at(37);
    d->logins_num = r.at(38).toNumber();
    d->screenshot_num_approved = r.at(39).toNumber();
    d->stateId = fieldText(r.at(40));
    d->expired = expired;
    d->mobLoginURL = mobLoginURL();
    d->val = 1;
    vipDetail = d;

    if (r.at(16).isSet())
        textsLoaded(r.at(16));

    vipchat = d->vip;
    vipPaymentsNum = int(Value(d->vipPaymentsNum).toUInt());

    const QList<listOption> langs = LanguagesList();
    for (int i = 0; i < langs.size(); ++i) {
        if (langs.at(i).data == d->lang) {
            controls::setSelectedIndex(sexView_object, QStringLiteral("languageList"), i);
            myLanguage = langs.at(i).data;
            myLangStr = langs.at(i).label;
        }
    }
    setUnreadLabel(d->vipMessageNum);
    if (d->expired != 0)
        expired_popup = true;
    if (r.at(41).looseEquals(Value(1)))
        controls::invoke(sexView_object, "profileEdit");
}

bool mClass::checkBoughtResource(quint32 id) const
{
    const vipDetailPtr d = vipDetail();
    if (!d || !d->bought_resources.isStructured())
        return false;
    const Value wanted = Value(qint64(id));
    const int n = d->bought_resources.length();
    for (int i = 0; i < n; ++i)
        if (d->bought_resources.at(i).looseEquals(wanted))
            return true;
    for (const auto &f : d->bought_resources.fields())
        if (f.second.looseEquals(wanted))
            return true;
    return false;
}

} // namespace components
