#pragma once
// One states lookup: Get(country id) calls "morvessa.getStates" with [country id] and the
// first "Call" event of its own client is passed on once as "Call": the list of the
// country's states (records with `id` and `name`), or a status text when the transport
// failed. Faults are not passed on; later events are not either.

#include "amfphp/AMFCall.h"

class getStates : public QObject
{
    Q_OBJECT
public:
    explicit getStates(const QString &gateway = QString(), QObject *parent = nullptr);

    void Get(const QString &countryId);

signals:
    void callEvent(const AMFEvent &event);

private:
    AMFCall *m_amf;
    QMetaObject::Connection m_listening;
};
