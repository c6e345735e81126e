#pragma once
// The stand-in for remoting tests: its gateway, its raw server for misbehaving replies and
// the raw server's counters (requests read, answers written, requests the client abandoned).

#include "StandIn.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace remotingtest {

class Fixture
{
public:
    bool start(QString *error)
    {
        if (!standIn.start(error))
            return false;
        rawPort = get(QStringLiteral("/test/amf/raw")).toUShort();
        if (!rawPort && error)
            *error = QStringLiteral("no raw server port");
        return rawPort != 0;
    }

    QString gateway() const { return standIn.url(QStringLiteral("/amfphp/gateway.php")); }
    QString raw(const QString &pathAndQuery) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(rawPort).arg(pathAndQuery);
    }
    // An address where nothing listens.
    static QString refused()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        const quint16 port = s.serverPort();
        s.close();
        return QStringLiteral("http://127.0.0.1:%1/amfphp/gateway.php").arg(port);
    }

    // Waits until nothing is left that could still deliver an event to a client: the events
    // already posted are handled, and every request of the manager has ended and is gone.
    bool settled()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QTest::qWaitFor([this] { return nam.findChildren<QNetworkReply *>().isEmpty(); }, 10000);
    }

    QJsonObject stats() { return QJsonDocument::fromJson(get(QStringLiteral("/test/amf/stats"))).object(); }
    int stat(const char *name) { return stats().value(QLatin1String(name)).toInt(); }

    QByteArray get(const QString &path)
    {
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(standIn.url(path))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a bound on a real server, not a test timer
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

    testsupport::StandIn standIn;
    QNetworkAccessManager nam;
    quint16 rawPort = 0;
};

} // namespace remotingtest
