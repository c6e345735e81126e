// The chat lines: the typed line's outgoing filter, the forbidden phrases of the start data,
// posting to the peer group and the name links of the chat pane.

#include "components/GroupClass.h"
#include "components/controls.h"
#include "components/mClass.h"
#include "components/mainChat.h"

#include <QKeyEvent>

namespace components {

using platform::Value;

namespace {
const QString inputId = QStringLiteral("txt_input");
} // namespace

// Without a group the record is dropped, not queued for later.
void mClass::sendStreamMsg(const Value &record)
{
    if (mainGroup)
        mainGroup->send(record);
}

// Searches the widget tree afresh on each call and gives null when the chat screen is not there,
// so callers must check the result.
mainChat *mClass::messenger() const
{
    return app ? app->findChild<mainChat *>(QStringLiteral("messenger")) : nullptr;
}

// Returns true when the line is acceptable, not a count. Digits are added up over the whole text,
// adjacent or not: "room 123" passes, "1 2 3 4" does not.
bool mClass::countOccurences(const QString &text) const
{
    int digits = 0;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
    return digits <= 3;
}

// Returns 1 when the line must not be sent and 0 when it may. It also does the rest of the refusal
// itself: the chat shows the notice and the input field is emptied.
int mClass::findForbiddenwords(const QString &text, int)
{
    mainChat *chat = messenger();
    // Index into the flags string that setForbiddenList() builds: 0 is the public flag, 1 the
    // private one. A phrase flagged "010" is therefore refused only while isPrivat is 1.
    const int position = isPrivat == 1 ? 1 : 0;
    const QString lower = text.toLower();
    bool blocked = false;
    for (const forbiddenWord &word : std::as_const(forbiddenList)) {
        if (!lower.contains(word.phrase) || word.attributes.size() <= position
            || word.attributes.at(position) != QLatin1Char('1'))
            continue;
        if (chat)
            chat->botsay(word.daemon_say);
        controls::setText(app, inputId, QString());
        blocked = true;
        break;
    }
    // Checked even after a phrase has matched, so one line can draw both notices.
    if (!countOccurences(text)) {
        if (chat)
            chat->botsay(Texts()->contacts_warning());
        controls::setText(app, inputId, QString());
        blocked = true;
    }
    return blocked ? 1 : 0;
}

// Reacts to Return and to the keypad's Enter. findForbiddenwords() has already emptied the field
// when it refuses a line, so the early return leaves nothing to clean up.
void mClass::sendMsgByKeyboard(QKeyEvent *event)
{
    if (!event || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter))
        return;
    const QString text = controls::text(app, inputId);
    if (text.isEmpty() || findForbiddenwords(text))
        return;
    if (mainChat *chat = messenger()) {
        chat->addOwnLine(text, chat->partner());
        chat->sendMsg(backUserId, myChatId(), 0);
    }
    controls::setText(app, inputId, QString());
}

// Replaces the whole list; it is built aside and assigned at the end. The stored length counts the
// rows that were kept, not those received.
void mClass::setForbiddenList(const Value &rows)
{
    // A flag that the row leaves out is off.
    const auto flag = [](const Value &v) { return v.isMissing() ? QStringLiteral("0") : v.toText(); };
    QList<forbiddenWord> list;
    for (int i = 0; i < rows.length(); ++i) {
        const Value row = rows.at(i);
        if (!row.isStructured() || !row.has(QStringLiteral("phrase")))
            continue; // without a phrase a row would block every line
        forbiddenWord word;
        word.phrase = row.field(QStringLiteral("phrase")).toText();
        const Value say = row.field(QStringLiteral("daemon_say"));
        word.daemon_say = say.isMissing() ? QString() : say.toText();
        // The order fixes the positions that findForbiddenwords() reads. A row with public "1", no
        // private flag and im "0" becomes "100"; each flag has to be a single character, or the
        // later ones shift.
        word.attributes = flag(row.field(QStringLiteral("public"))) + flag(row.field(QStringLiteral("private")))
                          + flag(row.field(QStringLiteral("im")));
        word.isFb = row.field(QStringLiteral("fb")).toInt();
        list << word;
    }
    forbiddenList = list;
    forbiddenListLenght = int(list.size());
}

// Takes the same route into a private chat as getStreamId_complete() does after its lookup.
void mClass::connectToIdFromChat(const QString &chatId)
{
    if (chatId.isEmpty())
        return;
    next(QStringLiteral("private"), QString(), chatId);
}

} // namespace components
