#pragma once
// Scripts the stand-in's remoting methods for one test: answer a method with a value or a
// fault, and read back the arguments a method was last called with.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

namespace testsupport {

class GatewayScript
{
public:
    explicit GatewayScript(const QString &baseUrl) : m_base(baseUrl) {}

    bool answer(const QString &method, const QJsonValue &result)
    {
        return post(QJsonObject{{"method", method}, {"result", result}});
    }
    // An array whose absent items stay absent: {index: value}.
    bool answerItems(const QString &method, const QJsonObject &items)
    {
        return post(QJsonObject{{"method", method}, {"items", items}});
    }
    bool fault(const QString &method, const QString &code)
    {
        return post(QJsonObject{{"method", method}, {"fault", code}});
    }
    // Any answer the stand-in's override takes ("result", "fault", "items", "times").
    bool override(const QString &method, QJsonObject answer)
    {
        answer.insert(QStringLiteral("method"), method);
        return post(answer);
    }
    // The arguments of the last call, as JSON (null when never called).
    QJsonValue lastCall(const QString &method)
    {
        QNetworkReply *r = m_nam.get(QNetworkRequest(QUrl(m_base + QStringLiteral("/test/lastcall/") + method)));
        const QByteArray body = wait(r);
        return QJsonDocument::fromJson(body).array().at(0);
    }
    int counted(const QString &what)
    {
        QNetworkReply *r = m_nam.get(QNetworkRequest(QUrl(m_base + QStringLiteral("/test/count/") + what)));
        return wait(r).toInt();
    }
    // The stand-in's raw HTTP server, "http://127.0.0.1:PORT" (its paths /slow, /hold, /raw,
    // /status answer as a well-behaved gateway never does).
    QString rawGateway()
    {
        QNetworkReply *r = m_nam.get(QNetworkRequest(QUrl(m_base + QStringLiteral("/test/amf/raw"))));
        return QStringLiteral("http://127.0.0.1:") + QString::fromUtf8(wait(r));
    }
    // What the raw server counted: requests, answered, abandoned (closed before the answer).
    QJsonObject rawStats()
    {
        QNetworkReply *r = m_nam.get(QNetworkRequest(QUrl(m_base + QStringLiteral("/test/amf/stats"))));
        return QJsonDocument::fromJson(wait(r)).object();
    }

private:
    bool post(const QJsonObject &o)
    {
        QNetworkRequest req(QUrl(m_base + QStringLiteral("/test/override")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *r = m_nam.post(req, QJsonDocument(o).toJson(QJsonDocument::Compact));
        return wait(r) == "ok";
    }
    QByteArray wait(QNetworkReply *r)
    {
        QSignalSpy done(r, &QNetworkReply::finished);
        if (!r->isFinished())
            done.wait(10000);
        const QByteArray body = r->readAll();
        r->deleteLater();
        return body;
    }
    QString m_base;
    QNetworkAccessManager m_nam;
};

} // namespace testsupport
