#pragma once
// The parts of a multipart/form-data upload: named text fields and file fields, in order.
// A file's bytes come from memory or from a file that is read while the upload runs.

#include <QByteArray>
#include <QList>
#include <QString>

class QObject;

namespace platform::web {

class SendOnceBody;

class Multipart
{
public:
    // The field name an uploader uses for its file when the caller names none.
    static QString defaultFileField() { return QStringLiteral("Filedata"); }

    Multipart &addField(const QString &name, const QString &value);
    // contentType may be empty: the part then carries no Content-Type header.
    Multipart &addFile(const QString &field, const QString &fileName, const QByteArray &contentType,
                       const QByteArray &data);
    // The file is opened when the upload starts; fileName defaults to the path's last component.
    Multipart &addFilePath(const QString &field, const QString &path, const QString &fileName = {},
                           const QByteArray &contentType = {});

    bool isEmpty() const { return m_parts.isEmpty(); }

    // Builds the multipart/form-data body and its content type (with a random boundary); files
    // named by path are opened here and read while the body is sent. Gives nullptr and says
    // why when a file cannot be read.
    SendOnceBody *build(QObject *parent, QByteArray *contentType, QString *error) const;

    // The Content-Disposition parameter value: quotes, CR and LF escaped as %22, %0D, %0A.
    static QByteArray quoteParameter(const QString &value);

private:
    struct Part
    {
        QString name;
        QString value;        // a text field's value
        bool isFile = false;
        QString fileName;
        QByteArray contentType;
        QByteArray data;
        QString path;         // read from this file when set
    };
    QList<Part> m_parts;
};

} // namespace platform::web
