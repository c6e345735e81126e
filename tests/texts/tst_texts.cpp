// The text catalogue: its texts and defaults, the key map, applying a texts object, the pick
// lists and their relabelling, and controls that follow the texts.

#include "components/textClass.h"
#include "platform/core/Services.h"
#include "platform/core/Timers.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMetaProperty>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <memory>

using components::listOption;
using components::OptionListModel;
using components::textClass;
using platform::Value;
using Text = textClass::Text;
using List = textClass::List;

namespace {

// Converts sample JSON into the Value that applyTexts takes, going down into arrays and objects.
// An undefined JSON value, such as a lookup of a missing member, falls to the default branch and
// becomes an undefined Value, which applyTexts ignores.
Value fromJson(const QJsonValue &j)
{
    switch (j.type()) {
    case QJsonValue::Null: return Value::null();
    case QJsonValue::Bool: return Value(j.toBool());
    case QJsonValue::Double: return Value(j.toDouble());
    case QJsonValue::String: return Value(j.toString());
    case QJsonValue::Array: {
        Value a = Value::array();
        for (const auto &e : j.toArray())
            a.append(fromJson(e));
        return a;
    }
    case QJsonValue::Object: {
        Value o = Value::object();
        const QJsonObject obj = j.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            o.set(it.key(), fromJson(it.value()));
        return o;
    }
    default: return Value();
    }
}

// Returns an empty object when the file cannot be opened, does not parse or has no "languages"
// object. sampleTexts checks for that first. In relabelKeepsEntriesAndData it would show as German
// labels that never arrive.
QJsonObject sampleLanguages()
{
    QFile f(QStringLiteral(VEMORA_SAMPLE_DATA));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("languages")).toObject();
}

// Reads through the property system so that a data row can name the field as text. An unknown name
// also reads as "", the same as the default of "terms", which is why everyText checks the
// property's index before it compares values.
QString readText(const textClass &t, const QString &field)
{
    return t.property(field.toLatin1().constData()).toString();
}

QStringList labels(const OptionListModel *m)
{
    QStringList out;
    for (const auto &e : m->entries())
        out << e.label;
    return out;
}

QStringList dataValues(const OptionListModel *m)
{
    QStringList out;
    for (const auto &e : m->entries())
        out << e.data;
    return out;
}

// The lists whose entry 0 carries the "not set" text. genderFilterArray starts with it too and is
// added where needed, while panelList, memberLevelArray and the two year lists start with other
// entries.
const QStringList profileLists = {
    "SexualOrientatonList", "RelationList", "EthnicityList", "intentList",
    "religionList",         "buildList",    "starList",      "educationList",
    "occupationList",       "eatmeatList",  "drinkList",     "smokeList",
};

} // namespace

// QTest calls init() and cleanup() around each test function, and around each row of one that has
// a _data slot. Every row therefore gets a new clock and makes its own catalogue, and no applied
// text carries over to the next row.
class tst_texts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyText_data();
    void everyText();
    void counts();
    void familyCounts_data();
    void familyCounts();
    void quotedDefaults_data();
    void quotedDefaults();
    void templatesKeepPlaceholders();

    void lists_data();
    void lists();
    void yearLists_data();
    void yearLists();
    void labelsAreCopiesUntilRelabelled();
    void relabelKeepsEntriesAndData();
    void relabelOrder();
    void relabelReachesBoundControls();

    void keyMap_data();
    void keyMap();
    void applyValues_data();
    void applyValues();
    void unfilledAndUnknownKeys_data();
    void unfilledAndUnknownKeys();
    void photoRulesCleaning_data();
    void photoRulesCleaning();
    void applyNonObject_data();
    void applyNonObject();
    void emptyObjectChangesNothing();

    void notifications_data();
    void notifications();
    void boundLabelFollows();
    void eachCatalogueIsItsOwn();

    void sampleTexts();

private:
    // The clock that init() provides to the services, kept here so that yearLists can move it to
    // another date. It is valid only between init() and cleanup().
    platform::VirtualTimers *m_timers = nullptr;
};

// Puts the clock at a fixed date before a test makes its catalogue. The birth years and ages in
// the lists count from the clock's year, so with the real date the expected values would change
// every January.
void tst_texts::init()
{
    m_timers = new platform::VirtualTimers;
    m_timers->setWallClock(QDateTime(QDate(2011, 6, 15), QTime(12, 0)));
    platform::Services::provide<platform::Timers>(m_timers);
}

void tst_texts::cleanup()
{
    platform::Services::clear();
    m_timers = nullptr;
}

// ---- texts and defaults

void tst_texts::everyText_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("english");
    // Numbers the rows from 0 in the order of TEXTCLASS_TEXTS. everyText casts the number to Text,
    // so the enum has to run in that same order: a text inserted in only one of them would shift
    // every row after it.
    int i = 0;
// TEXTCLASS_TEXTS expands ROW once for each text, so a new text gets its row here without further
// work. The family is not needed in this test. An empty key marks a text that the service never
// fills.
#define ROW(field, key, family, english) \
    QTest::newRow(#field) << i++ << QStringLiteral(#field) << QStringLiteral(key) << QStringLiteral(english);
    TEXTCLASS_TEXTS(ROW)
#undef ROW
}

// Checks one text from three sides: as a property, as an id and as the target of a service key.
// The expected wording comes from the same macro as the catalogue, so this proves that they agree,
// not that the wording is right. quotedDefaults does that for chosen texts.
void tst_texts::everyText()
{
    QFETCH(int, id);
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(QString, english);
    textClass t;

    // A property of its own name, read, written and notified like any other.
    const QMetaObject *mo = t.metaObject();
    const int p = mo->indexOfProperty(field.toLatin1().constData());
    QVERIFY2(p >= 0, qPrintable(field));
    const QMetaProperty prop = mo->property(p);
    QCOMPARE(prop.metaType(), QMetaType::fromType<QString>());
    QVERIFY(prop.isWritable());
    QVERIFY(prop.hasNotifySignal());
    // Fixes the naming rule for notify signals: the field name plus "Changed", as in nextChanged
    // for next. Code that connects by signal name depends on it.
    QCOMPARE(QString::fromLatin1(prop.notifySignal().name()), field + QStringLiteral("Changed"));

    QCOMPARE(prop.read(&t).toString(), english);
    QCOMPARE(t.text(Text(id)), english);
    QCOMPARE(textClass::textNamed(field), std::optional<Text>(Text(id)));
    if (field != QLatin1String("terms"))
        QVERIFY2(!english.isEmpty(), "every default but the terms has wording");

    // The key fills the field; the field's own name fills it only when that is its key.
    const QString probe = QStringLiteral("probe ") + field;
    // For next, whose key is next_btn, a value under "next" must leave "Next" in place. For
    // who_folowed, whose key is its own name, the same step stores "own name".
    t.applyTexts(Value::record({{field, Value(QStringLiteral("own name"))}}));
    QCOMPARE(readText(t, field), key == field ? QStringLiteral("own name") : english);
    // A text without a key ends its checks here, since nothing the service sends can reach it.
    // unfilledAndUnknownKeys covers those fields.
    if (!key.isEmpty()) {
        QVERIFY(textClass::fieldsOfKey(key).contains(Text(id)));
        t.applyTexts(Value::record({{key, Value(probe)}}));
        QCOMPARE(readText(t, field), probe);
    }
}

