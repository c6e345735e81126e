/*
 * Checks when Observable reports a change, what it hands to its optional callback, and that
 * dynamic values of different kinds count as different. Each test drives fields by plain
 * assignment and counts the resulting signals or callback entries.
 */
#include "platform/core/Observable.h"
#include "platform/core/Value.h"

#include <QSignalSpy>
#include <QTest>

using platform::Observable;
using platform::ObservableBase;

class tst_observable : public QObject
{
    Q_OBJECT
private slots:
    void notifiesOnlyOnChange();
    void forwardsNameOldAndNew();
    void noConversionBetweenKinds();
};

void tst_observable::notifiesOnlyOnChange()
{
    QObject owner;
    Observable<QString> url(&owner, "regURL", QStringLiteral("a"));
    QSignalSpy spy(&url, &ObservableBase::changed);
    url = QStringLiteral("a");
    QCOMPARE(spy.count(), 0);
    url = QStringLiteral("b");
    url = QStringLiteral("b");
    // Three assignments, one signal: "a" equals the initial value, the first "b" is a change, and
    // the second "b" is not.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(url.get(), QStringLiteral("b"));
    // set() returns whether the value changed. The empty string differs from "b", which brings the
    // count to 2.
    QVERIFY(!url.set(QStringLiteral("b")));
    QVERIFY(url.set(QString()));
    QCOMPARE(spy.count(), 2);
}

void tst_observable::forwardsNameOldAndNew()
{
    QObject owner;
    QStringList seen;
    auto forward = [&](const char *name, const QVariant &o, const QVariant &n) {
        seen << QString::fromLatin1(name) + QLatin1Char(':') + o.toString() + QLatin1Char('>') + n.toString();
    };
    Observable<int> level(&owner, "my_member_level", 0, forward);
    Observable<bool> shown(&owner, "expired_popup", false, forward);
    level = 3;
    shown = true;
    level = 3;
    // Entries follow the order of assignment across both fields. The second level = 3 changes
    // nothing, so it adds no third entry.
    QCOMPARE(seen, (QStringList{"my_member_level:0>3", "expired_popup:false>true"}));
}

void tst_observable::noConversionBetweenKinds()
{
    // A field holding a dynamic value: "0" and 0 are different values.
    QObject owner;
    Observable<platform::Value> v(&owner, "item", platform::Value(0));
    QSignalSpy spy(&v, &ObservableBase::changed);
    // The number 0 becomes the string "0", which counts as a change even though both read the same
    // as text.
    v = platform::Value("0");
    QCOMPARE(spy.count(), 1);
    v = platform::Value("0");
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(tst_observable)
#include "tst_observable.moc"
