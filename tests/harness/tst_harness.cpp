// The test support as the test scripts rely on it: under scripts/test a missing shared server
// fails its test (run alone, the test skips), and a stand-in service ends with its test process.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>

// Runs the HARNESS_CHILD program as a separate process and judges it from outside, by what it
// prints, how it exits and what it leaves running. The table-driven test builds the child's
// environment from its row, then checks both the printed result and the exit code against that
// row. The other test reads a process id and a port from the child's output, kills the child and
// follows the two through processState and accepts. The tests share no state, and each run starts
// its own child.
class tst_harness : public QObject
{
    Q_OBJECT
private slots:
    void missingServer_data();
    void missingServer();
    void standInEndsWithAKilledTest();
};

namespace {

// A port where nothing listens (for the moment).
quint16 closedPort()
{
    // Port 0 lets the system pick a free port; the destructor closes the socket on return, so the
    // number comes back unused.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// "Z" for a zombie, "" when the process is gone.
QByteArray processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The name field stands in parentheses and may itself hold spaces or ')', so the last ')' is
    // the one that ends it: in "12 (a) b) S 1" the state is two characters after it, "S".
    const qsizetype name = line.lastIndexOf(')');
    return name < 0 ? QByteArray() : line.mid(name + 2, 1);
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(5000);
}

} // namespace

void tst_harness::missingServer_data()
{
    QTest::addColumn<bool>("underScript");
    QTest::addColumn<QString>("port"); // "listening", "closed", "unset" or a literal value
    QTest::addColumn<QString>("outcome");
    QTest::newRow("alone, not set") << false << "unset" << "SKIP";
    QTest::newRow("alone, nothing listens") << false << "closed" << "SKIP";
    QTest::newRow("alone, answering") << false << "listening" << "PASS";
    QTest::newRow("scripts/test, not set") << true << "unset" << "FAIL!";
    QTest::newRow("scripts/test, empty") << true << "" << "FAIL!";
    QTest::newRow("scripts/test, not a port") << true << "80a" << "FAIL!";
    QTest::newRow("scripts/test, port 0") << true << "0" << "FAIL!";
    QTest::newRow("scripts/test, nothing listens") << true << "closed" << "FAIL!";
    QTest::newRow("scripts/test, answering") << true << "listening" << "PASS";
}

void tst_harness::missingServer()
{
    QFETCH(bool, underScript);
    QFETCH(QString, port);
    QFETCH(QString, outcome);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The inherited values go first, so that the row alone decides what the child sees, even when
    // this test itself runs under the script.
    env.remove(QStringLiteral("VEMORA_TEST_SERVERS"));
    env.remove(QStringLiteral("HARNESS_PORT"));
    if (underScript)
        env.insert(QStringLiteral("VEMORA_TEST_SERVERS"), QStringLiteral("1"));
    if (port == QLatin1String("listening"))
        env.insert(QStringLiteral("HARNESS_PORT"), QString::number(server.serverPort()));
    else if (port == QLatin1String("closed"))
        env.insert(QStringLiteral("HARNESS_PORT"), QString::number(closedPort()));
    else if (port != QLatin1String("unset"))
        env.insert(QStringLiteral("HARNESS_PORT"), port);

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(HARNESS_CHILD), {QStringLiteral("needsServer")});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // The function name is part of the pattern because the child also prints result lines for
    // initTestCase and cleanupTestCase.
    QVERIFY2(out.contains(QRegularExpression(QStringLiteral("^%1 *: harness_child::needsServer\\(\\)")
                                                 .arg(QRegularExpression::escape(outcome)),
                                             QRegularExpression::MultilineOption)),
             qPrintable(out));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The exit code counts failures, so a skipped run ends with 0 just as a passed one does.
    QCOMPARE(child.exitCode() != 0, outcome == QLatin1String("FAIL!"));
}

void tst_harness::standInEndsWithAKilledTest()
{
    QProcess child;
    child.start(QStringLiteral(HARNESS_CHILD), {QStringLiteral("holdsAStandIn")});
    QVERIFY(child.waitForStarted(10000));
    static const QRegularExpression re(QStringLiteral("^stand-in (\\d+) (\\d+)$"), QRegularExpression::MultilineOption);
    QRegularExpressionMatch m;
    QVERIFY(QTest::qWaitFor([&] {
        // peek leaves the bytes in the buffer, so each try sees the output from its start.
        m = re.match(QString::fromUtf8(child.peek(child.bytesAvailable())));
        return m.hasMatch() || child.state() == QProcess::NotRunning;
    }, 60000));
    QVERIFY2(m.hasMatch(), child.readAllStandardError().constData());
    const qint64 pid = m.captured(1).toLongLong();
    const quint16 port = quint16(m.captured(2).toUInt());
    // Shows that the port answers while the child lives; without this the refusal at the end would
    // prove nothing.
    QVERIFY(accepts(port));

    child.kill(); // as a crash ends a test: no destructor runs
    QVERIFY(child.waitForFinished(10000));
    // A zombie counts as ended: it no longer runs and only waits for its parent to collect it.
    const bool ended = QTest::qWaitFor([&] { return processState(pid).isEmpty() || processState(pid) == "Z"; }, 20000);
    // Must come before the check below, which returns from the function when it fails.
    if (!ended)
        ::kill(pid_t(pid), SIGKILL); // leave nothing behind when the check fails
    QVERIFY2(ended, "the stand-in outlived its test process");
    QVERIFY(!accepts(port));
}

QTEST_GUILESS_MAIN(tst_harness)
#include "tst_harness.moc"