// Pins the size of the catalogue, so that a text or list added or dropped by accident is noticed.
// The numbers depend on each other: 365 texts and 17 lists make 382 properties, and 30 remapped,
// 13 unfilled and 322 own-named texts make 365 again. A deliberate addition means changing several
// of them together.
void tst_texts::counts()
{
    QCOMPARE(textClass::TextCount, 365);
    QCOMPARE(textClass::ListCount, 17);
    textClass t;
    const QMetaObject *mo = t.metaObject();
    // Subtracting the offset leaves out the properties inherited from the base class, so only the
    // catalogue's own count.
    QCOMPARE(mo->propertyCount() - mo->propertyOffset(), 382);

    // Sorts each text by its key: empty means the service never fills it, equal to the field name
    // means own, and anything else means remapped.
    int remapped = 0, unfilled = 0, own = 0, filled = 0;
    for (int i = 0; i < textClass::TextCount; ++i) {
        const auto &row = textClass::info(Text(i));
        const QString key = QString::fromLatin1(row.key);
        if (key.isEmpty())
            ++unfilled;
        else if (key == QLatin1String(row.field))
            ++own;
        else
            ++remapped;
    }
    // Counts the same relation from the side of the keys. The 350 keys fill 352 fields because two
    // of them, user_register_sex and user_logged_on_confirm, fill two each. That matches the 30
    // remapped and 322 own-named texts.
    for (const QString &key : textClass::serviceKeys())
        filled += int(textClass::fieldsOfKey(key).size());
    QCOMPARE(remapped, 30);
    QCOMPARE(unfilled, 13);
    QCOMPARE(own, 322);
    QCOMPARE(textClass::serviceKeys().size(), 350);
    // A set drops duplicates, so an equal size proves that no key is listed twice.
    QCOMPARE(QSet<QString>(textClass::serviceKeys().begin(), textClass::serviceKeys().end()).size(), 350);
    QCOMPARE(filled, 352);

    QList<int> lengths;
    int entries = 0;
    for (int i = 0; i < textClass::ListCount; ++i) {
        lengths << t.list(List(i))->length();
        entries += lengths.last();
    }
    // The lengths stand in the order of the List enum, so moving a list within the enum fails here
    // even when its entries are unchanged. Each of the first twelve is one longer than its number
    // of choices because of the "not set" entry, and the sum is 279.
    QCOMPARE(lengths, (QList<int>{12, 10, 11, 27, 9, 6, 13, 9, 14, 5, 4, 4, 16, 65, 64, 7, 3}));
    QCOMPARE(entries, 279);
}

// The twenty counts add up to 365, the number of texts, so no text can belong to a family missing
// from this table. Moving a text between families changes two rows, and adding one changes its
// family's row and the totals in counts().
void tst_texts::familyCounts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("count");
    const QList<QPair<const char *, int>> rows = {
        {"OptionLabels", 106}, {"LevelNames", 6},     {"ChatWarnings", 15}, {"LevelNotices", 4},
        {"Bans", 12},          {"Reports", 7},        {"ChatScreen", 22},   {"ChatSettings", 13},
        {"PrivateChat", 7},    {"UsersList", 13},     {"ProfileLabels", 38}, {"Entry", 24},
        {"MainMenu", 18},      {"Membership", 9},     {"MemberSearch", 14}, {"MemberMedia", 21},
        {"Rating", 7},         {"Messages", 9},       {"Uploads", 8},       {"General", 12},
    };
    for (const auto &[family, count] : rows)
        QTest::newRow(family) << QString::fromLatin1(family) << count;
}

void tst_texts::familyCounts()
{
    QFETCH(QString, family);
    QFETCH(int, count);
    int n = 0;
    // The comparison adds 1 for a text of this family and 0 for any other.
    for (int i = 0; i < textClass::TextCount; ++i)
        n += family == QLatin1String(textClass::info(Text(i)).family);
    QCOMPARE(n, count);
}

