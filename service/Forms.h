#pragma once
// Request bodies as the stand-in reads them: form-encoded variables and multipart uploads.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class QHttpServerRequest;

namespace service {

using FormVariables = QList<QPair<QString, QString>>;

// "a=1&b=x%2By" in order; "+" reads as a space, as browsers send it.
FormVariables parseForm(const QByteArray &body);
// The variables of a request: its query, then a form-encoded body.
FormVariables requestVariables(const QHttpServerRequest &request);
QString variable(const FormVariables &vars, const QString &name, const QString &fallback = {});
bool hasVariable(const FormVariables &vars, const QString &name);

struct MultipartPart
{
    QString name;
    QString fileName;     // empty for plain fields
    QString contentType;
    QByteArray data;
};

// Splits a multipart/form-data body; false when the body or the boundary is malformed.
bool parseMultipart(const QByteArray &contentType, const QByteArray &body, QList<MultipartPart> *parts);

// An XML reply whose root element carries the values as attributes, escaped.
QByteArray xmlReply(const QString &root, const QList<QPair<QString, QString>> &attributes,
                    const QByteArray &children = {});
QString xmlEscape(const QString &s);

} // namespace service
