// The controller's creation, configuration, shared slots, debug log, links and helpers.

#include "components/mClass.h"

#include "amfphp/AMFCall.h"
#include "com/qiv/amfphp/AMFPhp.h"
#include "platform/core/Browser.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/web/Client.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextEdit>
#include <cmath>

namespace components {

// The token that only this unit can make, so that nobody else creates a controller.
class SingletonEnforcer
{
};

// Null until getInstance() first runs, and null again once the destructor has run for this same
// object.
mClass *mClass::s_instance = nullptr;


namespace {
// Reads base_url from the registered settings service, or from a temporary Settings object when no
// such service is registered, so the constructor gets its address in both cases.
QString baseAddress()
{
    const auto *settings = platform::Services::tryGet<platform::Settings>();
    return settings ? settings->text(QStringLiteral("base_url")) : platform::Settings().text(QStringLiteral("base_url"));
}
} // namespace

// Builds the controller on the first call and returns that object from then on. s_instance is
// assigned only once the constructor has returned, so nothing called from the constructor may call
// getInstance(): it would still find null and start a second controller. After the controller is
// deleted, the next call creates a new one.
mClass *mClass::getInstance()
{
    if (!s_instance) {
        static const SingletonEnforcer token;
        s_instance = new mClass(token);
    }
    return s_instance;
}

// Gives an observable field the callback that turns its changes into the propertyChange signal,
// with the field's name and its old and new values. The callback captures this, so it must not be
// kept beyond the controller's life.
platform::ObservableBase::Forward mClass::forward()
{
    return [this](const char *name, const QVariant &o, const QVariant &n) {
        emit propertyChange(QString::fromLatin1(name), o, n);
    };
}

// The #field part turns the member's name into the string that propertyChange reports, so renaming
// a member also changes the name that listeners receive. For example, OBS(myLanguageId, 38)
// becomes myLanguageId(this, "myLanguageId", 38, forward()).
#define OBS(field, initial) field(this, #field, initial, forward())

// Members are initialised in the order the class declares them, not in the order of this list.
// siteURL must therefore be declared ahead of conn_url, resURL and regURL, which are all joined
// from it.
mClass::mClass(const SingletonEnforcer &)
    : siteURL(baseAddress()),
      conn_url(joinUrl(siteURL, QStringLiteral("/amfphp/gateway.php"))),
      resURL(joinUrl(siteURL, QStringLiteral("/res/pellaro.php"))),
      OBS(regURL, joinUrl(siteURL, QStringLiteral("/mobileregister"))),
      OBS(mobLoginURL, QString()),
      OBS(HtmlLink, QString()),
      OBS(myLangStr, QStringLiteral("English")),
      OBS(myLanguageId, 38),
      OBS(Texts, nullptr),
      OBS(countriesList, QList<listOption>()),
      OBS(LanguagesList, defaultLanguagesList()),
      OBS(noPhoto_male, QStringLiteral(":/pictures/noPhoto_male.png")),
      OBS(noPhoto_female, QStringLiteral(":/pictures/noPhoto_female.png")),
      OBS(info_icon, QStringLiteral(":/pictures/info_icon.png")),
      OBS(mic1, QStringLiteral(":/pictures/mic1.png")),
      OBS(mic2, QStringLiteral(":/pictures/mic2.png")),
      OBS(minus_icon, QStringLiteral(":/pictures/minus_icon.png")),
      OBS(camera_icon, QStringLiteral(":/pictures/camera_icon.png")),
      OBS(setting_icon, QStringLiteral(":/pictures/setting_icon.png")),
      OBS(im_icon, QStringLiteral(":/pictures/im_icon.png")),
      OBS(search_small, QStringLiteral(":/pictures/search_small.png")),
      OBS(vipDetail, vipDetailPtr()),
      OBS(expired_popup, false),
      OBS(photoWarningShow, false),
      OBS(chatSearchFormShow, false),
      OBS(myNickname, QString()),
      OBS(Iam, QStringLiteral("0")),
      OBS(myChatId, QString()),
      OBS(my_member_level, 0),
      OBS(oppoNickname, QString()),
      OBS(streamToPlay, QString()),
      OBS(showUserFriendWarning, false),
      OBS(modelRateVisible, false),
      OBS(usersOnlineNow, 0u),
      OBS(usersVipTotal, 0u),
      OBS(usersOnlineMale, 0u),
      OBS(usersOnlineFemale, 0u),
      OBS(myAva, QString()),
      OBS(typePassTxt, QString())
{
    // Debug is set here only when a settings service is registered; while it is false, log() drops
    // every line.
    if (const auto *settings = platform::Services::tryGet<platform::Settings>())
        Debug = settings->flag(QStringLiteral("debug"));
    // The list above starts Texts as nullptr; the real object is made here, when all the members
    // exist, because it is handed the controller.
    Texts = new textClass(this);
    // The name is matched as text against what the sender calls, so its spelling has to stay as it
    // is. The emptiness test must come ahead of first(), which needs at least one element; a
    // notice whose first argument is not a number is ignored.
    m_partnerStreamClient.on(QStringLiteral("recieveNotice"), [this](const QList<platform::Value> &args) {
        if (!args.isEmpty() && args.first().isNumber())
            recieveNotice(args.first().toUInt());
    });
}

#undef OBS

// The comparison keeps the destruction of some other instance from clearing the pointer to the
// current one.
mClass::~mClass()
{
    if (s_instance == this)
        s_instance = nullptr;
}

// The callers use the result without a null check, so a Timers service has to be registered before
// anything arms or cancels a timer.
platform::Timers *mClass::timers() const
{
    return platform::Services::get<platform::Timers>();
}

// Puts exactly one slash at the seam, however many either side brings: "site//" and "/res" give
// "site/res", and so do "site" and "res". If one part is empty the other comes back untouched, its
// own slashes included.
QString mClass::joinUrl(const QString &base, const QString &path)
{
    if (base.isEmpty())
        return path;
    if (path.isEmpty())
        return base;
    qsizetype end = base.size();
    while (end > 0 && base.at(end - 1) == QLatin1Char('/'))
        --end;
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == QLatin1Char('/'))
        ++start;
    return base.left(end) + QLatin1Char('/') + path.mid(start);
}