// Wording written out by hand, apart from the macro that defines it. If a default is changed
// there, everyText still passes because its expected value changes as well, and only the row here
// fails. A deliberate change of one of these defaults therefore has to be made in both places.
void tst_texts::quotedDefaults_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("english");
    const QList<QPair<const char *, const char *>> rows = {
        {"oppoName", "Partner nick"},
        {"Connect", "Connect"},
        {"search_txt", "Searching..."},
        {"connProblem", "Connection problem. Reconnect in 15 seconds."},
        {"click_to_send", "click here to send message"},
        {"You", "You"},
        {"to", "to"},
        {"follow2", "follows you!"},
        {"age_txt", "age"},
        {"user_age_verified", "Verified"},
        {"save_text", "Save"},
        {"messages_header", "Messages"},
        {"ban_time_left", "Ban time left"},
        {"days_7_text", "days"},
        {"hours_24_ext", "hours"},
        {"min_5_text", "minutes"},
        {"not_set_txt", "not set"},
        {"male_txt", "Male"},
        {"female_txt", "Female"},
        {"age_filter_select", "Select age"},
        {"hon_showall", "Show all"},
        {"vip_filter_nick", "Find by nickname:"},
        {"only_vip_text", "This button is available only for VIP members."},
        {"make_photo_warning", "You should make at least one photo to continue to chat room."},
        {"photo_saved", "Photo was saved"},
        {"tap_vip_chat", "Please tap VIP chat button."},
        {"userNotAvailable", "User is not available"},
        {"warning_mes_2", "Sorry, but you can add only VIP members into your friends list."},
        {"warning_mes_7", "You can start private chat only with VIP members."},
        {"ban_admin_txt", "You cant ban Admin"},
        {"you_wrong_warning", "You are wrong as this member is verified on the base of his ID."},
        {"expire_txt", "Your membership has expired. Donate to unlock all features."},
        {"contacts_warning", "Contacts exchange is not allowed if you try to go around this spam filter admin "
                             "will ban you forever!"},
        {"spam_not_allowed", "SPAM not allowed! SPAM = sending the same messages many times."},
        {"message_wassent_txt", "Message was sent"},
        {"error_txt", "error"},
        {"hon_clear", "Clear"},
        {"Close", "Close"},
        {"button_reply_comment", "Reply"},
        {"messages_button_send1", "Send Message"},
        // never filled by the service
        {"inPrivateChat", "in private chat now. Please wait while he/she will be available."},
        {"esteblishConn", "Establishing internet connection..."},
        {"payment_choose_header", "Your membership has expired. Donate to unlock all features."},
        {"warning_mes_9", "Your invite was sent. Please wait for user responce."},
        {"warning_mes_10", "wants start private chat with you."},
        {"warning_mes_11", "refuse private chat with you."},
        {"warning_mes_12", "You are in private chat now."},
        {"warning_mes_14", "You can not start private chat with this member. You have to have at least %rate% "
                           "credits to start private chat. You have %balance% credits at your account. You "
                           "can add credits in VIP member zone."},
        {"warning_mes_15", "After the private chat starts %rate% credits would be reduced from your account."},
        {"warning_mes_17", "Private chat was finished."},
        {"warning_mes_18", "waiting for private chat now. Please wait while he/she will be available."},
        {"add_comment_warning", "Should be more than 20 symbols."},
        {"terms", ""},
        // member levels
        {"admin_status_1", "Undefined"},
        {"admin_status_2", "Admin"},
        {"admin_status_3", "Nudist"},
        {"admin_status_4", "Silver VIP"},
        {"admin_status_5", "Gold VIP"},
        {"admin_status_6", "Platinum VIP"},
        // users-list kinds
        {"friends_online", "Friends online"},
        {"users_online_flash", "Users online"},
        {"stars_txt", "Stars"},
        {"who_folowed", "Who follows me"},
        {"vip_online_txt", "VIP online"},
        {"admins_txt", "Admins"},
        {"ready_private_txt", "Models"},
    };
    for (const auto &[field, english] : rows)
        QTest::newRow(field) << QString::fromLatin1(field) << QString::fromUtf8(english);
}

void tst_texts::quotedDefaults()
{
    QFETCH(QString, field);
    QFETCH(QString, english);
    textClass t;
    QCOMPARE(readText(t, field), english);
}

// The two private chat messages carry placeholders, %rate% in both and %balance% only in the
// first. A translation that dropped them would leave no place for the amounts.
void tst_texts::templatesKeepPlaceholders()
{
    textClass t;
    QCOMPARE(t.warning_mes_14().count(QLatin1String("%rate%")), 1);
    QCOMPARE(t.warning_mes_14().count(QLatin1String("%balance%")), 1);
    QCOMPARE(t.warning_mes_15().count(QLatin1String("%rate%")), 1);
    QVERIFY(!t.warning_mes_15().contains(QLatin1String("%balance%")));
    // Neither text has a service key, so wording sent under their own names is ignored and the
    // placeholders stay.
    t.applyTexts(Value::record({{"warning_mes_14", "Keine Credits"}, {"warning_mes_15", "Kosten"}}));
    QVERIFY(t.warning_mes_14().contains(QLatin1String("%balance%")));
    QVERIFY(t.warning_mes_15().contains(QLatin1String("%rate%")));
}

// ---- pick lists

void tst_texts::lists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("data");
    // Both ends are included: numbers(0, 3) gives "0", "1", "2", "3".
    auto numbers = [](int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << QString::number(i);
        return out;
    };
    // Builds the row of a list that begins with "not set". The labels passed in are the choices
    // only: the three of drinkList become four expected entries with the data "0" to "3". A
    // choice's position is thus also its data value, and inserting one in the middle would give
    // new meaning to values already stored.
    auto profile = [&](const char *name, const QStringList &labels) {
        QTest::newRow(name) << QString::fromLatin1(name) << (QStringList{"not set"} + labels)
                            << numbers(0, int(labels.size()));
    };
    const QStringList orientations = {"Straight",        "Gay",           "Lesbian",      "Bisexual",
                                      "Pan sexual",      "Hetero flexible", "Homo flexible", "Heterosexual",
                                      "Homosexual",      "Masturbator",   "Asexual"};
    profile("SexualOrientatonList", orientations);
    profile("RelationList", {"Single - Never Married", "In a relationship", "Engaged", "Married",
                             "It's complicated", "In an open relationship", "Widowed", "Separated", "Divorced"});
    profile("EthnicityList", {"Caucasian", "Black", "European", "Hispanic", "Indian", "Middle Eastern",
                              "Native American", "Asian", "Mixed Race", "Other Ethnicity"});
    profile("intentList",
            {"anything", "casual dating / no commitment", "dating but nothing serious", "relationship",
             "putting in serious effort to find someone", "marriage", "exclude casual daters / nothing serious",
             "Alumni connections", "Business networking", "Coffee and conversation", "Fishing Hunting",
             "Meetings Friends", "Nightclubs Dancing", "Performing arts", "Playing sports", "Travel Sightseeing",
             "Man looking for a woman", "Woman looking for a man", "Man looking for a man",
             "Woman looking for a woman", "Man looking for a couple", "Woman looking for a couple",
             "Couple looking for a couple", "Couple looking for a woman", "Couple looking for a man",
             "Gay looking for a gay"});
    profile("religionList", {"Hindu", "Sikh", "Christian", "Muslim", "Buddhist", "Jewish", "Atheist", "Other"});
    profile("buildList", {"Athletic", "Slim", "Average", "Few Extra Pounds", "Large"});
    profile("starList", {"Aquarius", "Aries", "Cancer", "Capricorn", "Gemini", "Leo", "Libra", "Pisces",
                         "Sagittarius", "Scorpio", "Taurus", "Virgo"});
    profile("educationList",
            {"School", "College", "Technical Training", "Graduate", "Postgraduate", "Ph.D", "MBA", "Other"});
    profile("occupationList", {"Medical", "Law", "Finance", "Marketing", "IT", "Business", "Tourism", "Health",
                               "Education", "Government", "Construction", "Trade", "Other"});
    // eatmeatList reads "1" as no and "4" as any; drinkList and smokeList read "1" as frequently.
    profile("eatmeatList", {"No", "Occasionally", "Frequently", "Any"});
    profile("drinkList", {"Frequently", "Occasionally", "No"});
    profile("smokeList", {"Frequently", "Occasionally", "No"});

    // The panel joins six kinds of users list with the orientations. mid(0, 9) takes "Straight" to
    // "Homosexual", the tenth is left out and "Asexual" is added by hand, which makes 6 + 9 + 1 =
    // 16 entries.
    QStringList panelLabels = {"Friends online", "Users online", "Stars", "Who follows me", "VIP online", "Admins"};
    panelLabels += orientations.mid(0, 9);
    panelLabels << "Asexual";
    // The first six data values do not follow the row order: "Friends online" is row 0 with data
    // "1", and "Users online" is row 1 with data "0". From row 6 on, the data is 100 plus the
    // orientation's number, so "Straight" has "101" and "Asexual", the eleventh, has "111".
    QStringList panelData = {"1", "0", "5", "2", "3", "6"};
    panelData += numbers(101, 109);
    panelData << "111"; // orientation 10 has no users-list kind
    QTest::newRow("panelList") << QStringLiteral("panelList") << panelLabels << panelData;

    // The data here runs one behind the row. "Show all" takes "-1" because "0" already means the
    // level "Undefined", and "Platinum VIP" in row 6 has "5". genderFilterArray works the same
    // way, with "-1" for "not set" and "0" for "Male".
    QTest::newRow("memberLevelArray")
        << QStringLiteral("memberLevelArray")
        << QStringList{"Show all", "Undefined", "Admin", "Nudist", "Silver VIP", "Gold VIP", "Platinum VIP"}
        << (QStringList{"-1"} + numbers(0, 5));
    QTest::newRow("genderFilterArray") << QStringLiteral("genderFilterArray")
                                       << QStringList{"not set", "Male", "Female"} << QStringList{"-1", "0", "1"};
}

