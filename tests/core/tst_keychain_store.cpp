// KeychainSecureStore against a real secret service on a private session bus.

#include "SecureStoreCalls.h"
#include "SessionBus.h"
#include "TestMain.h"

#include "platform/core/SecureStore.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace platform;
using namespace testsupport;

namespace {
// All stores here share this service name, so one instance can see what another wrote.
const QString kService = QStringLiteral("vemora-keychain-test");
}

// The tests share one bus and keyring but create their own stores. A value written through one
// store and read through another must therefore have passed through the service, not through the
// memory of a store object.
class tst_keychain_store : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void persistsInService_data();
    void persistsInService();
    void keysKeptApart();
    void callbacksDroppedWithContext();

private:
    SessionBus m_bus;
};

void tst_keychain_store::initTestCase()
{
    TESTSUPPORT_REQUIRE(m_bus.start(SessionBus::Secrets::Service));
    (void)QTest::qWaitFor([&] { return m_bus.secretServiceProblem().isEmpty(); }, kSecretReplyMs);
    // The result of the wait above is ignored because this asks again, and on a timeout gives the
    // reason as text.
    TESTSUPPORT_REQUIRE(m_bus.secretServiceProblem());
}

void tst_keychain_store::persistsInService_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("token") << "oauth_token" << "ya29.a0AfB_byC-9x/Zq+0==";
    QTest::newRow("non-ASCII") << "oauth_secret" << QStringLiteral("Grüße, Łódź, 東京 🔑");
    // An empty value must still come back as found, which tells it apart from a key that does not
    // exist.
    QTest::newRow("empty") << "empty_value" << QString();
}

void tst_keychain_store::persistsInService()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    {
        // The writer is destroyed at the end of this block, before the reader exists, so nothing
        // it held in memory can help the read.
        KeychainSecureStore writer(kService);
        QCOMPARE(writeSecret(writer, key, value), std::optional<bool>(true));
        // Checked after the write because a store learns whether the service answers only from its
        // first call.
        QVERIFY(writer.persistent());
    }
    KeychainSecureStore reader(kService);
    const auto read = readSecret(reader, key);
    QVERIFY(read);
    QVERIFY(read->found);
    QCOMPARE(read->value, value);
    QVERIFY(reader.persistent());

    // The service keeps it encrypted: the text is in no file under HOME.
    if (!value.isEmpty()) {
        // Compares raw bytes in UTF-8. The empty row is left out because every file contains an
        // empty byte string.
        for (const QString &name : m_bus.homeFiles()) {
            QFile f(m_bus.home() + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(value.toUtf8()), qPrintable(name));
        }
    }
}

void tst_keychain_store::keysKeptApart()
{
    KeychainSecureStore store(kService);
    const QString a = QStringLiteral("apart_a"), b = QStringLiteral("apart_b");
    QCOMPARE(writeSecret(store, a, QStringLiteral("first")), std::optional<bool>(true));
    QCOMPARE(writeSecret(store, b, QStringLiteral("second")), std::optional<bool>(true));
    // Writing an existing key replaces its value: a goes from "first" to "first again" while b
    // stays "second".
    QCOMPARE(writeSecret(store, a, QStringLiteral("first again")), std::optional<bool>(true));

    auto read = readSecret(store, a);
    QVERIFY(read && read->found);
    QCOMPARE(read->value, QStringLiteral("first again"));
    read = readSecret(store, b);
    QVERIFY(read && read->found);
    QCOMPARE(read->value, QStringLiteral("second"));

    QCOMPARE(removeSecret(store, a), std::optional<bool>(true));
    // A new store shows that the removal reached the service and not just the store that asked for
    // it.
    KeychainSecureStore other(kService);
    read = readSecret(other, a);
    QVERIFY(read);
    QVERIFY(!read->found);
    QCOMPARE(read->value, QString());
    // Removing a must leave b in place.
    read = readSecret(store, b);
    QVERIFY(read && read->found);
    QCOMPARE(read->value, QStringLiteral("second"));

    // A key the service never had: not found and nothing to remove, and the store stays with the service.
    read = readSecret(store, QStringLiteral("never_written"));
    QVERIFY(read);
    QVERIFY(!read->found);
    QCOMPARE(removeSecret(store, QStringLiteral("never_written")), std::optional<bool>(true));
    QVERIFY(store.persistent());
}

void tst_keychain_store::callbacksDroppedWithContext()
{
    KeychainSecureStore store(kService);
    const QString key = QStringLiteral("dropped");
    int late = 0;
    auto *context = new QObject;
    store.write(key, QStringLiteral("kept"), context, [&](bool) { ++late; });
    store.read(key, context, [&](bool, const QString &) { ++late; });
    store.remove(QStringLiteral("dropped_other"), context, [&](bool) { ++late; });
    // No event loop has run since the three calls, so their callbacks are still pending when the
    // context goes.
    delete context;

    // The service answers in order: once this read is back, the three before it were answered too.
    const auto read = readSecret(store, key);
    QVERIFY(read && read->found);
    // Losing the context drops the callback, not the operation: the write still took effect.
    QCOMPARE(read->value, QStringLiteral("kept"));
    QCOMPARE(late, 0);
    // Dropped callbacks must not be mistaken for a failing service and push the store into its
    // memory fallback.
    QVERIFY(store.persistent());
}

QTEST_GUILESS_MAIN(tst_keychain_store)
#include "tst_keychain_store.moc"
