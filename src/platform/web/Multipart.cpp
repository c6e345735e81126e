#include "platform/web/Multipart.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkRequest>

namespace platform::web {

Multipart &Multipart::addField(const QString &name, const QString &value)
{
    Part p;
    p.name = name;
    p.value = value;
    m_parts.append(p);
    return *this;
}

Multipart &Multipart::addFile(const QString &field, const QString &fileName, const QByteArray &contentType,
                              const QByteArray &data)
{
    Part p;
    p.name = field;
    p.isFile = true;
    p.fileName = fileName;
    p.contentType = contentType;
    p.data = data;
    m_parts.append(p);
    return *this;
}

Multipart &Multipart::addFilePath(const QString &field, const QString &path, const QString &fileName,
                                  const QByteArray &contentType)
{
    Part p;
    p.name = field;
    p.isFile = true;
    p.path = path;
    p.fileName = fileName.isEmpty() ? QFileInfo(path).fileName() : fileName;
    p.contentType = contentType;
    m_parts.append(p);
    return *this;
}

QByteArray Multipart::quoteParameter(const QString &value)
{
    QByteArray out = value.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + out + '"';
}

QHttpMultiPart *Multipart::build(QObject *parent, QString *error) const
{
    auto *mp = new QHttpMultiPart(QHttpMultiPart::FormDataType, parent);
    for (const Part &p : m_parts) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=" + quoteParameter(p.name);
        if (p.isFile)
            disposition += "; filename=" + quoteParameter(p.fileName);
        part.setRawHeader("Content-Disposition", disposition);
        if (p.isFile && !p.contentType.isEmpty())
            part.setRawHeader("Content-Type", p.contentType);
        if (!p.isFile) {
            part.setBody(p.value.toUtf8());
        } else if (p.path.isEmpty()) {
            part.setBody(p.data);
        } else {
            auto *file = new QFile(p.path, mp);
            if (!file->open(QIODevice::ReadOnly)) {
                if (error)
                    *error = QStringLiteral("cannot read %1: %2").arg(p.path, file->errorString());
                delete mp;
                return nullptr;
            }
            part.setBodyDevice(file);
        }
        mp->append(part);
    }
    return mp;
}

} // namespace platform::web
