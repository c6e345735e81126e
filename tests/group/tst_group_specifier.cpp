// Group spec strings: the same on every client for the same inputs, different
// when anything differs, and read back safely.

#include "GroupTestSupport.h"

#include <QFile>
#include <QTest>

using platform::group::GroupSpec;
using platform::group::GroupSpecifier;

namespace {

// The baseline that the tests share. A test takes a default Inputs and alters one or two fields,
// so a failing row points at the field that caused it. A changed default also changes the fixed
// group id, and the entry lengths that the malformed strings are built around.
struct Inputs
{
    QString name = QStringLiteral("vemora-chatmain");
    // 0x1f is 1 1111 in binary: the five options make() looks at, all switched on. The rows
    // further down clear one bit at a time, as 0x1e does with the lowest.
    quint8 options = 0x1f;
    QString posting = QStringLiteral("post-secret");
    QString publish = QStringLiteral("publish-secret");
};

// Masks each option out of the one byte and passes both passwords on even when they are empty, so
// that case goes through the same setters as the others.
GroupSpecifier make(const Inputs &in)
{
    GroupSpecifier s(in.name);
    s.setMulticastEnabled(in.options & GroupSpecifier::Multicast);
    s.setObjectReplicationEnabled(in.options & GroupSpecifier::ObjectReplication);
    s.setPostingEnabled(in.options & GroupSpecifier::Posting);
    s.setRoutingEnabled(in.options & GroupSpecifier::Routing);
    s.setServerChannelEnabled(in.options & GroupSpecifier::ServerChannel);
    s.setPostingPassword(in.posting);
    s.setPublishPassword(in.publish);
    return s;
}

} // namespace

// Lets Inputs travel through a QVariant, which addColumn<Inputs>() and QFETCH need. It has to
// stand outside any namespace and after the struct is defined.
Q_DECLARE_METATYPE(Inputs)

class tst_GroupSpec : public QObject
{
    Q_OBJECT
private slots:
    void sameInputsGiveTheSameString();
    // Qt Test runs a slot whose name ends in _data first, then calls the slot without that ending
    // once for each row it made.
    void anyDifferenceChangesTheString_data();
    void anyDifferenceChangesTheString();
    void readsBackWhatItWrote_data();
    void readsBackWhatItWrote();
    void rejectsMalformedStrings_data();
    void rejectsMalformedStrings();
    void brokerAccountsMatchTheGroupIds();
};

void tst_GroupSpec::sameInputsGiveTheSameString()
{
    const Inputs in;
    // Options set in another order, on another specifier.
    GroupSpecifier other(in.name);
    // These calls must add up to what make() does for the default 0x1f. An option added to the
    // defaults has to be switched on here too, or the two strings differ for that reason instead
    // of the order.
    other.setPublishPassword(in.publish);
    other.setServerChannelEnabled(true);
    other.setRoutingEnabled(true);
    other.setPostingPassword(in.posting);
    other.setPostingEnabled(true);
    other.setObjectReplicationEnabled(true);
    other.setMulticastEnabled(true);
    QCOMPARE(make(in).groupspecWithAuthorizations(), other.groupspecWithAuthorizations());
    QCOMPARE(make(in).groupspecWithoutAuthorizations(), other.groupspecWithoutAuthorizations());
    QVERIFY(make(in).groupspecWithAuthorizations().startsWith("G:"));
    // A fixed reference: the string must not change between versions of the client either.
    QCOMPARE(GroupSpec::groupIdFor(in.name, in.options), QStringLiteral("5db3dc06ac53f1cf61f93f002222aa14"));
}

void tst_GroupSpec::anyDifferenceChangesTheString_data()
{
    QTest::addColumn<Inputs>("changed");
    QTest::addColumn<bool>("sameGroup");   // same topic and broker account
    Inputs in;
    Inputs x;
    // Starting again from the untouched copy keeps the rows independent: without it, a row would
    // carry the changes of the rows before it.
    x = in; x.name = "vemora-chatmain2";               QTest::newRow("name") << x << false;
    x = in; x.name = "Vemora-chatmain";                QTest::newRow("name case") << x << false;
    x = in; x.options = 0x1e;                          QTest::newRow("no multicast") << x << false;
    x = in; x.options = 0x1d;                          QTest::newRow("no object replication") << x << false;
    x = in; x.options = 0x1b;                          QTest::newRow("no posting") << x << false;
    x = in; x.options = 0x17;                          QTest::newRow("no routing") << x << false;
    x = in; x.options = 0x0f;                          QTest::newRow("no server channel") << x << false;
    x = in; x.posting = "post-secreT";                 QTest::newRow("posting password") << x << true;
    x = in; x.publish = "publish-secret ";             QTest::newRow("publish password") << x << true;
    // Both passwords are still present, just in each other's place. This catches an encoding that
    // mixes them in without recording which is which.
    x = in; std::swap(x.posting, x.publish);           QTest::newRow("passwords swapped") << x << true;
    x = in; x.posting.clear();                         QTest::newRow("no posting password") << x << true;
    x = in; x.publish.clear();                         QTest::newRow("no publish password") << x << true;
}