// Reads each list in every way that callers can: through list(), through the property, as plain
// entries and through the model's roles. All of them have to show the same labels and data in the
// same order.
void tst_texts::lists()
{
    QFETCH(QString, list);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, data);
    textClass t;
    const auto id = textClass::listNamed(list);
    // listNamed returns an optional, so an unknown name has to stop the test before the value is
    // used below.
    QVERIFY(id);
    const OptionListModel *m = t.list(*id);
    // Property and list() must give the same object, not an equal copy. A control bound through
    // one of them would otherwise miss a relabelling made through the other.
    QCOMPARE(t.property(list.toLatin1().constData()).value<OptionListModel *>(), m);
    // The fetched column is also called labels and hides the helper function, hence the leading
    // "::".
    QCOMPARE(::labels(m), labels);
    QCOMPARE(dataValues(m), data);
    QCOMPARE(m->rowCount(), int(labels.size()));
    // The model's roles carry the same entries.
    for (int row = 0; row < m->rowCount(); ++row) {
        QCOMPARE(m->data(m->index(row), Qt::DisplayRole).toString(), labels.at(row));
        QCOMPARE(m->data(m->index(row), OptionListModel::DataRole).toString(), data.at(row));
    }
    QCOMPARE(m->roleNames().value(OptionListModel::LabelRole), QByteArray("label"));
    QCOMPARE(m->roleNames().value(OptionListModel::DataRole), QByteArray("data"));
    // A stored value is shown as the label of the entry with that data.
    QCOMPARE(m->labelOfData(data.last()), labels.last());
    // Unknown data gives an empty label, and a row one past the end gives an empty option. Callers
    // can look up a stored value that has no entry without checking first.
    QCOMPARE(m->labelOfData(QStringLiteral("999")), QString());
    QCOMPARE(m->at(m->length()), listOption());
}

void tst_texts::yearLists_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("year");
    // The rows share one rule, that only the calendar year counts. The two 2026 rows lie thirty
    // seconds inside either end of the year and must give the same lists, so a shift between time
    // zones or a count by birthday would show up here.
    QTest::newRow("2011, the year of the old fixed numbers") << QDateTime(QDate(2011, 6, 15), QTime(12, 0)) << 2011;
    QTest::newRow("first minute of a year") << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 30)) << 2026;
    QTest::newRow("last minute of a year") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30)) << 2026;
    QTest::newRow("2040") << QDateTime(QDate(2040, 3, 1), QTime(8, 0)) << 2040;
}

void tst_texts::yearLists()
{
    QFETCH(QDateTime, now);
    QFETCH(int, year);
    // The clock is moved before the catalogue is made, so that its lists come from this row's date
    // and not from the one set in init().
    m_timers->setWallClock(now);
    textClass t;

    const OptionListModel *years = t.YearsList();
    QCOMPARE(years->length(), 65);
    QCOMPARE(years->at(0), (listOption{"---", "0"}));
    // Entry 0 is the "---" placeholder, so birth years start at row 1 with people turning 18. In
    // 2011 row 1 is 2011 - 17 - 1 = 1993 and row 64 is 2011 - 17 - 64 = 1930. Label and data are
    // the same text.
    for (int i = 1; i < years->length(); ++i) {
        const QString born = QString::number(year - 17 - i);
        QCOMPARE(years->at(i), (listOption{born, born}));
    }
    QCOMPARE(years->dataAt(1), QString::number(year - 18));
    QCOMPARE(years->dataAt(64), QString::number(year - 81));

    const OptionListModel *ages = t.ageListArray();
    QCOMPARE(ages->length(), 64);
    QCOMPARE(ages->at(0), (listOption{"Select age", "0"}));
    // Shows an age but stores a birth year: in 2011 row 1 reads "18" with data "1993", and row 63
    // reads "80" with data "1931". The data therefore changes with the year while the labels stay.
    // This list ends at 80 and the years list goes one further, to 81.
    for (int i = 1; i < ages->length(); ++i) {
        const int age = 17 + i;
        QCOMPARE(ages->at(i), (listOption{QString::number(age), QString::number(year - age)}));
    }
    QCOMPARE(ages->labelAt(63), QStringLiteral("80"));
    // Written-out values for one year, so the formulas above are also checked against numbers they
    // did not produce.
    if (year == 2011) {
        QCOMPARE(ages->dataAt(1), QStringLiteral("1993"));
        QCOMPARE(ages->dataAt(63), QStringLiteral("1931"));
        QCOMPARE(years->dataAt(64), QStringLiteral("1930"));
    }

    // Relabelling reaches the first age entry only; the years are never relabelled.
    const QList<listOption> yearsBefore = years->entries();
    const QList<listOption> agesBefore = ages->entries();
    t.applyTexts(Value::record({{"age_filter_select", "Alter wählen"}}));
    t.relabelLists();
    QCOMPARE(ages->labelAt(0), QStringLiteral("Alter wählen"));
    QCOMPARE(ages->entries().mid(1), agesBefore.mid(1));
    QCOMPARE(years->entries(), yearsBefore);
}

