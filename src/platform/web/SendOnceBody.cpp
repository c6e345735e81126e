/*
 * Serves a list of byte blocks and files as one forward-only device for a POST. append() adds to
 * m_blocks and m_size, and readData() walks the blocks with m_block and m_inBlock. Append
 * everything before post(), which announces the size of that moment as the Content-Length.
 */
#include "platform/web/SendOnceBody.h"

#include <cstring>

namespace platform::web {

SendOnceBody::SendOnceBody(QObject *parent) : QIODevice(parent)
{
    // Unbuffered, so QIODevice does not read ahead of what the caller asked for.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SendOnceBody::~SendOnceBody() = default;

void SendOnceBody::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    Block b;
    b.bytes = bytes;
    b.size = bytes.size();
    m_blocks.append(b);
    m_size += b.size;
}

void SendOnceBody::append(QIODevice *file)
{
    file->setParent(this);
    Block b;
    b.isFile = true;
    b.file = file;
    // Counts from the file's current position, so bytes already read from it are left out.
    b.size = qMax<qint64>(0, file->size() - file->pos());
    if (b.size == 0)
        return;
    m_blocks.append(b);
    m_size += b.size;
}

QNetworkReply *SendOnceBody::post(QNetworkAccessManager *manager, QNetworkRequest request, SendOnceBody *body)
{
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    QNetworkReply *reply = manager->post(request, body);
    body->setParent(reply);
    return reply;
}

QNetworkReply *SendOnceBody::post(QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &bytes)
{
    auto *body = new SendOnceBody;
    body->append(bytes);
    return post(manager, request, body);
}

bool SendOnceBody::seek(qint64 pos)
{
    return pos == this->pos() && QIODevice::seek(pos);
}

// One call can span blocks: with blocks of 5 and 3 bytes and a maxSize of 6, it copies 5, moves
// on, copies 1 and leaves m_inBlock at 1.
qint64 SendOnceBody::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize && m_block < m_blocks.size()) {
        const Block &b = m_blocks.at(m_block);
        const qint64 want = qMin(maxSize - done, b.size - m_inBlock);
        qint64 got = want;
        if (!b.isFile) {
            std::memcpy(data + done, b.bytes.constData() + m_inBlock, size_t(want));
        } else if (!b.file || (got = b.file->read(data + done, want)) <= 0) {
            setErrorString(QStringLiteral("a file of the body ended early"));
            // Bytes already copied are delivered first; the next call meets the same block and
            // gives -1.
            return done > 0 ? done : -1;
        }
        done += got;
        m_inBlock += got;
        if (m_inBlock == b.size) {
            ++m_block;
            m_inBlock = 0;
        }
    }
    return done;
}

} // namespace platform::web
