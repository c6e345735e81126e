/*
 * Holds the current wording of every catalogue text and builds the pick lists from them. The
 * tables at the top are expanded from the macros of the field list, so an enum value is also the
 * index into the texts, the table rows and the change signals. The constructor fills in the
 * English defaults first and then builds the lists from them. Later, applyTexts passes server
 * wording through setText, which notifies watchers, while list labels stay old until relabel or
 * relabelLists copies the new texts in. Each list entry remembers the index of its text for that
 * purpose.
 */
#include "components/textClass.h"

#include "platform/core/Services.h"
#include "platform/core/Timers.h"

#include <QDate>
#include <QHash>

namespace components {

namespace {

using Text = textClass::Text;
using List = textClass::List;

// One row per text, in the order of the Text enum, since both expand the same macro. The field and
// family names are turned into strings; key and default are strings already.
#define TEXTCLASS_INFO_(field, key, family, english) {#field, key, #family, english},
const textClass::TextInfo textTable[] = {TEXTCLASS_TEXTS(TEXTCLASS_INFO_)};
#undef TEXTCLASS_INFO_

// The names match the List enum by position and serve both as object names of the models and as
// the lookup keys of listNamed().
#define TEXTCLASS_LIST_NAME_(list) #list,
const char *const listNames[] = {TEXTCLASS_LISTS(TEXTCLASS_LIST_NAME_)};
#undef TEXTCLASS_LIST_NAME_

using Signal = void (textClass::*)(const QString &);
// Pointers to the generated change signals, indexed by Text. They let setText() and watch() reach
// the right signal by number instead of through a switch over every field.
#define TEXTCLASS_SIGNAL_PTR_(field, key, family, english) &textClass::field##Changed,
const Signal changeSignals[] = {TEXTCLASS_TEXTS(TEXTCLASS_SIGNAL_PTR_)};
#undef TEXTCLASS_SIGNAL_PTR_

// One pick-list row from the table: the list it belongs to, the text that supplies its label, and
// the stored value. The label is kept as a Text, not as a string, so that it can be looked up
// again after a language change.
struct ListEntry
{
    List list;
    Text label;
    const char *data;
};
// The macro qualifies the bare names with List:: and Text::, so a misspelt list or label field in
// the table fails to compile.
#define TEXTCLASS_LIST_ENTRY_(list, label, data) {List::list, Text::label, data},
const ListEntry listEntries[] = {TEXTCLASS_LIST_ENTRIES(TEXTCLASS_LIST_ENTRY_)};
#undef TEXTCLASS_LIST_ENTRY_

// Indexing by int(Text) and int(List) relies on these sizes matching the member arrays of the
// class.
static_assert(std::size(textTable) == textClass::TextCount);
static_assert(std::size(listNames) == textClass::ListCount);

// Birth years run from the year a person turns 18 back to the year of an 81-year-old; the
// age range offers 18 to 80.
constexpr int youngestAge = 18;
// With 2024 as the current year the birth years run from 2006 down to 1943, which is 64 rows; the
// "---" row in front makes 65.
constexpr int oldestBirthYearAge = 81;
// Ages 18 to 80 are 63 rows; the prompt row in front makes 64.
constexpr int oldestFilterAge = 80;

// The lists relabelLists() goes through, in this order, which is also the order of their
// dataChanged signals. YearsList is left out because its labels are all fixed. A new list whose
// labels come from texts has to be entered here by hand, or it keeps its old labels after a
// language change.
const List relabelOrder[] = {
    List::panelList,      List::genderFilterArray, List::ageListArray,  List::SexualOrientatonList,
    List::memberLevelArray, List::RelationList,    List::EthnicityList, List::intentList,
    List::religionList,   List::buildList,         List::starList,      List::educationList,
    List::occupationList, List::eatmeatList,       List::drinkList,     List::smokeList,
};

// Prefers the registered Timers service, so the year follows the same clock as the rest of the
// program, and falls back to the system date when no such service is registered.
int currentYear()
{
    if (auto *timers = platform::Services::tryGet<platform::Timers>())
        return timers->now().date().year();
    return QDate::currentDate().year();
}

// Lookup maps over the static tables: service keys in table order, the fields each key fills, and
// the enum values by field name and by list name. It holds no texts, so a language change does not
// touch it.
struct KeyIndex
{
    QStringList keys;
    QHash<QString, QList<Text>> fields;
    QHash<QString, Text> byField;
    QHash<QString, List> byList;
};

// Built once, on the first call, and shared by all catalogues. C++ guarantees that a local static
// is initialised only once even with several threads, and nothing changes it afterwards.
const KeyIndex &keyIndex()
{
    static const KeyIndex index = [] {
        KeyIndex k;
        for (int i = 0; i < textClass::TextCount; ++i) {
            const auto &row = textTable[i];
            // Every field can be found by name, including those that no service key fills; this is
            // why the insert stands before the test for a key.
            k.byField.insert(QString::fromLatin1(row.field), Text(i));
            const QString key = QString::fromLatin1(row.key);
            if (key.isEmpty())
                continue;
            // operator[] creates an empty list for a key seen for the first time, which the next
            // test uses to recognise a new key.
            auto &fields = k.fields[key];
            // A key is listed only with its first field, so serviceKeys() has no duplicates. For
            // example, "user_register_sex" is met first at sex_txt and again at the field
            // user_register_sex: one key in the list, two fields in the map.
            if (fields.isEmpty())
                k.keys << key;
            fields << Text(i);
        }
        for (int i = 0; i < textClass::ListCount; ++i)
            k.byList.insert(QString::fromLatin1(listNames[i]), List(i));
        return k;
    }();
    return index;
}

} // namespace

// ---- OptionListModel

int OptionListModel::rowCount(const QModelIndex &parent) const
{
    // A list model has no children, so a valid parent must report zero rows; otherwise a tree-like
    // view would see the whole list again under each entry.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant OptionListModel::data(const QModelIndex &index, int role) const
{
    // Rows outside the list and unknown roles give an invalid QVariant, which views treat as no
    // data.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const listOption &o = m_entries.at(index.row()).option;
    switch (role) {
    // The edit role returns the same wording as the display role, because an editable combo box
    // reads its item text through Qt::EditRole.
    case LabelRole:
    case Qt::EditRole: return o.label;
    case DataRole: return o.data;
    default: return {};
    }
}

QHash<int, QByteArray> OptionListModel::roleNames() const
{
    return {{LabelRole, QByteArrayLiteral("label")}, {DataRole, QByteArrayLiteral("data")}};
}

listOption OptionListModel::at(int row) const
{
    // An out-of-range row gives an empty option instead of failing; labelAt(), dataAt() and
    // labelOfData() all rely on this, so they need no range check of their own.
    if (row < 0 || row >= m_entries.size())
        return {};
    return m_entries.at(row).option;
}

// Returns copies without the internal source index. The labels are those of this moment and do not
// follow a later relabel().
QList<listOption> OptionListModel::entries() const
{
    QList<listOption> out;
    out.reserve(m_entries.size());
    for (const auto &e : m_entries)
        out << e.option;
    return out;
}

int OptionListModel::indexOfData(const QString &data) const
{
    // The comparison is on strings, so "1" and "01" are different values. The data is not the row
    // number: in panelList the value "0" is found at row 1.
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).option.data == data)
            return i;
    return -1;
}

