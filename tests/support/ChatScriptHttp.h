#pragma once
// The stand-in's chat script over plain HTTP, for tests of its side: form POSTs to
// /res/pellaro.php, chat users registered as the chat start does, and partner polls.

#include "StandIn.h"

#include "platform/web/Xml.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

namespace testsupport {

class ChatScriptHttp
{
public:
    explicit ChatScriptHttp(const StandIn &service) : m_service(service) {}

    QByteArray post(const QList<QPair<QString, QString>> &vars, const QString &path = QStringLiteral("/res/pellaro.php"))
    {
        QUrlQuery q;
        for (const auto &[k, v] : vars)
            q.addQueryItem(k, QString::fromUtf8(QUrl::toPercentEncoding(v)));
        QNetworkRequest r(QUrl(m_service.url(path)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = m_nam.post(r, q.toString(QUrl::FullyEncoded).toUtf8());
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            return {};
        reply->deleteLater();
        return reply->readAll();
    }
    // The same variables in the query of a GET.
    QByteArray get(const QList<QPair<QString, QString>> &vars)
    {
        QUrlQuery q;
        for (const auto &[k, v] : vars)
            q.addQueryItem(k, QString::fromUtf8(QUrl::toPercentEncoding(v)));
        QUrl url(m_service.url(QStringLiteral("/res/pellaro.php")));
        url.setQuery(q.toString(QUrl::FullyEncoded));
        QNetworkReply *reply = m_nam.get(QNetworkRequest(url));
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            return {};
        reply->deleteLater();
        return reply->readAll();
    }
    // The root element of a reply (a null element when it does not parse).
    platform::web::XmlElement element(const QList<QPair<QString, QString>> &vars)
    {
        const auto root = platform::web::XmlElement::parse(post(vars));
        return root ? *root : platform::web::XmlElement();
    }
    // Registers a chat user; its chat id.
    QString enter(const QString &member, const QString &nick, const QString &sex, const QString &birthYear = QString(),
                  const QString &previousId = QString())
    {
        return element({{"getServers", "st" + nick}, {"Iam", sex}, {"myId", previousId}, {"myNick", nick},
                        {"vipchat", member}, {"myAge", birthYear}})
            .child(QStringLiteral("server"))
            .attribute(QStringLiteral("addStatus"))
            .toText();
    }
    platform::web::XmlElement poll(const QString &status, const QString &me, const QString &whom = QStringLiteral("-1"),
                                   const QString &partner = QStringLiteral("0"))
    {
        return element({{"status", status}, {"myId", me}, {"oppoId", partner}, {"whomSelect", whom},
                        {"curUrl", "MOBILE user"}, {"connectTo", "2"}});
    }
    static QString statusOf(const platform::web::XmlElement &e) { return e.attribute(QStringLiteral("status")).toText(); }
    // Forgets every pair, waiting user and private chat.
    void reset() { post({}, QStringLiteral("/test/chat/poll/reset")); }

private:
    const StandIn &m_service;
    QNetworkAccessManager m_nam;
};

} // namespace testsupport