// Builds the initial value of LanguagesList, keeping the table's order with the dashed entry at
// index 0. Rows are decoded as Latin-1, so the names in the table should stay plain ASCII.
QList<listOption> mClass::defaultLanguagesList()
{
    static const char *const table[][2] = {
        {"---------", "--"}, {"Afrikaans", "af"}, {"Albanian", "sq"}, {"Arabic", "ar"}, {"Armenian", "hy"},
        {"Azerbaijani", "az"}, {"Basque", "eu"}, {"Belarusian", "be"}, {"Bulgarian", "bg"}, {"Catalan", "ca"},
        {"Chinese", "zh-CN"}, {"Croatian", "hr"}, {"Czech", "cs"}, {"Danish", "da"}, {"Dutch", "nl"},
        {"English", "en"}, {"Estonian", "et"}, {"Filipino", "tl"}, {"Finnish", "fi"}, {"French", "fr"},
        {"Galician", "gl"}, {"Georgian", "ka"}, {"German", "de"}, {"Greek", "el"}, {"Haitian", "ht"},
        {"Hebrew", "iw"}, {"Hindi", "hi"}, {"Hungarian", "hu"}, {"Icelandic", "is"}, {"Indonesian", "id"},
        {"Irish", "ga"}, {"Italian", "it"}, {"Japanese", "ja"}, {"Korean", "ko"}, {"Latvian", "lv"},
        {"Lithuanian", "lt"}, {"Macedonian", "mk"}, {"Malay", "ms"}, {"Maltese", "mt"}, {"Norwegian", "no"},
        {"Persian", "fa"}, {"Polish", "pl"}, {"Portuguese", "pt"}, {"Romanian", "ro"}, {"Russian", "ru"},
        {"Serbian", "sr"}, {"Slovak", "sk"}, {"Slovenian", "sl"}, {"Spanish", "es"}, {"Swahili", "sw"},
        {"Swedish", "sv"}, {"Thai", "th"}, {"Turkish", "tr"}, {"Ukrainian", "uk"}, {"Urdu", "ur"},
        {"Vietnamese", "vi"}, {"Welsh", "cy"}, {"Yiddish", "yi"},
    };
    QList<listOption> out;
    for (const auto &row : table)
        out.append(listOption{QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});
    return out;
}

void mClass::nullAMFPhp()
{
    if (!amfPhp)
        return;
    AMFPhp *pending = amfPhp;
    // The slot is emptied before close(), so whatever runs during the close already finds no
    // pending call.
    amfPhp = nullptr;
    pending->close();
    // A closed call delivers nothing more; a client of someone else is theirs to free.
    if (pending->parent() == this)
        pending->deleteLater();
}

