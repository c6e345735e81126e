#pragma once
// The body of a request that must reach the server at most once (a POST).
//
// Qt's HTTP layer sends a request again by itself when its connection closes or resets before
// the reply: the server may have acted on the first one already (a one-time code spent, a
// charge made). It rewinds the body to do so; this body cannot be rewound once reading has
// begun, so such a request ends with QNetworkReply::ContentReSendError instead of reaching the
// server a second time. The body is a sequence of byte blocks and files read while it is sent.
//
//   auto *body = new SendOnceBody(parent);
//   body->append(bytes);
//   QNetworkReply *reply = manager->post(request, body); // Content-Length is body->size()

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>

namespace platform::web {

class SendOnceBody : public QIODevice
{
    Q_OBJECT
public:
    explicit SendOnceBody(QObject *parent = nullptr);
    ~SendOnceBody() override;

    void append(const QByteArray &bytes);
    // The bytes of an open file, read while the body is sent; the body takes the file over.
    // A file that then gives fewer bytes than it had ends the body with an error.
    void append(QIODevice *file);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    // Only to where the reading stands: the body never goes back, and never starts over.
    bool seek(qint64 pos) override;
    bool reset() override { return false; }

    // Posts the body, which the reply takes over, with its length.
    static QNetworkReply *post(QNetworkAccessManager *manager, QNetworkRequest request, SendOnceBody *body);
    static QNetworkReply *post(QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &bytes);

    // The error of a request that the network layer wanted to send again.
    static bool isResendRefusal(QNetworkReply::NetworkError error)
    {
        return error == QNetworkReply::ContentReSendError;
    }
    static QString resendRefusalText()
    {
        return QStringLiteral("the connection closed before a reply (the request is not sent twice)");
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct Block
    {
        QByteArray bytes;
        bool isFile = false;
        QPointer<QIODevice> file;
        qint64 size = 0;
    };
    QList<Block> m_blocks;
    qint64 m_size = 0;
    qsizetype m_block = 0; // the block being read, and how far
    qint64 m_inBlock = 0;
};

} // namespace platform::web
