// A test process for tst_harness, one function per run:
//   harness_child needsServer     needs the shared server whose port HARNESS_PORT names
//   harness_child holdsAStandIn   starts a stand-in, prints "stand-in PID PORT", runs until killed
#include "StandIn.h"
#include "TestMain.h"

#include <QEventLoop>
#include <QTest>
#include <cstdio>

class harness_child : public QObject
{
    Q_OBJECT
private slots:
    void needsServer() { TESTSUPPORT_REQUIRE_SERVER("HARNESS_PORT"); }

    void holdsAStandIn()
    {
        testsupport::StandIn standIn;
        QString error;
        QVERIFY2(standIn.start(&error), qPrintable(error));
        std::printf("stand-in %lld %u\n", standIn.pid(), unsigned(standIn.port()));
        std::fflush(stdout);
        QEventLoop().exec(); // until the parent kills this process
    }
};

QTEST_GUILESS_MAIN(harness_child)
#include "harness_child.moc"
