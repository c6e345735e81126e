#pragma once
// The comments of the rating service on one photo or video, over a remoting client of its
// own (AMF, made for the gateway given at construction):
//   Get(id)                        -> "hotornot.get_comments" [id]
//   add_comment(id, text, member)  -> "hotornot.add_comment"  [id, text, member]
// Each returns the request's id. Its ending comes as one reply() event marked with that id:
// "Get" with the result, or with a status text such as "NetConnection.Call.Failed"; "Error"
// with the fault of the gateway. A status of the connection that ends no request comes as
// "Get" with request 0. Close() cancels what is pending and ends the instance: later
// requests send nothing and return 0; a second Close() does nothing.

#include "comments/commentsEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AMFCall;
class AMFEvent;

namespace comments {

class commentsClass : public QObject
{
    Q_OBJECT
public:
    explicit commentsClass(const QString &gateway, QObject *parent = nullptr);
    ~commentsClass() override;

    QPointer<AMFCall> AMF;

    int Get(quint32 resourceId);
    int add_comment(quint32 resourceId, const QString &comment, quint32 memberId);
    void Close();
    bool isClosed() const { return !AMF; }

signals:
    void reply(const comments::commentsEvent &event);

private:
    void pass(const QString &type, const AMFEvent &event);
};

} // namespace comments
