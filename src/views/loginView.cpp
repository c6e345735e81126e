/*
 * Signs the user in through an OAuth provider and hands the resulting profile to the controller.
 * The constructor reads the stored tokens, and start picks the entry point: refresh them, use the
 * access token as it is, or open the provider's page in a web view. A code or a refresh token is
 * exchanged for tokens, these fetch the user information, and the controller checks the user built
 * from it. The controller then answers through showFirstView, deletedUser or signInFailed. m_step
 * records the stage reached and guards against late answers, while fail ends a broken attempt in a
 * notice from which signInAgain starts afresh.
 */
#include "views/loginView.h"

#include "amfphp/AMFCall.h"
#include "components/mClass.h"
#include "platform/core/SecureStore.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/WebView.h"
#include "platform/web/Client.h"
#include "views/chooseSexView.h"
#include "views/viewKit.h"

#include <QRandomGenerator>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

using platform::Value;
using namespace signinRules;
using platform::ui::px;
using Text = components::textClass::Text;

namespace {

const QString storeKey = QStringLiteral("token");

// Random bytes as base64url text without padding.
QString randomText(int bytes)
{
    // The array may start uninitialized because generate overwrites each byte. Three bytes give
    // four characters, so 24 bytes become 32 characters and 48 bytes become 64.
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// ---- the screen -----------------------------------------------------------------------------

platform::ui::ViewSpec loginView::spec()
{
    return platform::ui::ViewSpec::of<loginView>(QStringLiteral("loginView"));
}

// Builds the status page first and reads the token store last, since the callback leads into
// start, which may already need the indicator, the notice and the page stack.
loginView::loginView(platform::ui::ViewNavigator &navigator, const platform::ui::Record &data)
    : QWidget(&navigator), mainClass(components::mClass::getInstance()), m_navigator(&navigator)
{
    Q_UNUSED(data);
    setObjectName(QStringLiteral("loginView"));
    views::paintScreenBackground(this);
    // These may still be empty here. openAuthorization then asks for the start information, and
    // setStartInfoArrived copies them again.
    APP_ID = mainClass->GOOGLE_APP_ID;
    APP_SECRET = mainClass->GOOGLE_APP_SECRET;
    components::textClass *texts = mainClass->Texts();

    m_web = new platform::web::Client(this);
    m_api = new platform::web::Client(this);
    m_store = platform::Services::tryGet<platform::SecureStore>();
    // Without a store service the tokens are kept in an object owned by this screen, so they last
    // no longer than the screen does.
    if (!m_store) {
        m_ownStore = new platform::MemorySecureStore(this);
        m_store = m_ownStore;
    }

    m_statusPage = new QWidget(this);
    auto *col = new QVBoxLayout(m_statusPage);
    col->setContentsMargins(px(36), px(36), px(36), px(36));
    col->setSpacing(px(24));
    busyIndicator = new platform::ui::BusyIndicator(m_statusPage);
    busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    busyIndicator->setFixedSize(px(96), px(96));
    account_deleted_txt = views::makeLabel(m_statusPage, QStringLiteral("account_deleted_txt"), 28, true);
    account_deleted_txt->setAlignment(Qt::AlignCenter);
    views::bindCaption(texts, Text::account_deleted_txt, account_deleted_txt);
    account_deleted_txt->hide();

    const views::ConnectionNotice notice = views::makeConnectionNotice(m_statusPage, texts, QStringLiteral("signInAgainButton"),
                                                                       Text::user_register_login);
    failureGroup = notice.card;
    failureText = notice.text;
    signInAgainButton = notice.button;

    col->addStretch(1);
    col->addWidget(busyIndicator, 0, Qt::AlignHCenter);
    col->addWidget(account_deleted_txt);
    col->addWidget(failureGroup);
    col->addStretch(1);

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_statusPage);

    connect(signInAgainButton, &QPushButton::clicked, this, &loginView::signInAgain);

    // A missing entry becomes an empty TokenRecord, so a first start and a later one take the same
    // path through start.
    m_store->read(storeKey, this, [this](bool found, const QString &value) {
        start(found ? TokenRecord::fromText(value) : TokenRecord());
    });
}

loginView::~loginView()
{
    closeWebView();
}

// Emits stepChanged for real changes alone; setting the current step again is silent.
void loginView::setStep(Step s)
{
    if (m_step == s)
        return;
    m_step = s;
    emit stepChanged(s);
}

// Keeps the milliseconds as a fraction, so 1500 ms becomes 1.5. The token rules get this same
// clock when deciding the start and when applying a reply.
double loginView::nowSeconds() const
{
    return views::timers()->now().toMSecsSinceEpoch() / 1000.0;
}

// Falls back to a default-built Settings when no such service is registered.
QString loginView::setting(const char *key) const
{
    const QString k = QString::fromLatin1(key);
    if (const auto *s = platform::Services::tryGet<platform::Settings>())
        return s->text(k);
    return platform::Settings().text(k);
}

// The whole record is kept, not just the token in use, because a later token reply is applied on
// top of it.
void loginView::start(const TokenRecord &stored)
{
    m_tokens = stored;
    const bool hasWebView = platform::Services::tryGet<platform::ui::WebViewFactory>() != nullptr;
    switch (startDecision(stored, nowSeconds(), hasWebView)) {
    case StartStep::Refresh:
        requestRefresh(stored.refresh_token);
        break;
    case StartStep::UserInfo:
        requestUserInfo(stored.access_token);
        break;
    case StartStep::Authorize:
        openAuthorization();
        break;
    case StartStep::Nothing:
        setStep(Step::Idle);
        break;
    }
}

void loginView::openAuthorization()
{
    auto *factory = platform::Services::tryGet<platform::ui::WebViewFactory>();
    if (!factory) {
        setStep(Step::Idle);
        return;
    }
    // Checked before any web view is made. The detour comes back here through setStartInfoArrived
    // once an id is known.
    if (APP_ID.isEmpty()) {
        // A provider refuses a sign-in without the client id, page after page.
        askForStartInfo();
        return;
    }
    // Drops a view left from an earlier attempt, so that one page at most can report a code.
    closeWebView();
    // Both values are new for each attempt. The state ties the answer to this request; the
    // verifier stays here while its challenge alone goes into the address, and it is shown at the
    // token exchange.
    m_authState = randomText(24);
    m_verifier = randomText(48);
    const QUrl address = platform::web::Client::withQuery(
        QUrl(setting("oauth_auth_url")),
        {{QStringLiteral("client_id"), Value(APP_ID)},
         {QStringLiteral("response_type"), Value(QStringLiteral("code"))},
         {QStringLiteral("redirect_uri"), Value(setting("oauth_redirect_uri"))},
         {QStringLiteral("state"), Value(m_authState)},
         {QStringLiteral("scope"), Value(setting("oauth_scopes"))},
         {QStringLiteral("code_challenge"), Value(codeChallenge(m_verifier))},
         {QStringLiteral("code_challenge_method"), Value(QStringLiteral("S256"))}});

    platform::ui::WebView *view = factory->create(this);
    if (!view) {
        fail(QStringLiteral("no web view could be made"));
        return;
    }
    view->setObjectName(QStringLiteral("webview"));
    m_webview = view;
    // The status page with the busy indicator stays in front until the page has loaded: a
    // starting web view shows a blank page for seconds.
    m_pages->addWidget(view);
    connect(view, &platform::ui::WebView::loadFinished, this, [this](bool ok) {
        if (!ok) {
            // The view is closed before fail, which itself changes nothing but the step and the
            // status page; the notice would otherwise stay behind the web page.
            closeWebView();
            fail(QStringLiteral("the sign-in page did not load"));
            return;
        }
        if (m_webview)
            m_pages->setCurrentWidget(m_webview);
        onPageEvent();
    });
    // Each new page load restarts the time-out, so it limits a single page and not the whole
    // sign-in.
    connect(view, &platform::ui::WebView::loadStarted, this, &loginView::armPageTimeout);
    connect(view, &platform::ui::WebView::urlChanged, this, &loginView::onPageEvent);
    connect(view, &platform::ui::WebView::titleChanged, this, &loginView::onPageEvent);
    // The step and the time-out are set before load, so that a failure reported from within load
    // is not overwritten by Authorizing.
    setStep(Step::Authorizing);
    armPageTimeout();
    if (!view->load(address)) {
        closeWebView();
        fail(QStringLiteral("the sign-in address is not a web address"));
    }
}

// Each page of the provider has the request time-out to load and lead on to the next page
// or to the code; a page that never loads and a page that leads nowhere end in the notice.
void loginView::armPageTimeout()
{
    platform::Timers *t = views::timers();
    // Cancelling first leaves a single timer running, however often pages start to load.
    t->cancel(&m_pageTimer);
    int ms = 30000;
    if (const auto *s = platform::Services::tryGet<platform::Settings>())
        ms = s->number(QStringLiteral("request_timeout_ms"), ms);
    // A setting of 0 or less is raised to 1 ms.
    m_pageTimer = t->once(qMax(1, ms), this, [this] {
        m_pageTimer = 0;
        if (!m_webview)
            return;
        closeWebView();
        fail(QStringLiteral("the sign-in page led to no code in time"));
    });
}

// Reads the answer from the page title. Load, address and title changes all lead here, and a title
// without a code is simply passed over until the next event.
void loginView::onPageEvent()
{
    if (!m_webview)
        return;
    const QString title = m_webview->title();
    const std::optional<QString> code = extractCode(title);
    if (!code)
        return;
    const std::optional<QString> state = extractState(title);
    // Closed first, so that later events of the page start no second exchange.
    closeWebView();
    // A missing state is refused just like a different one, before the code is used.
    if (!state || *state != m_authState) {
        fail(QStringLiteral("the sign-in answer does not belong to this request"));
        return;
    }
    requestTokens(*code);
}

// Can be called at any time, also without a view or a timer. The timers service is looked up
// softly because the destructor comes through here too.
void loginView::closeWebView()
{
    if (m_pageTimer) {
        if (auto *t = platform::Services::tryGet<platform::Timers>())
            t->cancel(&m_pageTimer);
    }
    if (!m_webview)
        return;
    platform::ui::WebView *view = m_webview;
    // Cleared before the view is stopped, so that anything the stop sets off finds no view and
    // returns.
    m_webview = nullptr;
    disconnect(view, nullptr, this, nullptr);
    view->stop();
    m_pages->removeWidget(view);
    view->hide();
    // Deleted later, not at once, because this often runs inside a signal of that same view.
    view->deleteLater();
    m_pages->setCurrentWidget(m_statusPage);
}

// OAuth wants the same redirect address here as in the authorization request, so both read the
// same setting. The verifier must be the one whose challenge was sent.
void loginView::requestTokens(const QString &code)
{
    setStep(Step::Exchanging);
    platform::web::Request *r = m_web->post(QUrl(setting("oauth_token_url")),
                                            {{QStringLiteral("code"), Value(code)},
                                             {QStringLiteral("grant_type"), Value(QStringLiteral("authorization_code"))},
                                             {QStringLiteral("client_id"), Value(APP_ID)},
                                             {QStringLiteral("client_secret"), Value(APP_SECRET)},
                                             {QStringLiteral("redirect_uri"), Value(setting("oauth_redirect_uri"))},
                                             {QStringLiteral("code_verifier"), Value(m_verifier)}},
                                            platform::web::Format::Json);
    r->onReply(this, [this](const platform::web::Reply &reply) { onTokenReply(reply.json); });
    r->onFailure(this, [this](const platform::web::Failure &f) { fail(f.text); });
}

void loginView::requestRefresh(const QString &refreshToken)
{
    setStep(Step::Refreshing);
    platform::web::Request *r = m_web->post(QUrl(setting("oauth_token_url")),
                                            {{QStringLiteral("refresh_token"), Value(refreshToken)},
                                             {QStringLiteral("grant_type"), Value(QStringLiteral("refresh_token"))},
                                             {QStringLiteral("client_id"), Value(APP_ID)},
                                             {QStringLiteral("client_secret"), Value(APP_SECRET)}},
                                            platform::web::Format::Json);
    r->onReply(this, [this](const platform::web::Reply &reply) { onTokenReply(reply.json); });
    r->onFailure(this, [this](const platform::web::Failure &f) { fail(f.text); });
}

// Common end of the code exchange and the refresh. The record is stored before the result is
// judged, so the store matches m_tokens even when the reply is unusable.
void loginView::onTokenReply(const Value &reply)
{
    const bool usable = applyTokenReply(m_tokens, reply, nowSeconds());
    saveTokens();
    if (!usable) {
        fail(QStringLiteral("the token reply holds no usable access token"));
        return;
    }
    requestUserInfo(m_tokens.access_token);
}

void loginView::saveTokens()
{
    if (m_store)
        m_store->write(storeKey, m_tokens.toText(), this);
}

void loginView::requestUserInfo(const QString &accessToken)
{
    setStep(Step::ReadingProfile);
    // The token travels in the header, not in the address.
    m_api->setRequestHeader("Authorization", "Bearer " + accessToken.toUtf8());
    platform::web::Request *r = m_api->get(QUrl(setting("oauth_userinfo_url")), {}, platform::web::Format::Json);
    // Takes the token off the client again once the request is made, so that it does not stay as a
    // standing header. m_web, which serves the token address, never carries it.
    m_api->setRequestHeader("Authorization", {});
    r->onReply(this, [this, accessToken](const platform::web::Reply &reply) { onUserInfo(reply.json, accessToken); });
    r->onFailure(this, [this](const platform::web::Failure &f) { fail(f.text); });
}

// Takes the access token as an argument, so the user is built with the very token that fetched
// this information.
void loginView::onUserInfo(const Value &info, const QString &accessToken)
{
    if (!info.isObject()) {
        fail(QStringLiteral("the user information is not a record"));
        return;
    }
    setStep(Step::Checking);
    mainClass->checkUser(buildUser(info, accessToken), this);
    // The controller answers every reply itself (showFirstView, deletedUser, signInFailed);
    // a fault of the check would leave this screen waiting, so it shows the notice.
    QPointer<AMFCall> call = mainClass->AMF;
    if (!call)
        return;
    // The connection outlives the check, so the step is tested: a fault arriving after the
    // controller has answered changes nothing.
    connect(call, &AMFCall::errorEvent, this, [this](const AMFEvent &) {
        if (m_step == Step::Checking)
            fail(QStringLiteral("the sign-in check was refused"));
    });
}

// Stops no request and closes no view, so callers with an open web view close it beforehand.
void loginView::fail(const QString &why)
{
    Q_UNUSED(why); // not shown: it may name addresses of the provider
    setStep(Step::Failed);
    busyIndicator->hide();
    failureGroup->show();
}

void loginView::askForStartInfo()
{
    setStep(Step::AskingStart);
    // Set before the call, so that an answer arriving within it is already expected.
    m_awaitingStart = true;
    mainClass->get_lang_list(this);
}

// Acts once per request: the flag is dropped at the first arrival, and arrivals nobody here asked
// for are ignored.
void loginView::setStartInfoArrived(bool on)
{
    if (!on || !m_awaitingStart)
        return;
    m_awaitingStart = false;
    APP_ID = mainClass->GOOGLE_APP_ID;
    APP_SECRET = mainClass->GOOGLE_APP_SECRET;
    // After the controller has finished with the reply (it may still set the busy indicator).
    QMetaObject::invokeMethod(this, [this] {
        // The call is queued, so the step may have moved on by the time it runs.
        if (m_step != Step::AskingStart)
            return;
        // Ending here prevents a loop, since openAuthorization would ask for the start information
        // again on an empty id.
        if (APP_ID.isEmpty()) {
            fail(QStringLiteral("the start information holds no client id"));
            return;
        }
        busyIndicator->show();
        openAuthorization();
    }, Qt::QueuedConnection);
}

void loginView::startInfoFailed()
{
    if (!m_awaitingStart)
        return;
    m_awaitingStart = false;
    fail(QStringLiteral("no start information"));
}

// Forgets the tokens both in memory and in the store, so that neither this attempt nor the next
// start falls back on the ones that failed.
void loginView::signInAgain()
{
    failureGroup->hide();
    busyIndicator->show();
    m_tokens = TokenRecord();
    if (m_store)
        m_store->remove(storeKey, this);
    const bool hasWebView = platform::Services::tryGet<platform::ui::WebViewFactory>() != nullptr;
    if (hasWebView)
        openAuthorization();
    else
        setStep(Step::Idle);
}

// The text and the busy indicator exclude each other. Visibility is applied on each call, the
// signal goes out on a change only.
void loginView::setAccountDeletedVisible(bool on)
{
    account_deleted_txt->setVisible(on);
    busyIndicator->setVisible(!on);
    if (m_accountDeleted == on)
        return;
    m_accountDeleted = on;
    emit accountDeletedVisibleChanged(on);
}

void loginView::deletedUser()
{
    setStep(Step::Deleted);
    setAccountDeletedVisible(true);
}

// Counts during the check alone; in another step it would put the notice over a state it has
// nothing to do with.
void loginView::signInFailed()
{
    if (m_step == Step::Checking)
        fail(QStringLiteral("the sign-in check answered no sign-in"));
}

// A reply that holds no Value yields a default-built one, so the next screen must cope with an
// empty record.
void loginView::showFirstView(const QVariant &reply)
{
    if (m_navigator)
        m_navigator->replace(chooseSexView::spec(), platform::ui::Record::of(reply.value<Value>()));
}