QString OptionListModel::labelOfData(const QString &data) const
{
    // When nothing matches, indexOfData() gives -1 and at(-1) gives an empty option, so the label
    // comes back empty.
    return at(indexOfData(data)).label;
}

// Adds a row without announcing an insertion to views, so it may be used only before a view is
// attached; buildLists() calls it during construction. source is the index of the label's text, or
// -1 for a label that relabel() must leave alone.
void OptionListModel::append(const QString &label, const QString &data, int source)
{
    m_entries.append({{label, data}, source});
}

// ---- textClass

textClass::textClass(QObject *parent) : QObject(parent)
{
    // The texts have to be in place before buildLists() runs, since that copies them into the
    // labels. They are written directly, without setText(), as nobody can be connected yet.
    for (int i = 0; i < TextCount; ++i)
        m_texts[i] = QString::fromUtf8(textTable[i].english);
    for (int i = 0; i < ListCount; ++i) {
        // The catalogue is the QObject parent of each model and deletes it, so a view must not use
        // a list after the catalogue is gone.
        m_lists[i] = new OptionListModel(this);
        m_lists[i]->setObjectName(QString::fromLatin1(listNames[i]));
    }
    // The year is read once here. A catalogue that lives past New Year keeps the birth years and
    // ages it was built with.
    buildLists(currentYear());
}

