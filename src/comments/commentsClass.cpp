/*
 * Sends the comment requests through one AMFCall and turns both of its events into reply(). The
 * two events differ only in the type that pass() puts on the reply; data and request id go through
 * unchanged. The AMF pointer doubles as the open flag, which Get and add_comment test first.
 */
#include "comments/commentsClass.h"

#include "amfphp/AMFCall.h"

namespace comments {

using platform::Value;

commentsClass::commentsClass(const QString &gateway, QObject *parent) : QObject(parent)
{
    AMF = new AMFCall(gateway, this);
    connect(AMF, &AMFCall::callEvent, this, [this](const AMFEvent &e) { pass(commentsEvent::GET, e); });
    connect(AMF, &AMFCall::errorEvent, this, [this](const AMFEvent &e) { pass(commentsEvent::ERROR, e); });
}

commentsClass::~commentsClass()
{
    Close();
}

int commentsClass::Get(quint32 resourceId)
{
    if (!AMF)
        return 0;
    return AMF->Call(QStringLiteral("hotornot.get_comments"), {Value(qint64(resourceId))});
}

int commentsClass::add_comment(quint32 resourceId, const QString &comment, quint32 memberId)
{
    if (!AMF)
        return 0;
    return AMF->Call(QStringLiteral("hotornot.add_comment"),
                     {Value(qint64(resourceId)), Value(comment), Value(qint64(memberId))});
}

void commentsClass::Close()
{
    AMFCall *client = AMF.data();
    if (!client)
        return;
    // Cleared before the client closes, so a nested Close() returns at once and a nested request
    // sends nothing.
    AMF = nullptr;
    // Cut off first, so that nothing the client emits while closing reaches pass().
    client->disconnect(this);
    client->Close();
    client->deleteLater(); // Close may run inside one of the client's own events
}

void commentsClass::pass(const QString &type, const AMFEvent &event)
{
    emit reply(commentsEvent(type, event.data, event.callId));
}

} // namespace comments
