// Start information, sign-in check and the signed-in member record.

#include "components/mClass.h"

#include "amfphp/AMFCall.h"
#include "com/qiv/amfphp/AMFPhp.h"
#include "components/controls.h"

namespace components {

using platform::Value;

namespace {
// A reply item as text; an absent one reads "".
QString text(const Value &v)
{
    return v.isMissing() ? QString() : v.toText();
}
} // namespace

void mClass::get_lang_list(QWidget *screen)
{
    sexView_object = screen;
    nullAMFPhp();
    auto *client = new AMFPhp(this);
    amfPhp = client;
    client->call([this](const Value &success, const Value &fault) { LangListLoaded(success, fault); }, conn_url,
                 QStringLiteral("pellaro.getStartInfo"), Value(countriesLoaded), Value(applicationId),
                 Value(myLanguage));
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
        const Value latest = success.at(30);
        const bool requiredUpdate = success.at(8).looseEquals(Value("1")) && latest.isSet()
            && !latest.looseEquals(Value(version));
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
    } else if (mode.looseEquals(Value("1")) && latest.isSet() && differs) {
        controls::setProperty(screen, "groupVisible", true);
        controls::setVisible(screen, QStringLiteral("busyIndicator"), false);
    } else {
        controls::setProperty(screen, "listVisible", true);
    }
}

QList<listOption> mClass::createLangListArr(const Value &languages) const
{
    QList<listOption> out;
    const int n = languages.isArray() ? languages.length() : 0;
    for (int i = 0; i < n; ++i) {
        const Value row = languages.at(i);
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
    const int n = countries.isArray() ? countries.length() : 0;
    for (int i = 0; i < n; ++i) {
        const Value row = countries.at(i);
        out.append(listOption{row.field(QStringLiteral("name")).toText(), row.field(QStringLiteral("id")).toText()});
    }
    countriesList = out;
}

void mClass::checkUser(const Value &user, QWidget *screen)
{
    sexView_object = screen;
    if (AMF)
        AMF->Close();
    auto *client = new AMFCall(conn_url, this);
    AMF = client;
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
    if (data.isText()) {
        if (data.textValue() == QLatin1String("0"))
            controls::invoke(sexView_object, "deletedUser");
        return; // a connection status: nothing
    }
    controls::invoke(sexView_object, "showFirstView", QVariant::fromValue(data));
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
    myLanguageId = int(r.at(44).toUInt());

    auto d = vipDetailPtr::create();
    d->result = text(r.at(0));
    d->vip = text(r.at(1));
    d->usex = r.at(2).toNumber();
    d->lang = text(r.at(3));
    d->vip_nick = text(r.at(5));
    d->valid_till = text(r.at(6));
    d->email = text(r.at(7));
    d->birthday = text(r.at(8));
    d->sexual_orientation = r.at(9).toNumber();
    d->countryId = text(r.at(10));
    d->state = text(r.at(11));
    d->vipPaymentsNum = r.at(12).toNumber();
    d->vipMessageNum = r.at(13).toNumber();
    d->screenshot_num = r.at(14).toNumber();
    d->country = text(r.at(15));
    d->ava = text(r.at(17));
    d->privateRate = r.at(18).toNumber();
    d->siteId = text(r.at(19));
    d->city = text(r.at(20));
    QString *profile[] = {&d->relationship, &d->ethnicity, &d->intent, &d->star, &d->build, &d->religion,
                          &d->education, &d->occupation, &d->eatmeat, &d->drink, &d->smoke};
    for (int i = 0; i < 11; ++i)
        *profile[i] = text(r.at(21 + i));
    d->fname = text(r.at(32));
    d->lname = text(r.at(33));
    d->about = text(r.at(34));
    d->bought_resources = r.at(35);
    d->model_status = r.at(36);
    d->private_description = r.at(37);
    d->logins_num = r.at(38).toNumber();
    d->screenshot_num_approved = r.at(39).toNumber();
    d->stateId = text(r.at(40));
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
