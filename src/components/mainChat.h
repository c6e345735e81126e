#pragma once
// The chat panel: the transcript of the chat screen, the chat records it posts to the peer
// group and the ones it takes from it.
//
// init() takes the screen's rich-text control `chat_txt` and the screen's controller (the
// screen's property "mainClass", else the one controller). Every line is one paragraph that
// goes in at the top; the pane keeps the newest maxLines and drops the oldest.
//
// Bot lines are the system's own notices: their text is plain, and their one link opens the
// member-login page (link kind 1) or the registration page (any other kind). User lines show
// what other users wrote as plain text; their names are links that ask the controller for
// that chat id (connectToIdFromChat), live only when the line was added outside a private
// chat.
//
// Received records pass the addressee tests and the filters of gotStreamMessage; a line in
// another language is shown with its translation when the screen's `translator` box is
// ticked. At most one translation is pending: a newer one, or a failure, shows the line
// untranslated.

#include "components/chatMessage.h"
#include "components/textClass.h"
#include "platform/core/Value.h"
#include "platform/ui/RichTextView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class AMFTranslator;
class AMFEvent;

namespace components {

class mClass;

// The colours of the panel's system lines: refusals and errors, confirmations.
namespace systemLine {
inline const QString red = QStringLiteral("#e92c2c");
inline const QString green = QStringLiteral("#77dd77");
} // namespace systemLine

// A partner as a post or an own line names it: chat id, nickname, sex, fake or not.
struct Addressee
{
    QString id;
    QString nickname;
    QString sex;
    bool fake = false;
};

class mainChat : public QObject
{
    Q_OBJECT
public:
    explicit mainChat(QObject *parent = nullptr);
    ~mainChat() override;

    static constexpr int maxLines = 35;

    // Keeps the chat screen, its `chat_txt`, its controller and the controller's text
    // catalogue. A screen without a `chat_txt` leaves the panel without a transcript: lines
    // then go nowhere.
    void init(QWidget *chatScreen);

    // Builds one record and hands it to the controller's sendStreamMsg. The value: the given
    // one, else for code 0 the text of `txt_input`, for codes 2, 5, 6, 7 and 16 the control
    // value, for code 17 the controller's underageVal; empty, nothing is posted.
    void sendMsg(const QString &to, const QString &from, int code = 0, const QString &value = QString());

    // The controller's partner now.
    Addressee partner() const;
    // sendMsg about the given partner, whoever the controller holds by then; `to` is its id.
    void sendMsgTo(const Addressee &partner, const QString &from, int code, const QString &value = QString());
    // The user's own line to that partner (a fake partner is not named).
    void addOwnLine(const QString &text, const Addressee &partner);

    // One user line. Of the fourteen texts it reads the code, value, user id, addressee name,
    // addressee id, addressee sex, sender name and sender sex; a line without a sender name
    // is not shown.
    void addMessage(const QString &id, const QString &code, const QString &value, const QString &time,
                    const QString &userId, const QString &toUser, const QString &toName, const QString &toId,
                    const QString &toSex, const QString &name, const QString &sex, const QString &vipId,
                    const QString &ava, const QString &isPrivat, const QString &colour = QStringLiteral("#2B2A4A"));

    // One bot line: the text in the colour and size (pixels), italic "Times new roman"; with a
    // link text, " " + the link text follows as a link in the same colour at size 22.
    void botsay(const QString &text, const QString &colour = systemLine::red,
                const QString &size = QStringLiteral("22"), const QString &linkText = QString(), int linkKind = 0);

    // One received record of the peer group.
    void gotStreamMessage(const platform::Value &record);

    // While true, no line is shown.
    bool chatStop = false;

    QPointer<textClass> Texts;
    QWidget *chatScreen() const { return m_screen; }
    platform::ui::RichTextView *transcript() const { return m_chat_txt; }
    mClass *mainClass() const;
    bool translationPending() const;

private:
    // One post addressed to about.id (touser, and the control value's addressee), naming
    // `about` as the sender's partner with partnerId as its id.
    void post(const Addressee &about, const QString &partnerId, const QString &from, int code, const QString &value);
    void control(int code, const platform::Value &record);
    bool passesPublicFilters(const platform::Value &record);
    void showOrTranslate(const platform::Value &record, bool translatable);
    void show(const platform::Value &record);
    void translate(const platform::Value &record);
    void translated(const AMFEvent &event);
    void translationFailed();
    void endTranslation(bool showHeld);
    bool dropsForbidden(const QString &value) const;
    void insertLine(const QString &html);
    void linkActivated(const QString &target);

    QPointer<QWidget> m_screen;
    QPointer<platform::ui::RichTextView> m_chat_txt;
    QPointer<mClass> m_main;
    QMetaObject::Connection m_links;
    QPointer<AMFTranslator> m_translator;
    std::shared_ptr<platform::Value> m_translating; // the record the pending translation is for
};

} // namespace components