// The lists hold copies of the texts. Setting a text changes the field alone, and the old wording
// stays in the lists until relabelLists() copies the fields again. Code that loads a language has
// to call both applyTexts and relabelLists.
void tst_texts::labelsAreCopiesUntilRelabelled()
{
    textClass t;
    t.set_not_set_txt(QStringLiteral("nicht angegeben"));
    t.set_sexual_orientation_1(QStringLiteral("Hetero"));
    t.set_sexual_orientation_10(QStringLiteral("Zehn"));
    t.set_frequently_status(QStringLiteral("Häufig"));

    QStringList notSetLists = profileLists;
    notSetLists << "genderFilterArray";
    for (const QString &name : notSetLists)
        QCOMPARE(t.list(*textClass::listNamed(name))->labelAt(0), QStringLiteral("not set"));
    // Row 6 of the panel is the first orientation, after the six kinds of users list, so one text
    // feeds entries in two lists.
    QCOMPARE(t.panelList()->labelAt(6), QStringLiteral("Straight"));

    t.relabelLists();
    for (const QString &name : notSetLists)
        QCOMPARE(t.list(*textClass::listNamed(name))->labelAt(0), QStringLiteral("nicht angegeben"));
    QCOMPARE(t.SexualOrientatonList()->labelAt(1), QStringLiteral("Hetero"));
    QCOMPARE(t.panelList()->labelAt(6), QStringLiteral("Hetero"));
    QCOMPARE(t.SexualOrientatonList()->labelAt(10), QStringLiteral("Zehn"));
    // The tenth orientation has no panel entry, so its new wording must not turn up there.
    QVERIFY(!labels(t.panelList()).contains(QStringLiteral("Zehn")));
    // One "Frequently" text serves three lists at different rows: row 3 in eatmeatList, but row 1
    // in drinkList and smokeList. A relabelling that assumed one row for all three would put it on
    // the wrong choice.
    QCOMPARE(t.eatmeatList()->labelAt(3), QStringLiteral("Häufig"));
    QCOMPARE(t.drinkList()->labelAt(1), QStringLiteral("Häufig"));
    QCOMPARE(t.smokeList()->labelAt(1), QStringLiteral("Häufig"));
}

// A change of language may replace labels only. The model objects have to stay the same because
// controls hold pointers to them, and the data has to stay because it is what a stored profile
// value is matched against.
void tst_texts::relabelKeepsEntriesAndData()
{
    textClass t;
    QList<const OptionListModel *> models;
    QList<QStringList> dataBefore;
    for (int i = 0; i < textClass::ListCount; ++i) {
        models << t.list(List(i));
        dataBefore << dataValues(t.list(List(i)));
    }
    t.applyTexts(fromJson(sampleLanguages().value("de").toObject().value("texts")));
    t.relabelLists();
    for (int i = 0; i < textClass::ListCount; ++i) {
        QCOMPARE(t.list(List(i)), models.at(i));
        QCOMPARE(dataValues(t.list(List(i))), dataBefore.at(i));
    }
    // Shows that the German texts really arrived. With the sample file missing, the loop above
    // would still pass, since nothing would have changed.
    QCOMPARE(t.RelationList()->labelAt(4), QStringLiteral("Verheiratet"));
    QCOMPARE(t.memberLevelArray()->labelAt(0), QStringLiteral("Alle anzeigen"));
}

// Records which lists announce a relabelling and in what order. A list that announced itself twice
// would appear twice and fail the comparison, so this also pins one signal for each list.
void tst_texts::relabelOrder()
{
    textClass t;
    QStringList order;
    for (int i = 0; i < textClass::ListCount; ++i) {
        OptionListModel *m = t.list(List(i));
        connect(m, &QAbstractItemModel::dataChanged, this,
                [&order, m](const QModelIndex &from, const QModelIndex &to) {
                    // The signal has to span the whole list, from row 0 to the last, so that a
                    // bound view redraws every entry. A failed QCOMPARE leaves only this lambda,
                    // and the list's name is then missing from the order as well.
                    QCOMPARE(from.row(), 0);
                    QCOMPARE(to.row(), m->length() - 1);
                    order << m->objectName();
                });
    }
    t.relabelLists();
    // Sixteen of the seventeen lists. YearsList is absent because its entries are years and
    // contain no wording.
    const QStringList expected = {"panelList",     "genderFilterArray", "ageListArray", "SexualOrientatonList",
                                  "memberLevelArray", "RelationList",   "EthnicityList", "intentList",
                                  "religionList",  "buildList",         "starList",     "educationList",
                                  "occupationList", "eatmeatList",      "drinkList",    "smokeList"};
    QCOMPARE(order, expected);
}

// Binds real controls to the models and checks that they show new labels without losing their
// selection. The rows are chosen so that row and data differ in one case: the panel's row 3 has
// the data "2".
void tst_texts::relabelReachesBoundControls()
{
    textClass t;
    QComboBox relation;
    relation.setModel(t.RelationList());
    relation.setCurrentIndex(4);
    QComboBox panel;
    panel.setModel(t.panelList());
    panel.setCurrentIndex(3);
    QListView orientations;
    orientations.setModel(t.SexualOrientatonList());
    // The spies start after the first selections, so they count only what relabelling causes.
    QSignalSpy relationMoved(&relation, &QComboBox::currentIndexChanged);
    QSignalSpy panelMoved(&panel, &QComboBox::currentIndexChanged);

    t.applyTexts(Value::record({{"relationship_status4", "Verheiratet"},
                                {"not_set", "nicht angegeben"},
                                {"who_folowed", "Wer mir folgt"},
                                {"sexual_orientation_2", "Schwul"}}));
    QCOMPARE(relation.currentText(), QStringLiteral("Married")); // texts alone do not relabel

    t.relabelLists();
    QCOMPARE(relation.currentText(), QStringLiteral("Verheiratet"));
    QCOMPARE(relation.itemText(0), QStringLiteral("nicht angegeben"));
    QCOMPARE(relation.currentIndex(), 4);
    // currentData() reads Qt::UserRole unless told otherwise, so this also requires the models to
    // serve their data under that role.
    QCOMPARE(relation.currentData().toString(), QStringLiteral("4"));
    QCOMPARE(relation.count(), 10);
    QCOMPARE(panel.currentText(), QStringLiteral("Wer mir folgt"));
    QCOMPARE(panel.currentData().toString(), QStringLiteral("2"));
    QCOMPARE(orientations.model()->index(2, 0).data().toString(), QStringLiteral("Schwul"));
    // New labels must not look like a new choice. A screen that reacts to currentIndexChanged
    // would otherwise act on a selection that the user never made.
    QCOMPARE(relationMoved.count(), 0);
    QCOMPARE(panelMoved.count(), 0);
}

