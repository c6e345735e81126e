// The instant-message poll: online counters and the unread count.

#include "components/mClass.h"

#include "amfphp/AMFCall.h"

namespace components {

using platform::Value;

void mClass::startImCheck()
{
    // The previous client is closed and freed with its listeners.
    if (imAMF)
        imAMF->Close();
    imAMF = new AMFCall(conn_url, this);
    m_imAMFHeld = AMFCall::share(imAMF);
    connect(imAMF, &AMFCall::callEvent, this, &mClass::imCheckHandle);
    connect(imAMF, &AMFCall::errorEvent, this, &mClass::imCheckError);
    armImPoll(25000, -1);
}

void mClass::armImPoll(int ms, double messageId)
{
    // One poll timer at most.
    timers()->cancel(&imInterval);
    imInterval = timers()->once(ms, this, [this, messageId] {
        imInterval = 0;
        imCheck(messageId);
    });
}

void mClass::imCheck(double messageId)
{
    receivedIMid = -1;
    if (!imAMF)
        return;
    imAMF->Call(QStringLiteral("morvessa.imCheck"), Value(vipchat), Value(messageId));
}

void mClass::imCheckHandle(const AMFEvent &event)
{
    armImPoll(90000, -1);
    const Value &r = event.data;
    if (!r.isStructured())
        return; // a transport status
    setUsersOnline(r.at(3), r.at(0), r.at(1), r.at(2));
    // An absent or blank count is none; setUnreadLabel refuses what is not a count.
    const Value unread = r.at(4);
    if (unread.isNumber() || (unread.isText() && !Value::trimBlanks(unread.textValue()).isEmpty()))
        setUnreadLabel(unread.toNumber());
}

void mClass::imCheckError(const AMFEvent &)
{
    armImPoll(90000, receivedIMid);
}

void mClass::setUsersOnline(const Value &now, const Value &total, const Value &men, const Value &women)
{
    usersOnlineNow = now.toUInt();
    usersVipTotal = total.toUInt();
    usersOnlineMale = men.toUInt();
    usersOnlineFemale = women.toUInt();
}

} // namespace components