// Fills the lists that the constructor has just created. It appends and never clears, so a second
// call would double every row.
void textClass::buildLists(int year)
{
    // Labels are copies of the texts as they stand now, the English defaults.
    for (const auto &e : listEntries) {
        // These two lists are built below because they contain rows computed from the year. The
        // one table entry of ageListArray is skipped here so that it is not added twice.
        if (e.list == List::YearsList || e.list == List::ageListArray)
            continue;
        // The table order is the row order within each list. The Text value is stored as the
        // source, which is how relabel() finds the new wording later.
        m_lists[int(e.list)]->append(text(e.label), QString::fromLatin1(e.data), int(e.label));
    }

    OptionListModel *years = YearsList();
    // Fixed label and the value "0", with source -1 so that a language change leaves the row
    // alone.
    years->append(QStringLiteral("---"), QStringLiteral("0"), -1);
    // Counts down, so the youngest permitted birth year comes directly after the "---" row.
    for (int born = year - youngestAge; born >= year - oldestBirthYearAge; --born)
        years->append(QString::number(born), QString::number(born), -1);

    OptionListModel *ages = ageListArray();
    // Puts the age prompt in front of the numbers. Its label comes from a text, so it is the only
    // row of this list that relabel() changes.
    for (const auto &e : listEntries)
        if (e.list == List::ageListArray)
            ages->append(text(e.label), QString::fromLatin1(e.data), int(e.label));
    // The label is the age but the data is a birth year: with 2024 as the year, "18" carries
    // "2006" and "80" carries "1944". Code that reads this list's data must not take it for an
    // age.
    for (int age = youngestAge; age <= oldestFilterAge; ++age)
        ages->append(QString::number(age), QString::number(year - age), -1);
}

// The one place where a text changes after construction; the generated setters and applyTexts()
// both come through here. It does not touch the list labels, so a caller that wants the lists to
// follow has to call relabel() or relabelLists() afterwards.
bool textClass::setText(Text id, const QString &value)
{
    QString &slot = m_texts[int(id)];
    // An equal text sends no signal. Besides saving work, this ends a loop in which a watcher
    // writes the same text back.
    if (slot == value)
        return false;
    // slot is a reference into the array, so the old text must be copied before the assignment for
    // propertyChange to report it.
    const QString old = slot;
    slot = value;
    // The text is stored before either signal goes out, so a receiver that asks the catalogue
    // already gets the new wording.
    emit(this->*changeSignals[int(id)])(slot);
    emit propertyChange(fieldName(id), old, slot);
    return true;
}

// The first call happens inside watch() itself, so fn must be ready to run before the connection
// is returned. Using context as the receiver makes Qt drop the connection when it is destroyed;
// the returned connection can be used to disconnect earlier.
QMetaObject::Connection textClass::watch(Text id, QObject *context,
                                        std::function<void(const QString &)> fn)
{
    // Must come before the connect, since fn is moved from there and may no longer be callable
    // afterwards.
    fn(text(id));
    return connect(this, changeSignals[int(id)], context, std::move(fn));
}