void tst_GroupSpec::anyDifferenceChangesTheString()
{
    QFETCH(Inputs, changed);
    QFETCH(bool, sameGroup);
    const GroupSpecifier a = make(Inputs());
    const GroupSpecifier b = make(changed);
    QVERIFY(a.groupspecWithAuthorizations() != b.groupspecWithAuthorizations());
    // Holds for the password rows as well: although this form leaves the passwords out, a changed
    // password must still show in it.
    QVERIFY(a.groupspecWithoutAuthorizations() != b.groupspecWithoutAuthorizations());
    const GroupSpec pa = GroupSpec::parse(a.groupspecWithAuthorizations());
    const GroupSpec pb = GroupSpec::parse(b.groupspecWithAuthorizations());
    // The id and topic comparisons below say something only if both strings were really read.
    QVERIFY(pa.valid && pb.valid);
    // Compares one equality with the expected one. For "name" the ids must differ, so false meets
    // false; for "posting password" they must be equal, so true meets true.
    QCOMPARE(pa.groupId() == pb.groupId(), sameGroup);
    QCOMPARE(pa.topic() == pb.topic(), sameGroup);
}

void tst_GroupSpec::readsBackWhatItWrote_data()
{
    QTest::addColumn<Inputs>("in");
    QTest::addColumn<QString>("nameRead");
    Inputs x;
    QTest::newRow("chat group") << x << x.name;
    // Holds a four-byte character and the MQTT separator and wildcards. They cannot disturb the
    // topic, which carries the 32-character group id in place of the name.
    x.name = QStringLiteral("Grüße 😀 / # + группа"); QTest::newRow("any characters") << x << x.name;
    x = Inputs(); x.posting.clear(); x.publish.clear(); QTest::newRow("no passwords") << x << x.name;
    // An options entry with the value 0 is valid. That differs from a string with no options entry
    // at all, which the malformed rows expect to be refused.
    x = Inputs(); x.options = 0;                     QTest::newRow("no options") << x << x.name;
    x = Inputs(); x.posting = QString(5000, 'p');    QTest::newRow("password longer than an entry") << x << x.name;
    // Cut before the character that does not fit whole, never inside it.
    x = Inputs(); x.name = QString(4095, 'a') + QStringLiteral("üb");
    // 4095 bytes of "a" leave one byte of the 4096, and "ü" needs two. The "b" would fit there, so
    // its absence shows that the name ends at the cut and the character is not merely skipped.
    QTest::newRow("name cut inside a character") << x << QString(4095, 'a');
    // Counted in UTF-16 units this would fit: 4094 + 2 = 4096. In UTF-8 the last character takes
    // four bytes, making 4098, so the limit has to be applied to bytes.
    x.name = QString(4094, 'a') + QStringLiteral("😀");
    QTest::newRow("name cut inside a surrogate pair") << x << QString(4094, 'a');
}

void tst_GroupSpec::readsBackWhatItWrote()
{
    QFETCH(Inputs, in);
    QFETCH(QString, nameRead);
    const GroupSpecifier s = make(in);
    const GroupSpec with = GroupSpec::parse(s.groupspecWithAuthorizations());
    QVERIFY2(with.valid, qPrintable(with.error));
    QCOMPARE(with.name, nameRead);
    // The full name goes in here, while the parsed spec may hold the cut one. Both must lead to
    // the same id, or a member with a long name would derive another topic than the spec does.
    QCOMPARE(with.groupId(), GroupSpec::groupIdFor(in.name, in.options));
    QCOMPARE(with.options, in.options);
    QCOMPARE(with.hasPostingPassword, !in.posting.isEmpty());
    QCOMPARE(with.hasPublishPassword, !in.publish.isEmpty());
    // Changes only the 5000-character row. Its letters are one byte each, so 4096 characters are
    // also 4096 bytes.
    QCOMPARE(with.postingPassword, in.posting.left(4096));
    QCOMPARE(with.publishPassword, in.publish);
    QCOMPARE(with.withoutAuthorizations(), s.groupspecWithoutAuthorizations());
    QCOMPARE(with.topic(), QStringLiteral("vemora/group/") + with.groupId());
    QCOMPARE(with.groupId().size(), 32);

    const GroupSpec without = GroupSpec::parse(s.groupspecWithoutAuthorizations());
    QVERIFY(without.valid);
    QVERIFY(!without.withAuthorizations);
    QVERIFY(without.postingPassword.isEmpty());
    QCOMPARE(without.groupId(), with.groupId());
    // The form without authorizations carries no password in any readable way.
    if (!in.posting.isEmpty()) {
        QVERIFY(!s.groupspecWithoutAuthorizations().contains(QString::fromLatin1(in.posting.toUtf8().toHex())));
        // The counterpart of the check above: the same kind of search does find the password where
        // it belongs. It looks for the first 64 characters because a long password is cut in the
        // string.
        QVERIFY(s.groupspecWithAuthorizations().contains(QString::fromLatin1(in.posting.left(64).toUtf8().toHex())));
    }
}

