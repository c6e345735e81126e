// The stand-in's shared routes: the chat script's request kinds and the upload scripts.
#include "StandIn.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

class tst_service_routes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void unknownChatRequestIsRefused();
    void uploadIsStored_data();
    void uploadIsStored();
    void malformedUploadIsRefused_data();
    void malformedUploadIsRefused();

private:
    struct Reply
    {
        int status = -1;
        QByteArray body;
    };
    // Call it directly after issuing the request, before the event loop runs again: it relies on
    // the finished signal still being ahead. Without a signal in ten seconds the status stays -1.
    // The reply is scheduled for deletion either way.
    Reply wait(QNetworkReply *r)
    {
        QSignalSpy done(r, &QNetworkReply::finished);
        Reply out;
        if (done.wait(10000)) {
            out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            out.body = r->readAll();
        }
        r->deleteLater();
        return out;
    }
    QJsonArray uploads()
    {
        const Reply r = wait(m_nam.get(QNetworkRequest(QUrl(m_standIn.url(QStringLiteral("/test/uploads"))))));
        return QJsonDocument::fromJson(r.body).array();
    }
    testsupport::StandIn m_standIn;
    QNetworkAccessManager m_nam;
};

void tst_service_routes::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

// The form's keys tell the chat script what is wanted. A key it does not know must give both an
// HTTP error and an error element in the body.
void tst_service_routes::unknownChatRequestIsRefused()
{
    QNetworkRequest req(QUrl(m_standIn.url(QStringLiteral("/res/pellaro.php"))));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    const Reply r = wait(m_nam.post(req, QByteArray("no_such_request=1&x=2")));
    QCOMPARE(r.status, 400);
    QVERIFY(r.body.contains("<error"));
}

// The two scripts expect the file under different field names. Keep vipchat last in the query,
// since uploadIsStored() takes everything behind it as the expected value.
void tst_service_routes::uploadIsStored_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("field");
    QTest::newRow("photo") << "snapshotCatcher" << "mobile=1&name=100000001&vipchat=101" << "file";
    QTest::newRow("video") << "recorder" << "upload_video_mobile=1&name=100000001&vipchat=102" << "Filedata";
}

void tst_service_routes::uploadIsStored()
{
    QFETCH(QString, script);
    QFETCH(QString, query);
    QFETCH(QString, field);
    const int before = int(uploads().size());
    // 70030 bytes: 70000 letters, more than 64 KiB, then a 20-byte piece that looks like a
    // boundary line, then ten zero bytes. A parser that stops at the lookalike or at a zero byte
    // would store a shorter file.
    const QByteArray payload = QByteArray(70000, 'x') + "\r\n--not-a-boundary\r\n" + QByteArray(10, '\0');
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    // The name tries to climb out of the target directory. It must come back unchanged as metadata
    // in the last check below.
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"../../evil.jpg\"").arg(field));
    part.setHeader(QNetworkRequest::ContentTypeHeader, "image/jpeg");
    part.setBody(payload);
    multi->append(part);
    QNetworkReply *reply =
        m_nam.post(QNetworkRequest(QUrl(m_standIn.url(QStringLiteral("/res/%1.php?%2").arg(script, query)))), multi);
    // The multipart body has to live until the request is done. It could not have the reply as
    // parent earlier, since the reply did not exist; now the deleteLater in wait() frees both.
    multi->setParent(reply);
    const Reply r = wait(reply);
    QCOMPARE(r.status, 200);
    const QJsonArray rows = uploads();
    QCOMPARE(rows.size(), before + 1);
    const QJsonObject row = rows.last().toObject();
    QCOMPARE(row.value("script").toString(), script);
    QCOMPARE(row.value("field").toString(), field);
    // For the photo row this cuts "mobile=1&name=100000001&vipchat=101" down to "101".
    QCOMPARE(row.value("vipchat").toString(), query.section(QStringLiteral("vipchat="), 1));
    QCOMPARE(row.value("size").toInt(), payload.size());
    QCOMPARE(row.value("stored_size").toInt(), payload.size()); // stored under our own name, whole
    QCOMPARE(row.value("file_name").toString(), QStringLiteral("../../evil.jpg"));
}

// The rows fail at different depths: the wrong media type, a multipart type without its boundary
// parameter, a part cut off before the closing delimiter, and a well-formed body whose single part
// has no file name.
void tst_service_routes::malformedUploadIsRefused_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not multipart") << QByteArray("text/plain") << QByteArray("hello");
    QTest::newRow("no boundary") << QByteArray("multipart/form-data") << QByteArray("--x\r\n");
    QTest::newRow("truncated part")
        << QByteArray("multipart/form-data; boundary=b")
        << QByteArray("--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\nabc");
    QTest::newRow("no file part") << QByteArray("multipart/form-data; boundary=b")
                                  << QByteArray("--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n--b--\r\n");
}

void tst_service_routes::malformedUploadIsRefused()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    const int before = int(uploads().size());
    QNetworkRequest req(QUrl(m_standIn.url(QStringLiteral("/res/snapshotCatcher.php?mobile=1&vipchat=101"))));
    // Set as a raw header so that the incomplete type is sent as written.
    req.setRawHeader("Content-Type", contentType);
    const Reply r = wait(m_nam.post(req, body));
    QCOMPARE(r.status, 400);
    // A refusal must leave no record behind, not even for the truncated part, whose first bytes
    // did arrive.
    QCOMPARE(int(uploads().size()), before);
}

QTEST_GUILESS_MAIN(tst_service_routes)
#include "tst_service_routes.moc"
