/*
 * Exercises the small core services in turn: local stores kept in a folder, the in-memory secret
 * store, layered settings, the browser's address filter and the service registry. Most tests work
 * on local objects and temporary folders. The registry is shared by the whole process, so its test
 * expects to find no Probe there and clears it at the end.
 */
#include "platform/core/Browser.h"
#include "platform/core/LocalStore.h"
#include "platform/core/SecureStore.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace platform;

class tst_stores : public QObject
{
    Q_OBJECT
private slots:
    void localStoreSurvivesRestart();
    void localStoreNamesStayInFolder();
    void memorySecureStore();
    void settingsLayers();
    void browserSchemes_data();
    void browserSchemes();
    void servicesRegistry();
};

void tst_stores::localStoreSurvivesRestart()
{
    QTemporaryDir dir;
    {
        // The first LocalStores is destroyed with this block, so the next one has to load the
        // values from the folder.
        LocalStores stores(dir.path());
        stores.store(QStringLiteral("baninfo")).setValue(QStringLiteral("end"), 1767225600000.0);
        stores.store(QStringLiteral("baninfo")).setValue(QStringLiteral("kind"), 2);
        // The same key in a second store shows that stores do not share keys.
        stores.store(QStringLiteral("other")).setValue(QStringLiteral("end"), QStringLiteral("x"));
    }
    LocalStores again(dir.path());
    LocalStore &ban = again.store(QStringLiteral("baninfo"));
    // Too large for a 32-bit integer, hence the comparison as a double.
    QCOMPARE(ban.value(QStringLiteral("end")).toDouble(), 1767225600000.0);
    QCOMPARE(ban.value(QStringLiteral("kind")).toInt(), 2);
    ban.remove(QStringLiteral("kind"));
    // A third instance sees the removal while the second is still alive, so the change does not
    // wait for a destructor.
    QVERIFY(!LocalStores(dir.path()).store(QStringLiteral("baninfo")).contains(QStringLiteral("kind")));
    QCOMPARE(again.store(QStringLiteral("other")).value(QStringLiteral("end")).toString(), QStringLiteral("x"));
}

void tst_stores::localStoreNamesStayInFolder()
{
    QTemporaryDir dir;
    // The store folder sits one level down so that a name with "../" would land in dir, where the
    // test can look for it.
    LocalStores stores(dir.path() + QStringLiteral("/inner"));
    stores.store(QStringLiteral("../escape")).setValue(QStringLiteral("k"), 1);
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/escape.ini")));
    // One file inside the folder shows that the odd name was adapted and stored, not refused.
    QCOMPARE(QDir(dir.path() + QStringLiteral("/inner")).entryList(QDir::Files).size(), 1);
}

void tst_stores::memorySecureStore()
{
    MemorySecureStore s;
    bool done = false;
    s.write(QStringLiteral("token"), QStringLiteral("secret"), this, [&](bool ok) { done = ok; });
    QVERIFY(!done); // never inside the call
    QTRY_VERIFY(done);
    bool found = false;
    QString value;
    // done is true from the write, so the callback clears it to signal that the read has answered.
    s.read(QStringLiteral("token"), this, [&](bool f, const QString &v) { found = f; value = v; done = false; });
    QTRY_VERIFY(!done);
    QVERIFY(found);
    QCOMPARE(value, QStringLiteral("secret"));
    QVERIFY(!s.persistent());

    // A callback whose context went is dropped.
    auto *ctx = new QObject;
    bool late = false;
    s.read(QStringLiteral("token"), ctx, [&](bool, const QString &) { late = true; });
    delete ctx;
    // Gives a queued callback time to run; checking at once would pass even if it were still to
    // come.
    QTest::qWait(20);
    QVERIFY(!late);
}

void tst_stores::settingsLayers()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("client.ini"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("base_url=http://file.example/\nremoting_timeout_ms=1000\ndebug=true\n");
    }
    // Both argument forms are used: --key=value in one word, and --config followed by the file
    // name as a separate word.
    const Settings s = Settings::fromArguments({QStringLiteral("app"), QStringLiteral("--remoting_timeout_ms=5"),
                                                QStringLiteral("--config"), file});
    QCOMPARE(s.text(QStringLiteral("base_url")), QStringLiteral("http://file.example/"));
    QCOMPARE(s.number(QStringLiteral("remoting_timeout_ms")), 5); // the command line wins over the file
    QVERIFY(s.flag(QStringLiteral("debug")));
    // Neither the file nor the command line sets this key, so 30000 is the built-in default.
    QCOMPARE(s.number(QStringLiteral("request_timeout_ms")), 30000);
    QVERIFY(!s.flag(QStringLiteral("synthetic_camera")));
    // Unknown --key=value words are not settings.
    const Settings t = Settings::fromArguments({QStringLiteral("app"), QStringLiteral("--nonsense=1")});
    QVERIFY(!t.contains(QStringLiteral("nonsense")));
}

void tst_stores::browserSchemes_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://example.test/page?x=1" << true;
    QTest::newRow("http") << "http://127.0.0.1:8080/mobileregister" << true;
    // The scheme is compared without regard to case.
    QTest::newRow("upper-case scheme") << "HTTP://example.test/" << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("empty") << "" << false;
    // An accepted scheme is not enough; the address needs a host as well.
    QTest::newRow("no host") << "http://" << false;
    QTest::newRow("relative") << "/mobilelogin" << false;
}

void tst_stores::browserSchemes()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QList<QUrl> seen;
    // The function records what it receives and reports success, so a false from open() means the
    // address was refused before reaching it.
    FunctionBrowser b([&](const QUrl &u) { seen << u; return true; });
    QCOMPARE(b.open(address), opened);
    QCOMPARE(seen.size(), opened ? 1 : 0);
}

// Counts its own destructions in an outside variable, which can still be read after the object is
// gone.
struct Probe
{
    explicit Probe(int *d) : deaths(d) {}
    ~Probe() { ++*deaths; }
    int *deaths;
};

void tst_stores::servicesRegistry()
{
    int deaths = 0;
    QVERIFY(!Services::tryGet<Probe>());
    Services::provide<Probe>(new Probe(&deaths));
    Probe *first = Services::get<Probe>();
    QVERIFY(first);
    Services::provide<Probe>(new Probe(&deaths)); // replacing deletes the owned one
    QCOMPARE(deaths, 1);
    QVERIFY(Services::get<Probe>() != nullptr);
    // Lives on the stack, so the registry must not delete it. It is declared after deaths and
    // destroyed before it, so its destructor still has a valid counter.
    Probe unowned(&deaths);
    Services::provide<Probe>(&unowned, false);
    // Providing an unowned object still deletes the owned one it replaces, which raises the count
    // from 1 to 2.
    QCOMPARE(deaths, 2);
    // Also keeps the registry from holding a pointer to the local object after this function
    // returns.
    Services::clear();
    QCOMPARE(deaths, 2); // not owned: not deleted
    QVERIFY(!Services::tryGet<Probe>());
}

QTEST_GUILESS_MAIN(tst_stores)
#include "tst_stores.moc"
