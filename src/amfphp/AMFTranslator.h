#pragma once
// The translation client of the chat panel: an AMFCall whose result is written into the
// chat line's record. A present result sets the record's `translation` to its text and
// comes as "Call" with the record; no result, a fault, a status or a security error come
// as "Error".

#include "amfphp/AMFCall.h"

class AMFTranslator : public AMFCall
{
    Q_OBJECT
public:
    explicit AMFTranslator(const QString &gateway, QObject *parent = nullptr);

    // The record the next result is written into.
    platform::Value msgObject = platform::Value::object();

protected:
    void onResult(int callId, const platform::Value &result) override;
    void onStatus(int callId, const QString &code) override;
    void onSecurityError(int callId, const QString &text) override;
};