// ---- applying texts

void tst_texts::keyMap_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("fields");
    // Each pair is the field first and the service key second, while the row is named after the
    // key. These 28 and the two rows below, each with one field named unlike its key, are the 30
    // remapped texts that counts() expects.
    const QList<QPair<const char *, const char *>> renamed = {
        {"next", "next_btn"},
        {"userList", "user_list"},
        {"myCamera", "my_camera"},
        {"noCamera", "no_camera"},
        {"userNotAvailable", "not_available"},
        {"guest", "guest_txt"},
        {"oppoName", "oppo_nick"},
        {"Close", "button_close_reply_form"},
        {"Connect", "connect_txt"},
        {"to", "to_txt"},
        {"You", "you_text"},
        {"follow", "you_are_followed"},
        {"exitMobile", "exit_mess"},
        {"click_to_send", "type_text"},
        {"male_txt", "male_flash"},
        {"female_txt", "female_flash"},
        {"age_txt", "xml_age"},
        {"name_txt", "name_text"},
        {"country_txt", "vip_filter_country"},
        {"city_txt", "vip_info_city"},
        {"lang_txt", "vip_info_lang"},
        {"not_set_txt", "not_set"},
        {"banned_txt", "banned_text"},
        {"already_banned_txt", "already_banned_text"},
        {"ban_txt", "ban_btn"},
        {"save_text", "save_btn"},
        {"Confirm", "btn_confirm_time"},
        {"Cancel", "cancel_txt"},
    };
    for (const auto &[field, key] : renamed)
        QTest::newRow(key) << QString::fromLatin1(key) << QStringList{QString::fromLatin1(field)};
    // One key fills two fields here, one of another name and one of the key's own name. The order
    // matters, because keyMap compares the list as fieldsOfKey returns it.
    QTest::newRow("user_register_sex") << QStringLiteral("user_register_sex")
                                       << QStringList{"sex_txt", "user_register_sex"};
    QTest::newRow("user_logged_on_confirm") << QStringLiteral("user_logged_on_confirm")
                                            << QStringList{"user_logged_on_confirm_t", "user_logged_on_confirm"};
}

void tst_texts::keyMap()
{
    QFETCH(QString, key);
    QFETCH(QStringList, fields);
    textClass t;
    QStringList mapped;
    for (Text id : textClass::fieldsOfKey(key))
        mapped << textClass::fieldName(id);
    QCOMPARE(mapped, fields);

    // A field of another name than its key ignores a value under its own name.
    Value ownNames = Value::object();
    // For next_btn this gives {"next": "ignored"}. For user_register_sex only sex_txt goes in,
    // since the second field is named like the key and would rightly take the value.
    for (const QString &field : fields)
        if (field != key)
            ownNames.set(field, Value(QStringLiteral("ignored")));
    QSignalSpy changes(&t, &textClass::propertyChange);
    t.applyTexts(ownNames);
    QCOMPARE(changes.count(), 0);

    t.applyTexts(Value::record({{key, "neu"}}));
    for (const QString &field : fields)
        QCOMPARE(readText(t, field), QStringLiteral("neu"));
    // Each filled field announces itself once, so the two double keys give 2 and the others 1. A
    // larger number would mean that the key reaches a field missing from the table.
    QCOMPARE(changes.count(), int(fields.size()));
}

void tst_texts::applyValues_data()
{
    QTest::addColumn<Value>("texts");
    QTest::addColumn<QString>("stored"); // the field's text afterwards; "before" when left alone
    const QString kept = QStringLiteral("before");
    // Wraps a value as the text object {"next_btn": value}, so the rows differ only in the kind of
    // value sent.
    auto with = [](const Value &v) { return Value::record({{"next_btn", v}}); };
    // A value is stored, as text, unless it counts as false. The text "0" and a lone blank are
    // therefore stored, while the number 0, an empty text, null, undefined, not-a-number and false
    // leave the field as it was. A missing key does the same.
    QTest::newRow("text") << with(Value("Weiter")) << QStringLiteral("Weiter");
    QTest::newRow("the text 0") << with(Value("0")) << QStringLiteral("0");
    QTest::newRow("a lone blank") << with(Value(" ")) << QStringLiteral(" ");
    QTest::newRow("markup is kept") << with(Value("<b>Weiter</b>")) << QStringLiteral("<b>Weiter</b>");
    QTest::newRow("number") << with(Value(7)) << QStringLiteral("7");
    QTest::newRow("fraction") << with(Value(2.5)) << QStringLiteral("2.5");
    QTest::newRow("true") << with(Value(true)) << QStringLiteral("true");
    QTest::newRow("empty text") << with(Value("")) << kept;
    QTest::newRow("missing") << Value::record({{"user_list", "Nutzer"}}) << kept;
    QTest::newRow("null") << with(Value::null()) << kept;
    QTest::newRow("undefined") << with(Value()) << kept;
    QTest::newRow("number zero") << with(Value(0)) << kept;
    QTest::newRow("fraction zero") << with(Value(0.0)) << kept;
    QTest::newRow("not a number") << with(Value(std::nan(""))) << kept;
    QTest::newRow("false") << with(Value(false)) << kept;
}

void tst_texts::applyValues()
{
    QFETCH(Value, texts);
    QFETCH(QString, stored);
    textClass t;
    // Moves the field off its default first. Only then can "left alone", which reads "before", be
    // told from "reset", which would read "Next".
    t.applyTexts(Value::record({{"next_btn", "before"}}));
    QCOMPARE(t.next(), QStringLiteral("before")); // a later object never resets to the default
    QSignalSpy spy(&t, &textClass::nextChanged);
    t.applyTexts(texts);
    QCOMPARE(t.next(), stored);
    // A field that was left alone must also stay silent, so the signal count depends on whether
    // the text changed.
    QCOMPARE(spy.count(), stored == QLatin1String("before") ? 0 : 1);
}

