#pragma once
// A GET whose body is read as it arrives, with back-pressure: the network reply holds at most
// kReadBuffer unread bytes, so a reader that stops reading stops the download at the socket.
//
//   auto *g = new web::StreamingGet(url, this);    // manager and timers from Services
//   connect(g, &StreamingGet::readyRead, ...);      // read(max) what you can hold
//   connect(g, &StreamingGet::finished, ...);       // the whole body arrived (read the rest)
//   connect(g, &StreamingGet::failed, ...);         // HTTP error, network, truncated, time-out
//
// A request ends once: finished or failed. A body that ends before its Content-Length is
// "truncated". The time-out counts only while the reader is waiting for bytes: a download
// held back because nobody reads does not time out.

#include "platform/core/Timers.h"
#include "platform/web/Client.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform::web {

class StreamingGet : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kReadBuffer = 256 * 1024;

    explicit StreamingGet(const QUrl &url, QObject *parent = nullptr);
    StreamingGet(QNetworkAccessManager *manager, Timers *timers, const QUrl &url, QObject *parent = nullptr);
    ~StreamingGet() override;

    QUrl url() const { return m_url; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; } // before start(); 0 or less: none
    // Sends the request; failures are reported from the event loop.
    void start();
    // Ends at once; nothing more is reported.
    void abort();

    qint64 bytesAvailable() const;
    QByteArray read(qint64 max);
    qint64 bytesReceived() const { return m_received; }
    // The announced length, or -1.
    qint64 contentLength() const { return m_length; }
    int status() const { return m_status; }
    bool isFinished() const { return m_done; }
    // Finished and every byte read.
    bool atEnd() const { return m_done && bytesAvailable() == 0; }

signals:
    void readyRead();
    void finished();
    void failed(const platform::web::Failure &failure);

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void fail(const Failure &f);
    void armTimeout();
    void drop();

    QPointer<QNetworkAccessManager> m_manager;
    QPointer<Timers> m_timers;
    QUrl m_url;
    QPointer<QNetworkReply> m_reply;
    Timers::Handle m_timeout = 0;
    int m_timeoutMs = 30000;
    qint64 m_received = 0;
    qint64 m_length = -1;
    int m_status = 0;
    bool m_done = false;
    bool m_ended = false;
    QByteArray m_rest; // unread bytes kept after the reply is gone
};

} // namespace platform::web
