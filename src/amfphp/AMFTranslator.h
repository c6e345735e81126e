#pragma once
// The translation client of the chat panel: an AMFCall whose result is written into the
// chat line's record. The record is shared with whoever gave it, so the line they hold gets
// the translation too. A present result sets the record's `translation` to its text and
// comes as "Call" with that record, which the client then forgets; no result, a fault, a
// status or a security error come as "Error".

#include "amfphp/AMFCall.h"

#include <memory>

class AMFTranslator : public AMFCall
{
    Q_OBJECT
public:
    explicit AMFTranslator(const QString &gateway, QObject *parent = nullptr);

    // The record the next result is written into.
    std::shared_ptr<platform::Value> msgObject = std::make_shared<platform::Value>(platform::Value::object());

protected:
    void onResult(int callId, const platform::Value &result) override;
    void onStatus(int callId, const QString &code) override;
    void onSecurityError(int callId, const QString &text) override;
};
