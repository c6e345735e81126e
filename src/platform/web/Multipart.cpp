/*
 * Collects form parts and lays them out as one multipart/form-data body. The add methods only
 * record parts in order; build() writes a header block, the content and a line break for each,
 * then the closing boundary. In-memory data and open files go into the same SendOnceBody, which
 * reads them in that order.
 */
#include "platform/web/Multipart.h"

#include "platform/web/SendOnceBody.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <memory>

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

// Only the path is kept here, so a missing file shows up in build() and not in this call.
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

// An unescaped quote or line break would end the parameter or the header line early. The name
// a"b.txt comes out as "a%22b.txt", with the outer quotes included.
QByteArray Multipart::quoteParameter(const QString &value)
{
    QByteArray out = value.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + out + '"';
}

SendOnceBody *Multipart::build(QObject *parent, QByteArray *contentType, QString *error) const
{
    // 24 random bytes give 32 Base64 characters without padding. With the prefix that makes 39,
    // below the 70 that multipart allows, and the URL alphabet needs no quoting in the content
    // type.
    quint32 random[6];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray boundary =
        "vemora-" + QByteArray(reinterpret_cast<const char *>(random), sizeof random).toBase64(QByteArray::Base64UrlEncoding);

    // Held by unique_ptr until the end, so an early return also frees the files already appended.
    auto body = std::make_unique<SendOnceBody>();
    for (const Part &p : m_parts) {
        QByteArray head = "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoteParameter(p.name);
        if (p.isFile)
            head += "; filename=" + quoteParameter(p.fileName);
        head += "\r\n";
        if (p.isFile && !p.contentType.isEmpty())
            head += "Content-Type: " + QByteArray(p.contentType).replace('\r', "").replace('\n', "") + "\r\n";
        head += "\r\n";
        body->append(head);
        if (!p.isFile) {
            body->append(p.value.toUtf8());
        } else if (p.path.isEmpty()) {
            body->append(p.data);
        } else {
            auto file = std::make_unique<QFile>(p.path);
            if (!file->open(QIODevice::ReadOnly)) {
                if (error)
                    *error = QStringLiteral("cannot read %1: %2").arg(p.path, file->errorString());
                return nullptr;
            }
            body->append(file.release());
        }
        body->append(QByteArrayLiteral("\r\n"));
    }
    body->append("--" + boundary + "--\r\n");
    if (contentType)
        *contentType = "multipart/form-data; boundary=" + boundary;
    body->setParent(parent);
    return body.release();
}

} // namespace platform::web
