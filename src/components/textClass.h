#pragma once
// The text catalogue: every user-visible wording of the client under its key, each starting
// with its English default, and the pick lists whose labels come from those texts.
//
//   Texts->next()                        the current text of the key "next"
//   connect(Texts, &textClass::nextChanged, button, &QPushButton::setText);
//   combo->setModel(Texts->RelationList());   the shared list, relabelled in place
//
// Every text is a property with its own change signal; a setter compares the old and new
// text exactly and notifies only on a change, then also emits propertyChange(name, old, new).
// The lists are list models with a label role (Qt::DisplayRole) and a data role
// (Qt::UserRole); relabelling rewrites labels in place and announces the rows as changed, so
// a bound combo box or list view shows the new labels and keeps its data and selection.
//
// The birth years of YearsList and the ages of ageListArray follow the current year of the
// registry's clock (age "18" has the data of the current year minus 18), so that the lists do
// not age; their number of entries is fixed (65 and 64).
//
// The fields, their service keys and their defaults come from textClass_fields.h.

#include "components/textClass_fields.h"
#include "platform/core/Value.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace components {

// One entry of a pick list: the wording shown and the value sent or stored when chosen.
struct listOption
{
    QString label;
    QString data;
    bool operator==(const listOption &o) const { return label == o.label && data == o.data; }
};

// A pick list. The catalogue builds it and alone rewrites its labels; everybody else reads.
class OptionListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int length READ length CONSTANT)
public:
    enum Role { LabelRole = Qt::DisplayRole, DataRole = Qt::UserRole };

    explicit OptionListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override; // "label", "data"

    int length() const { return int(m_entries.size()); }
    // The entry at a row; an empty entry outside the list.
    listOption at(int row) const;
    QString labelAt(int row) const { return at(row).label; }
    QString dataAt(int row) const { return at(row).data; }
    QList<listOption> entries() const;
    // Row of the first entry whose data equals the value exactly, -1 when none.
    int indexOfData(const QString &data) const;
    // Label of the entry whose data equals the value, "" when none does.
    QString labelOfData(const QString &data) const;

private:
    friend class textClass;
    struct Entry
    {
        listOption option;
        int source = -1; // the text the label is taken from, -1 for a fixed label
    };
    void append(const QString &label, const QString &data, int source);
    QList<Entry> m_entries;
};

// clang-format off
#define TEXTCLASS_PROPERTY_(field, key, family, english) \
    Q_PROPERTY(QString field READ field WRITE set_##field NOTIFY field##Changed)
#define TEXTCLASS_LIST_PROPERTY_(list) Q_PROPERTY(OptionListModel *list READ list CONSTANT)
#define TEXTCLASS_TEXT_ID_(field, key, family, english) field,
#define TEXTCLASS_LIST_ID_(list) list,
#define TEXTCLASS_ONE_(...) +1
#define TEXTCLASS_ACCESSORS_(field, key, family, english) \
    const QString &field() const { return m_texts[int(Text::field)]; } \
    void set_##field(const QString &value) { setText(Text::field, value); }
#define TEXTCLASS_LIST_ACCESSOR_(list) \
    OptionListModel *list() const { return m_lists[int(List::list)]; }
#define TEXTCLASS_SIGNAL_(field, key, family, english) void field##Changed(const QString &value);
// clang-format on

class textClass : public QObject
{
    Q_OBJECT
    TEXTCLASS_TEXTS(TEXTCLASS_PROPERTY_)
    TEXTCLASS_LISTS(TEXTCLASS_LIST_PROPERTY_)

public:
    enum class Text : int { TEXTCLASS_TEXTS(TEXTCLASS_TEXT_ID_) };
    enum class List : int { TEXTCLASS_LISTS(TEXTCLASS_LIST_ID_) };
    static constexpr int TextCount = 0 TEXTCLASS_TEXTS(TEXTCLASS_ONE_);
    static constexpr int ListCount = 0 TEXTCLASS_LISTS(TEXTCLASS_ONE_);

    // The table row of a text.
    struct TextInfo
    {
        const char *field;
        const char *key; // "" when no key of the service fills the field
        const char *family;
        const char *english;
    };

    // A catalogue holding the English defaults; the year lists follow the current year of
    // the registry's clock.
    explicit textClass(QObject *parent = nullptr);

    TEXTCLASS_TEXTS(TEXTCLASS_ACCESSORS_)
    TEXTCLASS_LISTS(TEXTCLASS_LIST_ACCESSOR_)

    const QString &text(Text id) const { return m_texts[int(id)]; }
    // Stores a text; true when it changed (and its watchers were told).
    bool setText(Text id, const QString &value);
    OptionListModel *list(List id) const { return m_lists[int(id)]; }
    // Calls fn with the current text at once and again after every change of it, for as
    // long as the context lives: the way a control follows a text.
    QMetaObject::Connection watch(Text id, QObject *context, std::function<void(const QString &)> fn);

    // Table lookups.
    static const TextInfo &info(Text id);
    static QString fieldName(Text id) { return QString::fromLatin1(info(id).field); }
    static QString englishDefault(Text id) { return QString::fromUtf8(info(id).english); }
    static QString listName(List id);
    static std::optional<Text> textNamed(const QString &field);
    static std::optional<List> listNamed(const QString &name);
    // The keys of the service's texts object that the catalogue reads, in table order.
    static const QStringList &serviceKeys();
    // The fields a key fills (one, or two for the keys that also name a field).
    static QList<Text> fieldsOfKey(const QString &key);

    // Applies a texts object as the service sends it: each key of the map whose value counts
    // as set (present, not null, not "", not the number 0, not false) is stored as text in
    // its field or fields; any other key, and any other value, leaves the fields as they are.
    // A value that is neither an object nor an array with named entries fills nothing. The
    // lists are not relabelled here.
    void applyTexts(const platform::Value &serverTexts);
    // Rewrites the labels of one list from the current texts, in place, then announces the
    // list's rows as changed. Fixed labels (the years, the ages) stay.
    void relabel(List id);
    // Relabels every list that follows the texts, in the loading's order: panelList,
    // genderFilterArray, ageListArray, SexualOrientatonList, memberLevelArray, then the
    // profile lists from RelationList to smokeList. YearsList is not touched.
    void relabelLists();
    // The photo rules heading as it is shown: "<br>" becomes one blank, "<b>" and "</b>"
    // are dropped (exact, case-sensitive), other markup stays.
    static QString cleanPhotoRulesText(QString text);

signals:
    TEXTCLASS_TEXTS(TEXTCLASS_SIGNAL_)
    // Every change of a text, after its own signal: the field name, old and new text.
    void propertyChange(const QString &property, const QVariant &oldValue, const QVariant &newValue);

private:
    void buildLists(int year);
    QString m_texts[TextCount];
    OptionListModel *m_lists[ListCount] = {};
};

} // namespace components
