#pragma once
// The sign-in screen: the authorization code flow of the identity provider in the embedded web
// view, with a random state and a PKCE (S256) challenge. The code is read from the title of
// the provider's result page; the tokens live in the secure store under "token" between runs,
// and an expired access token is refreshed instead of asking again. The provider's profile,
// with the access token added, goes to the controller's sign-in check, which answers with the
// main menu (showFirstView), the account-deleted notice (deletedUser) or, for any other
// answer, the failure notice (signInFailed). A failed request, a sign-in page that does not
// load and one that leads to no code within the request time-out show a notice with a way to
// sign in again.

#include "platform/core/Value.h"
#include "platform/ui/ViewNavigator.h"
#include "platform/ui/WebView.h"
#include "views/signinRules.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QFrame;
class QStackedLayout;
namespace components { class mClass; }
namespace platform { class SecureStore; }
namespace platform::web { class Client; }
namespace platform::ui { class BusyIndicator; }

class loginView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool account_deleted_txt_visible READ accountDeletedVisible WRITE setAccountDeletedVisible NOTIFY
                   accountDeletedVisibleChanged)
    // Without the client id the screen asks the controller for the start information again; the
    // controller answers as it answers the language chooser, through these two and
    // startInfoFailed().
    Q_PROPERTY(bool listVisible READ startInfoArrived WRITE setStartInfoArrived)
    Q_PROPERTY(bool groupVisible READ startInfoArrived WRITE setStartInfoArrived)
public:
    using TokenRecord = signinRules::TokenRecord;
    using StartStep = signinRules::StartStep;
    enum class Step { Starting, Idle, AskingStart, Authorizing, Exchanging, Refreshing, ReadingProfile, Checking, Deleted, Failed };
    Q_ENUM(Step)

    loginView(platform::ui::ViewNavigator &navigator, const platform::ui::Record &data);
    ~loginView() override;
    static platform::ui::ViewSpec spec();

    bool accountDeletedVisible() const { return m_accountDeleted; }
    bool startInfoArrived() const { return false; }
    void setStartInfoArrived(bool on);
    void setAccountDeletedVisible(bool on);
    Step step() const { return m_step; }
    platform::ui::WebView *webview() const { return m_webview; }
    QString authorizationState() const { return m_authState; }

    components::mClass *mainClass;
    QString APP_ID;
    QString APP_SECRET;

    platform::ui::BusyIndicator *busyIndicator;
    QLabel *account_deleted_txt;
    QFrame *failureGroup;
    QLabel *failureText;
    QPushButton *signInAgainButton;

signals:
    void accountDeletedVisibleChanged(bool);
    void stepChanged(loginView::Step step);

public slots:
    void deletedUser();
    void showFirstView(const QVariant &reply);
    // The sign-in check answered something that is no sign-in.
    void signInFailed();
    void signInAgain();
    void startInfoFailed();

private:
    void setStep(Step s);
    void start(const TokenRecord &stored);
    void openAuthorization();
    void askForStartInfo();
    void armPageTimeout();
    void onPageEvent();
    void closeWebView();
    void requestTokens(const QString &code);
    void requestRefresh(const QString &refreshToken);
    void onTokenReply(const platform::Value &reply);
    void requestUserInfo(const QString &accessToken);
    void onUserInfo(const platform::Value &info, const QString &accessToken);
    void saveTokens();
    void fail(const QString &why);
    double nowSeconds() const;
    QString setting(const char *key) const;

    QPointer<platform::ui::ViewNavigator> m_navigator;
    QPointer<platform::SecureStore> m_store;
    platform::SecureStore *m_ownStore = nullptr;
    platform::web::Client *m_web;
    platform::web::Client *m_api;
    QPointer<platform::ui::WebView> m_webview;
    QStackedLayout *m_pages;
    QWidget *m_statusPage;
    TokenRecord m_tokens;
    QString m_authState;
    QString m_verifier;
    quint64 m_pageTimer = 0;
    bool m_awaitingStart = false;
    bool m_accountDeleted = false;
    Step m_step = Step::Starting;
};