void tst_texts::unfilledAndUnknownKeys_data()
{
    QTest::addColumn<QString>("key");
    // The first thirteen are the fields that have no service key, the number counts() calls
    // unfilled. The last three match nothing: an unknown name, a key in capitals and a key with a
    // trailing blank. They show that keys are compared exactly, without trimming or folding case.
    for (const char *key : {"inPrivateChat", "esteblishConn", "payment_choose_header", "warning_mes_9",
                            "warning_mes_10", "warning_mes_11", "warning_mes_12", "warning_mes_14", "warning_mes_15",
                            "warning_mes_17", "warning_mes_18", "add_comment_warning", "terms", "no_such_key",
                            "NEXT_BTN", "next_btn "})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void tst_texts::unfilledAndUnknownKeys()
{
    QFETCH(QString, key);
    textClass t;
    QSignalSpy changes(&t, &textClass::propertyChange);
    t.applyTexts(Value::record({{key, "Anders"}}));
    QCOMPARE(changes.count(), 0);
    QVERIFY(textClass::fieldsOfKey(key).isEmpty());
    QVERIFY(!textClass::serviceKeys().contains(key));
}

void tst_texts::photoRulesCleaning_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("stored");
    // The cleaning works on exact lower-case tags: each <br> becomes a blank, and <b> and </b> are
    // removed. Capitals, <br/> and a <b> with attributes do not match and stay.
    QTest::newRow("br, bold") << "one<br>two <b>three</b>" << "one two three";
    QTest::newRow("upper case stays") << "one<BR>two <B>three</B>" << "one<BR>two <B>three</B>";
    QTest::newRow("self-closing br stays") << "one<br/>two" << "one<br/>two";
    QTest::newRow("other markup stays") << "<i>one</i><br><u>two</u>" << "<i>one</i> <u>two</u>";
    QTest::newRow("every br") << "a<br><br>b<br>" << "a  b ";
    // Shows the order of the two steps. "x<<b>br>y" has no <br> when the breaks are replaced, and
    // removing <b> afterwards joins the rest to "x<br>y", which stays. With the steps swapped the
    // result would be "x y".
    QTest::newRow("br first, then bold") << "x<<b>br>y" << "x<br>y";
    QTest::newRow("bold with attributes stays") << "<b class=\"h\">x</b>" << "<b class=\"h\">x";
    // The text sent is not empty, so it counts as a value and is applied, and the cleaning then
    // leaves nothing. The field ends up empty instead of keeping its default.
    QTest::newRow("only tags") << "<b></b>" << "";
}

void tst_texts::photoRulesCleaning()
{
    QFETCH(QString, sent);
    QFETCH(QString, stored);
    textClass t;
    t.applyTexts(Value::record({{"make_photo_top_text", Value(sent)}, {"msg_mail_add_text", Value(sent)}}));
    QCOMPARE(t.make_photo_top_text(), stored);
    // The same input under another key, to prove that the cleaning belongs to make_photo_top_text
    // alone.
    QCOMPARE(t.msg_mail_add_text(), sent); // other texts keep their markup
}

void tst_texts::applyNonObject_data()
{
    QTest::addColumn<Value>("texts");
    QTest::addColumn<QString>("next");
    // An array that also has a named member. Its position 0 is ignored, but next_btn is found by
    // name, so this row expects "Weiter", unlike the dense array that only lists the key and the
    // wording as elements.
    Value named = Value::array({Value("dense")});
    named.set(QStringLiteral("next_btn"), Value("Weiter"));
    QTest::newRow("text") << Value("next_btn") << "Next";
    QTest::newRow("number") << Value(5) << "Next";
    QTest::newRow("null") << Value::null() << "Next";
    QTest::newRow("undefined") << Value() << "Next";
    QTest::newRow("dense array") << Value::array({Value("next_btn"), Value("Weiter")}) << "Next";
    QTest::newRow("associative array") << named << "Weiter";
    // The object's type name makes no difference. Only its members are read.
    QTest::newRow("typed object") << Value::record({{"next_btn", "Weiter"}}, QStringLiteral("Texts")) << "Weiter";
}

void tst_texts::applyNonObject()
{
    QFETCH(Value, texts);
    QFETCH(QString, next);
    textClass t;
    t.applyTexts(texts);
    QCOMPARE(t.next(), next);
}

void tst_texts::emptyObjectChangesNothing()
{
    textClass t;
    // Starts from a text that is not the default, so an empty object that reset the fields would
    // be noticed.
    t.applyTexts(Value::record({{"not_set", "nicht angegeben"}}));
    QSignalSpy changes(&t, &textClass::propertyChange);
    t.applyTexts(Value::object());
    QCOMPARE(changes.count(), 0);
    QCOMPARE(t.not_set_txt(), QStringLiteral("nicht angegeben"));
    // Relabelling after it uses the texts the fields already hold.
    t.relabelLists();
    QCOMPARE(t.genderFilterArray()->labelAt(0), QStringLiteral("nicht angegeben"));
}

// ---- observing

void tst_texts::notifications_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("other"); // a field whose watchers must hear nothing
    // Each row pairs a field with another one that must stay silent, to catch a signal wired to
    // the wrong property. The rows cover unusual cases: a capitalised name, a misspelled name that
    // is part of the interface, and texts that the service never fills but that can still be set
    // directly.
    QTest::newRow("next") << "next" << "to";
    QTest::newRow("capitalised") << "Close" << "Confirm";
    QTest::newRow("misspelled") << "warnign_mes_6" << "warning_mes_7";
    QTest::newRow("terms") << "terms" << "user_register_terms";
    QTest::newRow("template") << "warning_mes_14" << "warning_mes_15";
}