// Only one call is pending at a time: a new one first closes the previous one, whose handler then
// never runs. The handler receives both the success and the fault value and has to tell them apart
// itself.
void mClass::callAMFPhp(const QString &method, const QList<platform::Value> &args,
                        std::function<void(const platform::Value &, const platform::Value &)> handler)
{
    nullAMFPhp();
    auto *client = new AMFPhp(this);
    amfPhp = client;
    // The answer may arrive after the client has been deleted; the guarded pointer then reads as
    // null and the cleanup is skipped.
    QPointer<AMFPhp> self(client);
    client->call(
        [this, self, handler = std::move(handler)](const platform::Value &success, const platform::Value &fault) {
            // The client that answered leaves the slot (unless another took its place) and is
            // freed; the callback may start the next call.
            if (self) {
                if (amfPhp == self)
                    amfPhp = nullptr;
                self->deleteLater();
            }
            handler(success, fault);
        },
        conn_url, method, args);
}

// Returns the counted reference that keeps the client alive for its holder, or an empty one when
// the AMF slot is null, even if m_AMFHeld still holds something.
AMFCallRef mClass::sharedAMF() const
{
    return AMF ? m_AMFHeld : AMFCallRef();
}

// Replaces the shared client. With closePrevious the old client's work is stopped first, as
// IMConnect_handler() wants; without it the old client stays usable for a screen that still holds
// a reference, as in showFriends().
AMFCall *mClass::newAMF(bool closePrevious)
{
    if (closePrevious && AMF)
        AMF->Close();
    auto *client = new AMFCall(conn_url, this);
    // The previous client is freed when no screen's record holds it any more.
    m_AMFHeld = AMFCall::share(client);
    AMF = client;
    return client;
}

void mClass::XMLclear()
{
    XMLRequest = nullptr;
    XMLLoader = nullptr;
}

// Sets nothing, but picks the caption for a level. Texts are numbered one above the levels, so
// level 2 gives admin_status_3. With vipchat "0" and flag 0 the level is ignored and the first
// text is returned; a level outside 0 to 5 gives a null string.
QString mClass::set_my_member_level_txt(int level, int flag) const
{
    const textClass *t = Texts();
    if (vipchat == QLatin1String("0") && flag == 0)
        return t->admin_status_1();
    switch (level) {
    case 0: return t->admin_status_1();
    case 1: return t->admin_status_2();
    case 2: return t->admin_status_3();
    case 3: return t->admin_status_4();
    case 4: return t->admin_status_5();
    case 5: return t->admin_status_6();
    default: return QString();
    }
}

// The address argument counts only for kind 2; the other kinds take their page from a field.
// HtmlLink and mobLoginURL start out empty, and an empty page or an unknown kind opens nothing.
void mClass::openLink(int kind, const QString &address)
{
    QString page;
    switch (kind) {
    case 0: page = HtmlLink(); break;
    case 1: page = regURL(); break;
    case 2: page = address; break;
    case 3: page = mobLoginURL(); break;
    default: return;
    }
    if (page.isEmpty())
        return;
    // Only http and https pages reach the browser.
    if (auto *browser = platform::Services::tryGet<platform::Browser>())
        browser->open(page);
}

// Puts the newest line on top of the widget named debugArea, which may be a plain text edit, a
// rich text edit or a label. The area is looked up on each call, so it may come and go with the
// screens, and a hidden one is shown by the first line it gets.
void mClass::log(const QString &line, const QString &colour)
{
    Q_UNUSED(colour);
    if (!Debug || !app)
        return;
    QWidget *area = app->findChild<QWidget *>(QStringLiteral("debugArea"));
    if (!area)
        return;
    if (area->isHidden())
        area->show();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(area))
        plain->setPlainText(line + QLatin1Char('\n') + plain->toPlainText());
    else if (auto *rich = qobject_cast<QTextEdit *>(area))
        rich->setPlainText(line + QLatin1Char('\n') + rich->toPlainText());
    else if (auto *label = qobject_cast<QLabel *>(area)) {
        label->setTextFormat(Qt::PlainText); // lines carry what servers and peers sent
        label->setText(line + QLatin1Char('\n') + label->text());
    }
}

// Returns a whole number when the bounds are whole, both ends included; note that the upper bound
// comes first. For upper 6 and lower 1, r = 0 gives floor(1.5) = 1 and r = 0.95 gives floor(6.25)
// = 6. The two end values are half as likely as the inner ones: 1 needs r below 0.1, while 2
// covers 0.1 to 0.3.
double mClass::randomRange(double upper, double lower)
{
    const double r = QRandomGenerator::global()->generateDouble(); // [0, 1)
    return std::floor(r * (upper - lower) + lower + 0.5);          // halves round up
}

// Gives the index of the first loosely equal element, or -1 when there is none, so test the result
// against -1 and not as a truth value.
int mClass::elementPosition(const QList<platform::Value> &list, const platform::Value &value)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).looseEquals(value))
            return i;
    return -1;
}

} // namespace components
