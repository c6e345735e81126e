/*
 * Turns received chat records into transcript lines, and the user's chat actions into records for
 * the controller. An incoming record enters at gotStreamMessage, which splits it by code: 17 is a
 * report, other non-zero codes go to control, and 0 is a user line that has to pass the public or
 * private tests. Lines that pass reach the pane through show, addMessage and insertLine, with
 * translate as an asynchronous detour. Outgoing records from sendMsg and sendMsgTo meet in post.
 * These paths share the screen, pane, controller and catalogue stored by init, so init comes
 * first. m_translator and m_translating belong together and describe the one pending translation.
 */
#include "components/mainChat.h"

#include "amfphp/AMFTranslator.h"
#include "components/controls.h"
#include "components/mClass.h"
#include "platform/ui/Markup.h"
#include "platform/ui/RichTextView.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QUrl>

namespace components {

using platform::Value;
using platform::ui::styledText;
using chatRecord::code;
using chatRecord::text;

namespace {

// Link targets of bot lines; the page they open is chosen here, never read from the line.
const QString loginTarget = QStringLiteral("botsay:login");
const QString registrationTarget = QStringLiteral("botsay:register");
// Name links: the chat id follows percent-encoded. A name added during a private chat links
// to nothing.
const QString nameTarget = QStringLiteral("chatid:");
// Must not begin with nameTarget: linkActivated tests that prefix, and "chatid-" already differs
// from "chatid:" at the seventh character, so a click on such a name matches no branch.
const QString inertNameTarget = QStringLiteral("chatid-private:");

constexpr int linkSize = 22;
constexpr int lineSize = 22;
const QString botFont = QStringLiteral("Times new roman");
const QString lineColour = QStringLiteral("#2B2A4A");
const QString womanColour = QStringLiteral("#ff47ca");
const QString readerColour = QStringLiteral("#ffd700");
using systemLine::green;
using systemLine::red;

// Milliseconds since the program started, for the records' ids.
const QElapsedTimer &sinceStart()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
// Forces the first call while the program's statics are initialised; otherwise the clock would
// start at the first post.
[[maybe_unused]] const QElapsedTimer &startedAtLoad = sinceStart();

// The caller's colour applies to sex "0" alone. Other texts, such as "" or "-1", give an empty
// colour.
QString nameColour(const QString &sex, const QString &zeroColour)
{
    if (sex == QLatin1String("0"))
        return zeroColour;
    if (sex == QLatin1String("1"))
        return womanColour;
    return QString();
}

QString nameLink(const QString &name, const QString &chatId, const QString &colour, bool live)
{
    // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing and
    // linkActivated can reverse it: the id "a b" becomes "chatid:a%20b".
    const QString target = (live ? nameTarget : inertNameTarget) + QString::fromLatin1(QUrl::toPercentEncoding(chatId));
    // Both arguments go into one arg call, which replaces in a single pass. With chained calls the
    // "%20" of an encoded id could be taken for a place marker.
    return QStringLiteral("<a href=\"%1\" style=\"text-decoration:none\">%2</a>")
        .arg(target.toHtmlEscaped(), styledText(name, colour, lineSize));
}

} // namespace

mainChat::mainChat(QObject *parent) : QObject(parent) {}

mainChat::~mainChat()
{
    // A translation still pending is dropped here without showing its held line. The deleted
    // object leaves its parent's child list, so QObject does not delete it again.
    delete m_translator;
}

mClass *mainChat::mainClass() const
{
    // m_main turns null when the screen's controller is destroyed, and the single instance takes
    // over. Callers use the result unchecked, so an mClass has to exist whenever the panel works.
    return m_main ? m_main.data() : mClass::getInstance();
}

bool mainChat::translationPending() const
{
    return m_translator != nullptr;
}

void mainChat::init(QWidget *chatScreen)
{
    // A repeated init on the same pane would otherwise deliver each click twice. On the first call
    // the connection is empty and this does nothing.
    disconnect(m_links);
    m_screen = chatScreen;
    m_chat_txt = chatScreen ? chatScreen->findChild<platform::ui::RichTextView *>(QStringLiteral("chat_txt")) : nullptr;
    m_main = chatScreen ? qobject_cast<mClass *>(chatScreen->property("mainClass").value<QObject *>()) : nullptr;
    // Has to follow the assignment of m_main, which mainClass() reads.
    Texts = mainClass()->Texts();
    if (m_chat_txt)
        m_links = connect(m_chat_txt, &platform::ui::RichTextView::linkActivated, this, &mainChat::linkActivated);
}

Addressee mainChat::partner() const
{
    mClass *main = mainClass();
    // A copy of the values as they are now, so a caller can keep it and still address this partner
    // through sendMsgTo after the controller has moved on.
    return {main->backUserId, main->oppoNickname(), main->oppoSex, main->isfake == 1};
}

void mainChat::sendMsg(const QString &to, const QString &from, int code, const QString &value)
{
    // The receiver and the named partner may differ: passesPublicFilters answers a sender who need
    // not be the partner. Only the id is replaced by to; nickname, sex and fake flag stay the
    // partner's.
    Addressee about = partner();
    about.id = to;
    post(about, mainClass()->backUserId, from, code, value);
}

void mainChat::sendMsgTo(const Addressee &partner, const QString &from, int code, const QString &value)
{
    post(partner, partner.id, from, code, value);
}

void mainChat::post(const Addressee &about, const QString &partnerId, const QString &from, int code, const QString &value)
{
    mClass *main = mainClass();
    const QString &to = about.id;
    QString built;
    // Supplies a value only for the codes listed. Code 3 without a given value, for example,
    // leaves built empty, and the post ends at the test below.
    switch (code) {
    case 0: built = controls::text(m_screen, QStringLiteral("txt_input")); break;
    case 2:
    case 5:
    case 6:
    case 7:
    case 16: built = chatRecord::controlValue(to, from, main->myNickname()); break;
    case 17: built = QString::number(main->underageVal); break;
    default: break;
    }
    const QString posted = value.isEmpty() ? built : value;
    if (posted.isEmpty())
        return;

    chatMessage m;
    // Prefix, own chat id and elapsed milliseconds are simply joined: chat id "42" after 1500 ms
    // gives "id421500".
    m.id = QStringLiteral("id") + main->myChatId() + QString::number(sinceStart().elapsed());
    m.val = code;
    m.value = posted;
    m.userid = main->myChatId();
    m.touser = to;
    // A fake partner is left out of these three fields, with -1 for the sex, while touser still
    // carries the id.
    m.msgSentTo = about.fake ? QString() : about.nickname;
    m.msgSentToId = about.fake ? QString() : partnerId;
    m.msgSentToSex = about.fake ? -1 : Value::textToNumber(about.sex);
    m.username = main->myNickname();
    m.sex = main->Iam();
    m.vipstatus = main->vipchat;
    m.isPrivat = main->isPrivat;
    // Stays 0 unless vipchat is above 1 and a detail exists. Zero alone does not mean an active
    // status: passesPublicFilters also asks for a vipstatus above 1.
    m.vipExpired = Value(main->vipchat).toNumber() > 1 && main->vipDetail() ? main->vipDetail()->expired : 0;
    m.language = main->myLanguageId();
    main->sendStreamMsg(m.toValue());
}

void mainChat::addOwnLine(const QString &text, const Addressee &partner)
{
    mClass *main = mainClass();
    const textClass *t = main->Texts();
    // Goes straight to addMessage, past the filters and the translation. The sender name is the
    // catalogue's You text, so without a catalogue it is empty and addMessage drops the line.
    addMessage(QString(), QString(), text, QString(), QString(), QString(), partner.fake ? QString() : partner.nickname,
               QString(), partner.sex, t ? t->You() : QString(), main->Iam(), QString(), QString(), QString());
}

void mainChat::gotStreamMessage(const Value &record)
{
    if (!record.isObject())
        return;
    mClass *main = mainClass();
    const QString myId = main->myChatId();
    const int code = chatRecord::code(record);

    if (code == 17) {
        // The emptiness test keeps a report without a reported id from matching a reader whose own
        // id is empty.
        const QString reported = text(record, QStringLiteral("msgSentToId"));
        const bool toMe = !reported.isEmpty() && reported == myId;
        // Outside private chat, a report is shown to the reported user and to readers of member
        // level 1, and to nobody else.
        if (main->isPrivat != 0 || !(toMe || main->my_member_level() == 1))
            return;
        // The report's words are the reader's own.
        Value shown = record;
        // The numbering is crossed: "0" selects warning2 and "1" selects warning1. Other values
        // stay as received, and the forbidden-word test below reads this received value, not the
        // catalogue text.
        const QString value = text(record, QStringLiteral("value"));
        if (value == QLatin1String("0"))
            shown.set(QStringLiteral("value"), Texts ? Texts->underage_send_warning2() : value);
        else if (value == QLatin1String("1"))
            shown.set(QStringLiteral("value"), Texts ? Texts->underage_send_warning1() : value);
        if (!dropsForbidden(value))
            show(shown);
        return;
    }
    // Control codes skip the private-chat and filter tests that follow; control checks the
    // addressee itself.
    if (code != 0) {
        control(code, record);
        return;
    }

    const QString sender = text(record, QStringLiteral("userid"));
    // The user's own words enter through addOwnLine, so a record of one's own coming back would
    // repeat them.
    if (sender == myId)
        return;
    const bool privateLine = record.field(QStringLiteral("isPrivat")).toNumber() == 1;
    // Reader and line must be in the same state. A private line reaching a reader with isPrivat 0
    // falls to the second test and is dropped there; a public line during a private chat is
    // dropped too. A private line must also name the reader, come from the current partner and
    // find the chat still connected.
    if (!privateLine && main->isPrivat == 0) {
        if (!passesPublicFilters(record))
            return;
    } else if (!(privateLine && main->isPrivat == 1 && text(record, QStringLiteral("msgSentTo")) == main->myNickname()
                 && sender == main->backUserId && !main->disconnected)) {
        return;
    }
    // Runs after the public filters, so a sender refused by the VIP filter has been answered even
    // if the line holds a forbidden phrase.
    if (dropsForbidden(text(record, QStringLiteral("value"))))
        return;
    showOrTranslate(record, true);
}

// Decides whether a public line is shown, but is no pure test: the VIP branch may post an answer
// to the sender. The addressee is recognised by nickname, the sender by chat id.
bool mainChat::passesPublicFilters(const Value &record)
{
    mClass *main = mainClass();
    const bool toMe = text(record, QStringLiteral("msgSentTo")) == main->myNickname();
    const QString sender = text(record, QStringLiteral("userid"));
    if (main->show_only_partner_msg && !toMe && sender != main->backUserId)
        return false;
    if (main->show_only_vip_msg && toMe) {
        const Value expired = record.field(QStringLiteral("vipExpired"));
        // A missing vipExpired counts as not active, so a status above 1 is not enough without an
        // explicit zero.
        const bool active = record.field(QStringLiteral("vipstatus")).toNumber() > 1 && !expired.isMissing()
                            && expired.toNumber() == 0;
        if (!active) {
            // Posts code 5 back, which the sender's own control turns into a notice with a login
            // link.
            sendMsg(sender, main->myChatId(), 5);
            return false;
        }
    }
    return true;
}

void mainChat::control(int code, const Value &record)
{
    mClass *main = mainClass();
    chatRecord::Control c;
    // Only control values addressed to this user take effect. An empty addressee is refused before
    // the comparison, since it would match an own id that is still empty.
    if (!chatRecord::readControl(text(record, QStringLiteral("value")), &c) || c.to.isEmpty() || c.to != main->myChatId())
        return;
    switch (code) {
    case 2:
        // A ban concerns the pair: only the current partner's counts.
        if (c.from.isEmpty() || c.from != main->backUserId)
            return;
        botsay(Texts ? Texts->banned_txt() : QString(), red, QStringLiteral("22"));
        main->next();
        return;
    case 3: botsay(c.nick + QLatin1Char(' ') + (Texts ? Texts->warning_mes_4() : QString()), green); return;
    case 4:
        // regURL() is only the visible link text here; the 0 selects the target.
        botsay(c.nick + QLatin1Char(' ') + (Texts ? Texts->warning_mes_3() : QString()), red, QStringLiteral("22"),
               main->regURL(), 0);
        return;
    case 5:
        botsay(Texts ? Texts->warnign_mes_6() : QString(), red, QStringLiteral("22"), main->mobLoginURL(), 1);
        return;
    case 14: botsay(Texts ? Texts->change_vip_status_3() : QString(), red, QStringLiteral("22")); return;
    case 15: botsay(Texts ? Texts->change_vip_status_4() : QString(), red, QStringLiteral("22")); return;
    case 16:
        // A follow line; its value is the control value, which is not shown and not translated.
        if (!dropsForbidden(text(record, QStringLiteral("value"))))
            show(record);
        return;
    default: return;
    }
}

bool mainChat::dropsForbidden(const QString &value) const
{
    // Only the value is lowered, so phrases in forbiddenList must be lower case to match. The
    // search is by substring: "art" also hits "party".
    const QString lower = value.toLower();
    for (const forbiddenWord &word : std::as_const(mainClass()->forbiddenList))
        if (word.isFb == 1 && lower.contains(word.phrase))
            return true;
    return false;
}

void mainChat::showOrTranslate(const Value &record, bool translatable)
{
    mClass *main = mainClass();
    const Value language = record.field(QStringLiteral("language"));
    auto *box = qobject_cast<QAbstractButton *>(controls::find(m_screen, QStringLiteral("translator")));
    const bool ticked = box && box->isChecked();
    // Without a translator box, or without a language in the record, the line is shown at once.
    if (translatable && ticked && !language.isMissing()
        && !language.looseEquals(Value(main->myLanguageId())))
        translate(record);
    else
        show(record);
}

void mainChat::translate(const Value &record)
{
    // Shows a line still waiting as it stands, which also puts it in the transcript before the
    // newer one.
    endTranslation(true);
    mClass *main = mainClass();
    // The panel and the translator share this one record, and translated() reads the "translation"
    // field from it rather than from the event.
    m_translating = std::make_shared<Value>(record);
    m_translator = new AMFTranslator(main->conn_url, this);
    m_translator->msgObject = m_translating;
    connect(m_translator, &AMFCall::callEvent, this, &mainChat::translated);
    connect(m_translator, &AMFCall::errorEvent, this, &mainChat::translationFailed);
    m_translator->Call(QStringLiteral("pellaro.translator"),
                       QList<Value>{record.field(QStringLiteral("value")), record.field(QStringLiteral("language")),
                                    Value(main->myLanguageId())});
}

void mainChat::translated(const AMFEvent &)
{
    // Taken before endTranslation clears the member; the false then keeps the line from also
    // appearing untranslated.
    std::shared_ptr<Value> record = m_translating;
    endTranslation(false);
    if (!record)
        return;
    const QString value = text(*record, QStringLiteral("value"));
    const QString translation = text(*record, QStringLiteral("translation"));
    // "hola" with the translation "hello" becomes "hola (hello)". An empty or identical
    // translation leaves the value unchanged.
    if (!translation.isEmpty() && translation != value)
        record->set(QStringLiteral("value"), value + QStringLiteral(" (") + translation + QLatin1Char(')'));
    show(*record);
}

void mainChat::translationFailed()
{
    endTranslation(true);
}

void mainChat::endTranslation(bool showHeld)
{
    if (m_translator) {
        // Disconnecting first keeps Close from calling back into the panel. Deletion is deferred
        // because this may run inside a signal of the translator itself.
        m_translator->disconnect(this);
        m_translator->Close();
        m_translator->deleteLater();
        m_translator = nullptr;
    }
    // The member is emptied before show runs, so the held line cannot be shown twice.
    const std::shared_ptr<Value> held = std::exchange(m_translating, nullptr);
    // A line whose translation did not come is shown as it was written.
    if (showHeld && held)
        show(*held);
}

void mainChat::show(const Value &r)
{
    const auto t = [&r](const char *field) { return text(r, QString::fromLatin1(field)); };
    // The order must match addMessage's parameters; they are nearly all strings, so the compiler
    // would not notice a swap.
    addMessage(t("id"), QString::number(code(r)), t("value"), t("time"), t("userid"), t("touser"), t("msgSentTo"),
               t("msgSentToId"), t("msgSentToSex"), t("username"), t("sex"), t("vipstatus"), t("ava"), t("isPrivat"));
}

void mainChat::addMessage(const QString &, const QString &code, const QString &value, const QString &,
                          const QString &userId, const QString &, const QString &toName, const QString &toId,
                          const QString &toSex, const QString &name, const QString &sex, const QString &,
                          const QString &, const QString &, const QString &colour)
{
    if (chatStop || name.isEmpty())
        return;
    mClass *main = mainClass();
    // Taken from the controller when the line is added, not from the record, and fixed in the link
    // from then on.
    const bool live = main->isPrivat == 0;
    const bool follow = code == QLatin1String("16");
    QString html = nameLink(name, userId, nameColour(sex, colour), live);
    // A line reads: sender, the catalogue's "to" word, addressee, colon, value. A follow line has
    // the sender and the follow text only.
    if (!toName.isEmpty() && !follow) {
        html += styledText(QLatin1Char(' ') + (Texts ? Texts->to() : QString()) + QLatin1Char(' '), lineColour, lineSize);
        // The reader's own name becomes an underlined You without a link.
        if (toName == main->myNickname())
            html += QStringLiteral("<u>%1</u>").arg(styledText(Texts ? Texts->You() : QString(), readerColour, lineSize));
        else
            html += nameLink(toName, toId, nameColour(toSex, colour), live);
    }
    if (follow)
        html += styledText(QLatin1Char(' ') + (Texts ? Texts->follow2() : QString()), green, lineSize, QString(), true);
    else
        html += styledText(QStringLiteral(": ") + value, lineColour, lineSize);
    insertLine(html);
}

void mainChat::botsay(const QString &text, const QString &colour, const QString &size, const QString &linkText,
                      int linkKind)
{
    if (chatStop)
        return;
    bool ok = false;
    // Surrounding blanks are allowed, so " 22 " gives 22; text that is no number passes 0 on to
    // styledText.
    const int px = size.trimmed().toInt(&ok);
    QString html = styledText(text, colour, ok ? px : 0, botFont, true);
    if (!linkText.isEmpty()) {
        const QString span = styledText(QLatin1Char(' ') + linkText, colour, linkSize);
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(linkKind == 1 ? loginTarget : registrationTarget, span);
    }
    insertLine(html);
}

void mainChat::insertLine(const QString &html)
{
    if (!m_chat_txt)
        return;
    m_chat_txt->insertParagraph(0, html);
    // One removal is enough, as each call adds one paragraph: with 35 lines the insert makes 36,
    // and index 35 is the oldest.
    if (m_chat_txt->paragraphCount() > maxLines)
        m_chat_txt->removeParagraph(maxLines);
}

void mainChat::linkActivated(const QString &target)
{
    // Targets are compared whole except for names, where the rest after the prefix is decoded:
    // "chatid:a%20b" asks for "a b".
    if (target == loginTarget)
        mainClass()->openLoginLink();
    else if (target == registrationTarget)
        mainClass()->openRegLink();
    else if (target.startsWith(nameTarget))
        mainClass()->connectToIdFromChat(
            QUrl::fromPercentEncoding(target.mid(nameTarget.size()).toLatin1()));
}

} // namespace components