void tst_texts::notifications()
{
    QFETCH(QString, field);
    QFETCH(QString, other);
    textClass t;
    const QByteArray name = field.toLatin1();
    const QMetaObject *mo = t.metaObject();
    // Property and signal are looked up by name at run time, so one test body serves every row.
    const QMetaProperty prop = mo->property(mo->indexOfProperty(name.constData()));
    const QMetaProperty otherProp = mo->property(mo->indexOfProperty(other.toLatin1().constData()));
    QSignalSpy own(&t, prop.notifySignal());
    QSignalSpy others(&t, otherProp.notifySignal());
    QSignalSpy generic(&t, &textClass::propertyChange);
    const QString before = prop.read(&t).toString();

    // One change sends two signals: the field's own with the new text, and propertyChange with the
    // field name, the old text and the new one. The second lets a listener follow all texts
    // through a single connection.
    QVERIFY(t.setProperty(name.constData(), QStringLiteral("Eins")));
    QCOMPARE(own.count(), 1);
    QCOMPARE(own.at(0).at(0).toString(), QStringLiteral("Eins"));
    QCOMPARE(generic.count(), 1);
    QCOMPARE(generic.at(0).at(0).toString(), field);
    QCOMPARE(generic.at(0).at(1).toString(), before);
    QCOMPARE(generic.at(0).at(2).toString(), QStringLiteral("Eins"));

    // The same text again is no change; a change of case or blanks is one.
    t.setProperty(name.constData(), QStringLiteral("Eins"));
    QCOMPARE(own.count(), 1);
    t.setProperty(name.constData(), QStringLiteral("eins"));
    t.setProperty(name.constData(), QStringLiteral("eins "));
    // Three changes in all: "Eins", "eins" and "eins " with a blank. Setting "Eins" a second time
    // adds nothing, because the comparison is exact and equal text is dropped.
    QCOMPARE(own.count(), 3);
    QCOMPARE(generic.count(), 3);
    QCOMPARE(others.count(), 0);
    QCOMPARE(prop.read(&t).toString(), QStringLiteral("eins "));
}

// Compares the two ways to keep a control in step. A plain connection reports later changes only,
// so the current text has to be set by hand, while watch() also calls its function at once. That
// is why the second label already reads "Next" before anything is applied.
void tst_texts::boundLabelFollows()
{
    textClass t;
    QLabel status;
    QLabel next;
    connect(&t, &textClass::oppoNameChanged, &status, &QLabel::setText);
    status.setText(t.oppoName());
    t.watch(Text::next, &next, [&next](const QString &text) { next.setText(text); });
    QCOMPARE(next.text(), QStringLiteral("Next"));

    t.applyTexts(Value::record({{"next_btn", "Weiter"}, {"oppo_nick", "Partner"}}));
    QCOMPARE(next.text(), QStringLiteral("Weiter"));
    QCOMPARE(status.text(), QStringLiteral("Partner"));

    // A text copied into a control before a load keeps its wording.
    QLabel copied(t.Close());
    // A watcher ends with its control.
    auto *gone = new QLabel;
    int calls = 0;
    // The single call expected at the end is the one watch() makes immediately. The label is
    // deleted before the new text arrives, and the watcher has to end with it, or the function
    // would run for a control that no longer exists.
    t.watch(Text::Close, gone, [&calls](const QString &) { ++calls; });
    delete gone;
    t.applyTexts(Value::record({{"button_close_reply_form", "Schließen"}}));
    QCOMPARE(copied.text(), QStringLiteral("Close"));
    QCOMPARE(t.Close(), QStringLiteral("Schließen"));
    QCOMPARE(calls, 1);
}

// Fields and lists belong to the object and not to the class, so loading a language into one
// catalogue leaves another at its English defaults.
void tst_texts::eachCatalogueIsItsOwn()
{
    textClass shared;
    textClass own;
    shared.applyTexts(Value::record({{"next_btn", "Weiter"}, {"not_set", "nicht angegeben"}}));
    shared.relabelLists();
    QCOMPARE(own.next(), QStringLiteral("Next"));
    QCOMPARE(own.RelationList()->labelAt(0), QStringLiteral("not set"));
    QVERIFY(own.RelationList() != shared.RelationList());
}

// ---- the stand-in's sample texts

void tst_texts::sampleTexts()
{
    const QJsonObject languages = sampleLanguages();
    QVERIFY2(!languages.isEmpty(), VEMORA_SAMPLE_DATA);
    const QJsonObject en = languages.value("en").toObject();
    const QJsonObject de = languages.value("de").toObject();
    QCOMPARE(en.value("name").toString(), QStringLiteral("English"));
    QVERIFY(!de.value("name").toString().isEmpty());

    // English: every key the catalogue reads, each with the catalogue's own default.
    const QJsonObject enTexts = en.value("texts").toObject();
    const QStringList enKeys = enTexts.keys();
    // Compared as sets, because a JSON object returns its keys sorted and serviceKeys() has an
    // order of its own. Both a key missing from the sample and one too many fail here.
    QCOMPARE(QSet<QString>(enKeys.begin(), enKeys.end()),
             QSet<QString>(textClass::serviceKeys().begin(), textClass::serviceKeys().end()));
    textClass t;
    QSignalSpy changes(&t, &textClass::propertyChange);
    t.applyTexts(fromJson(enTexts));
    // Setting an equal text is no change, so zero signals prove that every English sample text
    // matches its default. For make_photo_top_text the match is made after its tags are cleaned.
    QCOMPARE(changes.count(), 0);

    // German: only keys the catalogue reads, and real wording for the entry screens and menu.
    const QJsonObject deTexts = de.value("texts").toObject();
    // German may leave keys out, and those fields keep their English wording. It may not contain
    // unknown keys or empty texts, since applyTexts would skip both and the gap would go
    // unnoticed.
    for (auto it = deTexts.begin(); it != deTexts.end(); ++it) {
        QVERIFY2(textClass::serviceKeys().contains(it.key()), qPrintable(it.key()));
        QVERIFY2(!it.value().toString().isEmpty(), qPrintable(it.key()));
    }
    QVERIFY(deTexts.size() >= 60);
    t.applyTexts(fromJson(deTexts));
    // The spy still stood at zero after the English texts, so this counts German changes alone. It
    // asks for more than the size check above: at least sixty fields must really differ from the
    // English wording.
    QVERIFY(changes.count() >= 60);
    QCOMPARE(t.next(), QStringLiteral("Weiter"));
    QCOMPARE(t.messages_header(), QStringLiteral("Nachrichten"));
    QVERIFY(!t.make_photo_top_text().contains(QLatin1String("<b>")));
    QVERIFY(!t.make_photo_top_text().contains(QLatin1String("<br>")));
    // The service has no key for this message, so its placeholder survives the load of a whole
    // language.
    QVERIFY(t.warning_mes_14().contains(QLatin1String("%rate%")));
}

// With Qt Widgets in use, QTEST_MAIN creates the QApplication that the combo boxes and labels in
// these tests need. The moc file is included below because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(tst_texts)
#include "tst_texts.moc"