// Indexes the table without a range check, so id must be a real Text value and not an arbitrary
// number cast to one.
const textClass::TextInfo &textClass::info(Text id)
{
    return textTable[int(id)];
}

QString textClass::listName(List id)
{
    return QString::fromLatin1(listNames[int(id)]);
}

// Exact, case-sensitive lookup by field name, not by service key: "next" is found, "next_btn" is
// not. An unknown name gives nullopt.
std::optional<textClass::Text> textClass::textNamed(const QString &field)
{
    const auto &byField = keyIndex().byField;
    const auto it = byField.constFind(field);
    if (it == byField.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<textClass::List> textClass::listNamed(const QString &name)
{
    const auto &byList = keyIndex().byList;
    const auto it = byList.constFind(name);
    if (it == byList.constEnd())
        return std::nullopt;
    return *it;
}

// The reference points into the shared static index, so it stays valid after the call and is
// independent of any catalogue object.
const QStringList &textClass::serviceKeys()
{
    return keyIndex().keys;
}

// An unknown key gives an empty list. When a key fills two fields they come in table order.
QList<textClass::Text> textClass::fieldsOfKey(const QString &key)
{
    return keyIndex().fields.value(key);
}

// Takes the text by value and edits that copy. For example, "<b>Photo</b><br>rules" becomes "Photo
// rules", while "<BR>" stays as it is.
QString textClass::cleanPhotoRulesText(QString text)
{
    text.replace(QLatin1String("<br>"), QLatin1String(" "));
    text.remove(QLatin1String("<b>"));
    text.remove(QLatin1String("</b>"));
    return text;
}

// Goes through the table and not through the received object, so unknown keys are never looked at
// and a key shared by two rows fills both fields. Each changed text is announced at once, so a
// watcher that reads another text during the run may still see the old wording of a later row.
// Call relabelLists() afterwards to bring the pick lists up to date.
void textClass::applyTexts(const platform::Value &serverTexts)
{
    if (!serverTexts.isStructured())
        return;
    for (int i = 0; i < TextCount; ++i) {
        const auto &row = textTable[i];
        // Fields without a service key keep their present text here; only a direct setText()
        // changes them.
        if (!*row.key)
            continue;
        const platform::Value v = serverTexts.field(QString::fromLatin1(row.key));
        // Skipping unset values keeps the present wording, so a partial language object leaves the
        // earlier texts, possibly those of another language, in the gaps.
        if (!v.toBool())
            continue;
        QString value = v.toText();
        // Cleaned before it is stored, so setText() compares the cleaned forms, and applying the
        // same server text again causes no second notification.
        if (Text(i) == Text::make_photo_top_text)
            value = cleanPhotoRulesText(value);
        setText(Text(i), value);
    }
}

// Rewrites labels inside the existing rows instead of rebuilding the list. Row count and data stay
// the same, so views keep their current index and stored values remain valid.
void textClass::relabel(List id)
{
    OptionListModel *model = m_lists[int(id)];
    // An entry with source -1, such as a birth year or an age, keeps its label. The others read
    // their text by index, so relabelling twice gives the same result.
    for (auto &e : model->m_entries)
        if (e.source >= 0)
            e.option.label = m_texts[e.source];
    // The signal covers the first to the last row and names only the label roles, since the data
    // role has not changed. An empty list is skipped because it has no valid first or last index
    // to report.
    if (!model->m_entries.isEmpty())
        emit model->dataChanged(model->index(0), model->index(model->length() - 1),
                                {OptionListModel::LabelRole, Qt::EditRole});
}

// Meant to run after applyTexts(), when all the texts are in place. Each list announces its rows
// even if none of its labels is different.
void textClass::relabelLists()
{
    for (List id : relabelOrder)
        relabel(id);
}

} // namespace components