void tst_GroupSpec::rejectsMalformedStrings_data()
{
    QTest::addColumn<QString>("spec");
    const QString good = make(Inputs()).groupspecWithAuthorizations();
    const QString hex = good.mid(2);
    // Entries: options "010001" + "1f", name "0200" + length + bytes.
    QTest::newRow("empty") << QString();
    QTest::newRow("no prefix") << hex;
    QTest::newRow("prefix only") << QStringLiteral("G:");
    QTest::newRow("odd hex") << good.left(good.size() - 1);
    // If both cases were accepted, two different strings would stand for one spec, and comparing
    // strings would no longer compare specs.
    QTest::newRow("uppercase hex") << good.toUpper().replace("G:", "G:");
    QTest::newRow("not hex") << QStringLiteral("G:01000z1f");
    QTest::newRow("truncated header") << QStringLiteral("G:0100");
    // The name entry announces 0x00ff = 255 bytes, but a single byte, 41, follows.
    QTest::newRow("length past the end") << QStringLiteral("G:0100011f0200ff41");
    QTest::newRow("no name") << QStringLiteral("G:0100011f");
    QTest::newRow("empty name") << QStringLiteral("G:0100011f020000");
    QTest::newRow("no options") << QStringLiteral("G:02000141");
    QTest::newRow("unknown option bits") << QStringLiteral("G:010001ff02000141");
    QTest::newRow("two option bytes") << QStringLiteral("G:0100021f0002000141");
    QTest::newRow("repeated name") << QStringLiteral("G:0100011f0200014102000142");
    QTest::newRow("unknown entry") << QStringLiteral("G:0100011f0200014177000100");
    QTest::newRow("short digest") << QStringLiteral("G:0100011f020001410300020000");
    // Entry 11 with length 1 and the byte 70, the letter "p", but no entry 03 to check it against.
    QTest::newRow("password without digest") << QStringLiteral("G:0100011f02000141110001") + "70";
    // The password given does not match its digest.
    const int at = good.lastIndexOf(QStringLiteral("11000b"));
    QString tampered = good;
    // at + 6 is where the value starts, after the tag and the length 000b = 11. The first letter
    // is "p", hex 70, and at + 7 is its second digit, so 70 becomes 71. Hex and lengths stay
    // correct, which leaves the digest as the one thing that can give the change away.
    tampered[at + 7] = tampered[at + 7] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QTest::newRow("password does not match") << tampered;
    // 0x1388 is 5000 and 5000 bytes do follow, so the entry agrees with itself. What refuses it is
    // the limit on an entry's size.
    QTest::newRow("name longer than an entry") << QStringLiteral("G:0100011f021388") + QString("61").repeated(5000);
    QTest::newRow("absurdly long") << QStringLiteral("G:") + QString(200000, QLatin1Char('0'));
}

void tst_GroupSpec::rejectsMalformedStrings()
{
    QFETCH(QString, spec);
    const GroupSpec g = GroupSpec::parse(spec);
    QVERIFY(!g.valid);
    QVERIFY(!g.error.isEmpty());
    // A name may have been read before the error turned up, as with "repeated name". It must not
    // be left in the result for a caller that forgets to look at valid.
    QVERIFY(g.name.isEmpty());
}

void tst_GroupSpec::brokerAccountsMatchTheGroupIds()
{
    // The broker's access list, written by the broker configuration from the sample data,
    // names the same accounts and topics as the client derives.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(grouptest::writeBrokerConfig(dir.filePath("mosquitto"), 1883));
    QFile f(dir.filePath("mosquitto/acl"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const QJsonObject g = grouptest::sampleGroup();
    // The main group's name is the sample name with "main" appended; the test groups carry their
    // full names in the sample data.
    QStringList names{g.value("name").toString() + "main"};
    for (const auto &t : g.value("test_groups").toArray())
        names << t.toObject().value("name").toString();
    for (const QString &name : names) {
        const QString id = GroupSpec::groupIdFor(name, 0x1f);
        // In a mosquitto access list a topic line belongs to the user line above it, so the two
        // are searched for as one piece of text. Found separately, they could belong to different
        // accounts.
        QVERIFY2(text.contains("user " + id + "\ntopic readwrite vemora/group/" + id + "\n"), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(tst_GroupSpec)
#include "tst_group_specifier.moc"
