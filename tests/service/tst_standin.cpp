// The stand-in service as a process: port choice, first-start database, clean stop.
#include "StandIn.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// No server is shared here: the slots start and stop their own, since starting and stopping is
// what they test.
class tst_standin : public QObject
{
    Q_OBJECT
private slots:
    void answersOnItsPort();
    void stopsCleanlyOnSigterm();
    void keepsItsDatabaseAcrossRestarts();
    void refusesBadArguments_data();
    void refusesBadArguments();
};

// Gives the HTTP status, -1 when nothing finished within ten seconds, or 0 when the request ended
// without an HTTP answer. The 0 is how stopsCleanlyOnSigterm() recognises a closed port.
static int getStatus(const QString &url)
{
    QNetworkAccessManager nam;
    QNetworkReply *r = nam.get(QNetworkRequest(QUrl(url)));
    QSignalSpy done(r, &QNetworkReply::finished);
    if (!done.wait(10000))
        return -1;
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r->deleteLater();
    return status;
}

void tst_standin::answersOnItsPort()
{
    testsupport::StandIn s;
    QString error;
    QVERIFY2(s.start(&error), qPrintable(error));
    QVERIFY(s.port() > 0);
    // A 404 proves that an HTTP server answers on the port, which an open connection alone would
    // not.
    QCOMPARE(getStatus(s.url(QStringLiteral("/no/such/route"))), 404);
    // Two stand-ins at once get different ports.
    testsupport::StandIn t;
    QVERIFY2(t.start(&error), qPrintable(error));
    QVERIFY(t.port() != s.port());
}

// Starts the service and waits for the line that announces its port. Returns an empty string on
// success, otherwise a message with the output so far; the port is written only on success.
static QString startOn(QProcess &p, const QStringList &args, quint16 *port)
{
    p.start(QStringLiteral(VEMORA_SERVICE_BIN), args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("no start");
    QString out;
    static const QRegularExpression re(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    // At most 100 rounds of 100 ms, about ten seconds, and less if the process exits. Output is
    // gathered across rounds because the line may arrive in pieces.
    for (int i = 0; i < 100 && p.state() == QProcess::Running; ++i) {
        p.waitForReadyRead(100);
        out += QString::fromUtf8(p.readAllStandardOutput());
        const auto m = re.match(out);
        if (m.hasMatch()) {
            *port = quint16(m.captured(1).toUInt());
            return {};
        }
    }
    return QStringLiteral("no answer: ") + out + QString::fromUtf8(p.readAllStandardError());
}

void tst_standin::stopsCleanlyOnSigterm()
{
    QTemporaryDir dir;
    QProcess p;
    quint16 port = 0;
    const QString err = startOn(p, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                                    dir.filePath(QStringLiteral("db.sqlite"))}, &port);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    // On Unix this sends SIGTERM. A process that did not handle it would be killed by the signal
    // and reported as CrashExit, so the two checks below show an orderly shutdown.
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(getStatus(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 0); // nothing listens any more
}

void tst_standin::keepsItsDatabaseAcrossRestarts()
{
    // Outside the loop, so the file outlives the first process and is there for the second.
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("db.sqlite"));
    for (int round = 0; round < 2; ++round) {
        QProcess p;
        quint16 port = 0;
        const QString err = startOn(p, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db}, &port);
        QVERIFY2(err.isEmpty(), qPrintable(err)); // the second start opens the seeded file without seeding again
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QFile::exists(db));
    }
}

// 70000 is above the highest port, 65535. The last row has a valid port, which leaves the sample
// file as the reason to refuse.
void tst_standin::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("port not a number") << QStringList{"--port", "abc"};
    QTest::newRow("port too large") << QStringList{"--port", "70000"};
    QTest::newRow("missing sample data") << QStringList{"--port", "0", "--data", "/nonexistent/sample.json"};
}

void tst_standin::refusesBadArguments()
{
    QFETCH(QStringList, args);
    QProcess p;
    p.start(QStringLiteral(VEMORA_SERVICE_BIN), args);
    // The program has to quit by itself; one that ignored the bad argument and kept serving would
    // time out here.
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(!p.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(tst_standin)
#include "tst_standin.moc"
