// KeychainSecureStore where no secret service answers: memory for the run, no file written.
// Built three times: with a bus that has no secret service, with no bus at all (NO_BUS), and
// on a desktop whose wallet is not on the bus (DESKTOP names it; the keychain then asks the wallet).

#include "SecureStoreCalls.h"
#include "SessionBus.h"
#include "TestMain.h"

#include "platform/core/SecureStore.h"

#include <QTest>

using namespace platform;
using namespace testsupport;

class tst_keychain_fallback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keptInMemory();
    void callbacksDroppedWithContext();
    void noFileWritten();

private:
    SessionBus m_bus;
    KeychainSecureStore m_store{QStringLiteral("vemora-keychain-test")};
};

void tst_keychain_fallback::initTestCase()
{
#ifdef NO_BUS
    TESTSUPPORT_REQUIRE(m_bus.start(SessionBus::Secrets::Unreachable));
#else
    TESTSUPPORT_REQUIRE(m_bus.start(SessionBus::Secrets::None));
#endif
#ifdef DESKTOP
    qputenv("XDG_CURRENT_DESKTOP", DESKTOP);
#endif
}

void tst_keychain_fallback::keptInMemory()
{
    QVERIFY(m_store.persistent()); // not known before the first call
    const QString key = QStringLiteral("oauth_token"), value = QStringLiteral("Grüße 🔑");
    QCOMPARE(writeSecret(m_store, key, value), std::optional<bool>(true));
    QVERIFY(!m_store.persistent());

    auto read = readSecret(m_store, key);
    QVERIFY(read && read->found);
    QCOMPARE(read->value, value);
    QCOMPARE(writeSecret(m_store, QStringLiteral("other"), QString()), std::optional<bool>(true));
    read = readSecret(m_store, QStringLiteral("other"));
    QVERIFY(read && read->found);
    QCOMPARE(read->value, QString());

    QCOMPARE(removeSecret(m_store, key), std::optional<bool>(true));
    read = readSecret(m_store, key);
    QVERIFY(read && !read->found);
    read = readSecret(m_store, QStringLiteral("other"));
    QVERIFY(read && read->found);

    // Memory belongs to the store object: a second store starts empty and finds out by itself.
    KeychainSecureStore fresh(QStringLiteral("vemora-keychain-test"));
    read = readSecret(fresh, QStringLiteral("other"));
    QVERIFY(read && !read->found);
    QVERIFY(!fresh.persistent());
}

void tst_keychain_fallback::callbacksDroppedWithContext()
{
    // Both the first call, answered by the failing service, and later calls, answered from memory.
    KeychainSecureStore store(QStringLiteral("vemora-keychain-test"));
    int late = 0;
    auto *context = new QObject;
    store.write(QStringLiteral("k"), QStringLiteral("v"), context, [&](bool) { ++late; });
    delete context;
    QVERIFY(readSecret(store, QStringLiteral("k")));
    QVERIFY(!store.persistent());

    context = new QObject;
    store.write(QStringLiteral("k"), QStringLiteral("w"), context, [&](bool) { ++late; });
    store.read(QStringLiteral("k"), context, [&](bool, const QString &) { ++late; });
    store.remove(QStringLiteral("k"), context, [&](bool) { ++late; });
    delete context;
    // Memory answers in order: once this read is back, the calls before it were answered.
    const auto read = readSecret(store, QStringLiteral("k"));
    QVERIFY(read && !read->found);
    QCOMPARE(late, 0);
}

void tst_keychain_fallback::noFileWritten()
{
    QCOMPARE(m_bus.homeFiles(), QStringList());
}

QTEST_GUILESS_MAIN(tst_keychain_fallback)
#include "tst_keychain_fallback.moc"
