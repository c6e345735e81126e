/*
 * Builds the profile form, fills it from a shared member record, and posts it. Each picker button
 * is tied by a Picker entry to its model and to a label and a value field of the class; one pick
 * list serves them all, and mainListSelect writes the choice into those fields. The country's
 * choice sets off a lookup of its states, which fills the state picker. Saving checks the required
 * fields, sends the form, and copies the sent values into the record only when the reply reports a
 * save; back tells the caller whether that happened.
 */
#include "views/editProfileView.h"

#include "amfphp/getStates.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/Density.h"
#include "platform/ui/PopUpList.h"
#include "platform/web/Client.h"
#include "platform/web/Xml.h"
#include "views/returnRecords.h"
#include "views/viewKit.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using components::listOption;
using components::textClass;
using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

namespace {

// The eleven details, in the form's order: form variable, record field.
const char *const detailVariables[11] = {"relation", "ethnicity", "intent",     "star",  "build", "religion",
                                         "education", "occupation", "eatmeat", "drink", "smoke"};

// The index follows detailVariables, as do detailValues and the detailLabels of profileEditStart:
// index 3 is the form variable star, the record's star, starComboData and star_lbl. A new detail
// needs its entry at the same position in all four, and the counts of 11 raised with them, or
// values would be saved under the wrong field. i must lie in 0 to 10; the pointer leads into r and
// is good only while r lives.
QString *detailField(components::vipDetailRecord &r, int i)
{
    QString *fields[11] = {&r.relationship, &r.ethnicity, &r.intent,  &r.star,  &r.build, &r.religion,
                           &r.education,    &r.occupation, &r.eatmeat, &r.drink, &r.smoke};
    return fields[i];
}

// WindowText is the text colour of a label and also the line colour of a plain QFrame, so
// showResult can use this for the message and for its box. The palette is copied, changed in one
// role and set back, which leaves the box's white Window colour alone.
void setColour(QWidget *w, const QString &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(colour));
    w->setPalette(p);
}

QLabel *caption(QWidget *parent, const QString &id, textClass *texts, Text text)
{
    QLabel *l = views::makeLabel(parent, id, 19, true);
    views::bindCaption(texts, text, l);
    setColour(l, editProfileView::captionColour);
    return l;
}

QLineEdit *lineEdit(QWidget *parent, const QString &id)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(id);
    QFont f = e->font();
    f.setPixelSize(px(21));
    e->setFont(f);
    e->setMinimumHeight(px(52));
    // Ignored lets the grid's column decide the width and not the field's own size hint; the form
    // shows no sideways scroll bar, so a wide hint must not push it out.
    e->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return e;
}

// The label of the last entry whose data equals the value, "" when none does.
QString matchingLabel(const QAbstractItemModel *items, const QString &value)
{
    QString label;
    for (int r = 0; r < items->rowCount(); ++r)
        if (items->index(r, 0).data(platform::ui::DataRole).toString() == value)
            label = items->index(r, 0).data(Qt::DisplayRole).toString();
    return label;
}

// The reply's result: saved or not, and the message; nothing for an empty body.
struct ProfileEditReply
{
    bool edited = false;
    QString message;
};
// An empty body gives no value, and the caller then leaves record and screen as they are.
// Otherwise only an edited attribute equal to 1 counts as saved: edited="1" gives true, edited="0"
// gives false, and resMsg is passed on for either.
std::optional<ProfileEditReply> readReply(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    // A body that is no XML reads as a document without `res`.
    const platform::web::XmlElement res =
        platform::web::XmlElement::parse(body).value_or(platform::web::XmlElement()).child(QStringLiteral("res"));
    return ProfileEditReply{res.attribute(QStringLiteral("edited")).toNumber() == 1,
                            res.attribute(QStringLiteral("resMsg")).toText()};
}

// The details' picker values, in the same order.
constexpr QString editProfileView::*detailValues[11] = {
    &editProfileView::relationComboData,   &editProfileView::ethnicityComboData, &editProfileView::intentComboData,
    &editProfileView::starComboData,       &editProfileView::buildComboData,     &editProfileView::religionComboData,
    &editProfileView::educationComboData,  &editProfileView::occupationComboData, &editProfileView::eatmeatComboData,
    &editProfileView::drinkComboData,      &editProfileView::smokeComboData};

} // namespace

platform::ui::ViewSpec editProfileView::spec()
{
    return platform::ui::ViewSpec::of<editProfileView>(QStringLiteral("editProfileView"),
                                                       platform::ui::WhenCovered::KeepAlive);
}

editProfileView::editProfileView(platform::ui::ViewNavigator &navigator, const editProfileViewData &data)
    : QWidget(&navigator), mainClass(components::mClass::getInstance()), m_navigator(&navigator),
      m_texts(data.Texts ? data.Texts : mainClass->Texts())
{
    setObjectName(QStringLiteral("editProfileView"));
    views::paintScreenBackground(this);
    init(data);
}

void editProfileView::init(const editProfileViewData &data)
{
    // The record is shared and not copied, so a later save is seen by whoever else holds it. With
    // none given an empty one takes its place, and the code below can read m_record without a null
    // test.
    m_record = data.vipDetail ? data.vipDetail : components::vipDetailPtr::create();
    m_vipId = data.vipId;
    m_conn_url = data.conn_url;
    m_resURL = data.resURL;

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::addBackButton(actionBar);
    saveBtn = views::makeButton(actionBar, QStringLiteral("saveBtn"), views::ButtonKind::Flat);
    views::bindCaption(m_texts, Text::save_text, saveBtn);
    actionBar->addAction(saveBtn);
    m_texts->watch(Text::user_profile_edit_btn, actionBar, [this](const QString &t) { actionBar->setTitle(t); });

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("editScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("editContent"));
    views::paintScreenBackground(content);
    QFrame *card = views::makeCard(content, QStringLiteral("editCard"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(px(12));
    grid->setVerticalSpacing(px(10));
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 5);
    // The cast holds only while makeCard gives its card a QVBoxLayout. Joining the grid to the
    // card's layout first also makes the card the parent of each widget added to the grid later,
    // which placeList relies on when it asks a button for its parentWidget.
    static_cast<QVBoxLayout *>(card->layout())->addLayout(grid);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(px(12), px(12), px(12), px(12));
    contentLayout->addWidget(card);
    contentLayout->addStretch(1);
    scroll->setWidget(content);

    int row = 0;
    const auto addRow = [&](QLabel *label, QWidget *control) {
        grid->addWidget(label, row, 0, Qt::AlignVCenter);
        grid->addWidget(control, row, 1);
        ++row;
    };
    // The order of these calls fixes the index of each picker in m_pickers: birth year 0, language
    // 1, orientation 2, country 3, state 4, then the eleven details 5 to 15. setComboLabels and
    // the lines that use index 4 for the state count on it, so a new picker belongs at the end, or
    // those numbers must move too.
    const auto addPickerRow = [&](QLabel *label, QPushButton *&button, const QString &id, QAbstractItemModel *items,
                                  QString editProfileView::*str, QString editProfileView::*value) {
        addRow(label, addPicker(button, id, items, str, value));
    };

    editNick_lbl = caption(card, QStringLiteral("editNick_lbl"), m_texts, Text::user_register_nick);
    editNick_cmb = lineEdit(card, QStringLiteral("editNick_cmb"));
    addRow(editNick_lbl, editNick_cmb);
    editEmail_lbl = caption(card, QStringLiteral("editEmail_lbl"), m_texts, Text::user_register_email);
    editEmail_cmb = lineEdit(card, QStringLiteral("editEmail_cmb"));
    addRow(editEmail_lbl, editEmail_cmb);
    editPass_input = lineEdit(card, QStringLiteral("editPass_input"));
    editPass_input->setEchoMode(QLineEdit::Password);
    addRow(caption(card, QStringLiteral("editPass_lbl"), m_texts, Text::user_profile_edit_newpass), editPass_input);
    retypePass_input = lineEdit(card, QStringLiteral("retypePass_input"));
    retypePass_input->setEchoMode(QLineEdit::Password);
    addRow(caption(card, QStringLiteral("retypePass_lbl"), m_texts, Text::user_register_repeat), retypePass_input);
    editSex_lbl = views::makeLabel(card, QStringLiteral("editSex_lbl"), 21);
    editSex_lbl->setMinimumHeight(px(40));
    addRow(caption(card, QStringLiteral("editSex_caption"), m_texts, Text::user_register_sex), editSex_lbl);

    editAge_lbl = caption(card, QStringLiteral("editAge_lbl"), m_texts, Text::user_register_birth);
    addPickerRow(editAge_lbl, editAge_btn, QStringLiteral("editAge_btn"), m_texts->YearsList(),
                 &editProfileView::birthComboStr, &editProfileView::birthComboData);
    addPickerRow(caption(card, QStringLiteral("language_lbl"), m_texts, Text::user_register_lang), languageComboBtn,
                 QStringLiteral("languageComboBtn"), new views::OptionsModel(data.languageList, this),
                 &editProfileView::languageComboStr, &editProfileView::languageComboData);
    addPickerRow(caption(card, QStringLiteral("orientation_lbl"), m_texts, Text::user_sexual_orientation),
                 orientationComboBtn, QStringLiteral("orientationComboBtn"), m_texts->SexualOrientatonList(),
                 &editProfileView::orientationComboStr, &editProfileView::orientationComboData);
    editCountry_lbl = caption(card, QStringLiteral("editCountry_lbl"), m_texts, Text::user_register_country);
    addPickerRow(editCountry_lbl, countryComboBtn, QStringLiteral("countryComboBtn"),
                 new views::OptionsModel(data.countriesList, this), &editProfileView::countryComboStr,
                 &editProfileView::countryComboData);
    m_statesModel = new views::OptionsModel({}, this);
    stateEdit_lbl = caption(card, QStringLiteral("stateEdit_lbl"), m_texts, Text::vip_info_state);
    addPickerRow(stateEdit_lbl, stateEdit_btn, QStringLiteral("stateEdit_btn"), m_statesModel,
                 &editProfileView::stateComboStr, &editProfileView::stateComboData);
    editCity_input = lineEdit(card, QStringLiteral("editCity_input"));
    addRow(caption(card, QStringLiteral("editCity_lbl"), m_texts, Text::user_register_city), editCity_input);

    // label and button are references to the class's own pointers, so the loop below, though it
    // walks const entries, sets relation_lbl, relationEdit_btn and the rest. Those pointers must
    // not be used before it has run.
    struct Detail
    {
        QLabel *&label;
        const char *labelId;
        Text text;
        QPushButton *&button;
        const char *buttonId;
        components::OptionListModel *items;
        QString editProfileView::*str;
        QString editProfileView::*value;
    };
    const Detail details[] = {
        {relation_lbl, "relation_lbl", Text::user_register_relationship, relationEdit_btn, "relationEdit_btn",
         m_texts->RelationList(), &editProfileView::relationComboStr, &editProfileView::relationComboData},
        {ethnicity_lbl, "ethnicity_lbl", Text::user_register_ethnicity, ethnicityEdit_btn, "ethnicityEdit_btn",
         m_texts->EthnicityList(), &editProfileView::ethnicityComboStr, &editProfileView::ethnicityComboData},
        {intent_lbl, "intent_lbl", Text::user_register_intent, intentEdit_btn, "intentEdit_btn", m_texts->intentList(),
         &editProfileView::intentComboStr, &editProfileView::intentComboData},
        {star_lbl, "star_lbl", Text::user_register_star_sign, starEdit_btn, "starEdit_btn", m_texts->starList(),
         &editProfileView::starComboStr, &editProfileView::starComboData},
        {build_lbl, "build_lbl", Text::user_register_build, buildEdit_btn, "buildEdit_btn", m_texts->buildList(),
         &editProfileView::buildComboStr, &editProfileView::buildComboData},
        {religion_lbl, "religion_lbl", Text::user_register_religion, religionEdit_btn, "religionEdit_btn",
         m_texts->religionList(), &editProfileView::religionComboStr, &editProfileView::religionComboData},
        {education_lbl, "education_lbl", Text::user_profile_education, educationEdit_btn, "educationEdit_btn",
         m_texts->educationList(), &editProfileView::educationComboStr, &editProfileView::educationComboData},
        {occupation_lbl, "occupation_lbl", Text::user_register_occupation, occupationEdit_btn, "occupationEdit_btn",
         m_texts->occupationList(), &editProfileView::occupationComboStr, &editProfileView::occupationComboData},
        {eatmeat_lbl, "eatmeat_lbl", Text::user_register_eat_meat, eatmeatEdit_btn, "eatmeatEdit_btn",
         m_texts->eatmeatList(), &editProfileView::eatmeatComboStr, &editProfileView::eatmeatComboData},
        {drink_lbl, "drink_lbl", Text::user_register_drink, drinkEdit_btn, "drinkEdit_btn", m_texts->drinkList(),
         &editProfileView::drinkComboStr, &editProfileView::drinkComboData},
        {smoke_lbl, "smoke_lbl", Text::user_register_smoke, smokeEdit_btn, "smokeEdit_btn", m_texts->smokeList(),
         &editProfileView::smokeComboStr, &editProfileView::smokeComboData},
    };
    for (const Detail &d : details) {
        d.label = caption(card, QLatin1String(d.labelId), m_texts, d.text);
        addPickerRow(d.label, d.button, QLatin1String(d.buttonId), d.items, d.str, d.value);
    }

    editFName_input = lineEdit(card, QStringLiteral("editFName_input"));
    addRow(caption(card, QStringLiteral("editFName_lbl"), m_texts, Text::user_register_fname), editFName_input);
    editLName_input = lineEdit(card, QStringLiteral("editLName_input"));
    addRow(caption(card, QStringLiteral("editLName_lbl"), m_texts, Text::user_register_sname), editLName_input);
    about_lbl = caption(card, QStringLiteral("about_lbl"), m_texts, Text::user_register_about);
    grid->addWidget(about_lbl, row++, 0, 1, 2);
    about_input = new QPlainTextEdit(card);
    about_input->setObjectName(QStringLiteral("about_input"));
    {
        QFont f = about_input->font();
        f.setPixelSize(px(21));
        about_input->setFont(f);
        about_input->setFixedHeight(px(150));
    }
    grid->addWidget(about_input, row++, 0, 1, 2);

    // The shared pick list lies in the form, so that it scrolls with the button that opened it.
    mainList = new platform::ui::PopUpList(content);
    mainList->setObjectName(QStringLiteral("mainList"));
    {
        QFont f = mainList->font();
        f.setPixelSize(px(21));
        mainList->setFont(f);
        mainList->setStyleSheet(QStringLiteral("QListView { background: white; border: 1px solid #8a96ab; outline: 0; }"
                                               "QListView::item { padding: %1px %2px; color: #1f2a3d; }"
                                               "QListView::item:selected { background: #dce7fb; color: #1f2a3d; }")
                                    .arg(px(8))
                                    .arg(px(12)));
    }
    mainList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mainList->setTextElideMode(Qt::ElideRight);
    mainList->hide();
    mainList->setEnabled(false);
    connect(mainList, &platform::ui::PopUpList::picked, this, &editProfileView::mainListSelect);

    // A child of the screen and not of the scrolled form, so the message keeps its place at the
    // bottom wherever the form is scrolled. It is in no layout; placeResult sets its geometry.
    resWarnBorder = new QFrame(this);
    resWarnBorder->setObjectName(QStringLiteral("resWarnBorder"));
    resWarnBorder->setAutoFillBackground(true);
    resWarnBorder->setFrameShape(QFrame::Box);
    resWarnBorder->setFrameShadow(QFrame::Plain);
    resWarnBorder->setLineWidth(px(3));
    {
        QPalette pal = resWarnBorder->palette();
        pal.setColor(QPalette::Window, Qt::white);
        resWarnBorder->setPalette(pal);
    }
    auto *boxLayout = new QVBoxLayout(resWarnBorder);
    boxLayout->setContentsMargins(px(18), px(14), px(18), px(14));
    resWarnMsg = views::makeLabel(resWarnBorder, QStringLiteral("resWarnMsg"), 21, true);
    resWarnMsg->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(resWarnMsg);
    resWarnBorder->hide();

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    root->addWidget(scroll, 1);

    connect(backBtn, &QPushButton::clicked, this, &editProfileView::back);
    connect(saveBtn, &QPushButton::clicked, this, &editProfileView::profileEditStart);

    // The order matters: the widgets and pickers must exist by now, and getStatesCombo reads
    // countryComboStr and countryComboData, which setComboLabels takes from the record.
    setLabels();
    setComboLabels();
    getStatesCombo();
}

// Makes the button and enters it in m_pickers with its model and its two fields. The click handler
// keeps the index and not a pointer to the entry, since the list may move its entries as it grows.
// str and data are pointers to members, so showLabel and mainListSelect reach the right field for
// whichever picker they get. The button is made under the screen and gets its final parent when
// addRow puts it into the grid.
QPushButton *editProfileView::addPicker(QPushButton *&button, const QString &id, QAbstractItemModel *items,
                                        QString editProfileView::*str, QString editProfileView::*data)
{
    button = views::makeButton(this, id, views::ButtonKind::Secondary);
    QFont f = button->font();
    f.setPixelSize(px(20));
    button->setFont(f);
    button->setMinimumHeight(px(52));
    const int index = int(m_pickers.size());
    m_pickers.append(Picker{button, items, str, data});
    connect(button, &QPushButton::clicked, this, [this, index] { openList(index); });
    button->installEventFilter(this);
    return button;
}

// Has to name each caption that profileEditStart can turn to missingColour: nick, e-mail, birth,
// country, about and the eleven details. One left out would keep that colour after its field had
// been filled and the form sent again.
QList<QLabel *> editProfileView::checkedCaptions() const
{
    return {editNick_lbl, editEmail_lbl, editAge_lbl,   editCountry_lbl, about_lbl,     relation_lbl,
            ethnicity_lbl, intent_lbl,   star_lbl,      build_lbl,       religion_lbl,  education_lbl,
            occupation_lbl, eatmeat_lbl, drink_lbl,     smoke_lbl};
}

void editProfileView::setLabels()
{
    const components::vipDetailRecord &r = *m_record;
    editNick_cmb->setText(r.vip_nick);
    editEmail_cmb->setText(r.email);
    editCity_input->setText(r.city);
    editFName_input->setText(r.fname);
    editLName_input->setText(r.lname);
    about_input->setPlainText(r.about);
    editSex_lbl->setText(r.usex == 1 ? m_texts->female_txt() : m_texts->male_txt());
}

void editProfileView::setComboLabels()
{
    const components::vipDetailRecord &r = *m_record;
    // Birth year, country and state take label and value from the record as they stand.
    birthComboStr = r.birthday;
    birthComboData = r.birthday;
    countryComboStr = r.country;
    countryComboData = r.countryId;
    stateComboStr = r.state;
    stateComboData = r.stateId;
    // The others take the record's value and the label of its entry.
    const QString values[] = {r.lang,        Value(r.sexual_orientation).toText(), r.relationship, r.ethnicity,
                              r.intent,      r.star,       r.build,    r.religion, r.education, r.occupation,
                              r.eatmeat,     r.drink,      r.smoke};
    // Both arrays run side by side: values[i] goes to the picker at pickers[i]. The numbers left
    // out, 0, 3 and 4, are the pickers filled above. For i = 2 the record's relationship goes to
    // picker 5, so relationComboData takes the value and relationComboStr the label found for it.
    // A value that no entry has leaves an empty label, and the button then shows its arrow alone,
    // while the value itself is kept and sent.
    const int pickers[] = {1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 13; ++i) {
        const Picker &p = m_pickers.at(pickers[i]);
        this->*p.data = values[i];
        this->*p.str = matchingLabel(p.items, values[i]);
    }
    for (const Picker &p : std::as_const(m_pickers))
        showLabel(p);
}

void editProfileView::showLabel(const Picker &p)
{
    // A long label is elided to the button's width, the arrow always shown.
    const QString arrow = QStringLiteral("  \u25BE");
    const QFontMetrics fm(p.button->font());
    // With a width of 200, 24 held back and an arrow of 20, the label has 156 pixels. On a very
    // narrow button room can be 0 or less, and the label is then set whole. eventFilter has this
    // done again on each resize of the button, because an elided text fits one width only; the
    // tool tip keeps the full label.
    const int room = p.button->width() - px(24) - fm.horizontalAdvance(arrow);
    const QString label = room > 0 ? fm.elidedText(this->*p.str, Qt::ElideRight, room) : this->*p.str;
    p.button->setText(label + arrow);
    p.button->setToolTip(this->*p.str);
}

// Matches by label, unlike matchingLabel, which goes by value. The last of several equal labels
// wins, and row 0 is the answer when none matches, so openList asks only for a list that has rows
// and uses -1 for an empty one.
int editProfileView::getSelectedIndex(const Picker &p) const
{
    int found = 0;
    for (int r = 0; r < p.items->rowCount(); ++r)
        if (p.items->index(r, 0).data(Qt::DisplayRole).toString() == this->*p.str)
            found = r;
    return found;
}

void editProfileView::openList(int picker)
{
    const Picker &p = m_pickers.at(picker);
    m_listPicker = picker;
    mainList->setModel(p.items);
    m_listRow = p.items->rowCount() > 0 ? getSelectedIndex(p) : -1;
    mainList->setSelectedRow(m_listRow);
    // placeList does nothing for a list that is not visible, so showing comes first. Raising puts
    // the list over the form's rows, and the scroll to the current entry waits until the geometry
    // is set, as centring depends on the height.
    mainList->setVisible(true);
    mainList->setEnabled(true);
    placeList();
    mainList->raise();
    mainList->setFocus();
    if (m_listRow >= 0)
        mainList->scrollTo(p.items->index(m_listRow, 0), QAbstractItemView::PositionAtCenter);
}

void editProfileView::placeList()
{
    if (m_listPicker < 0 || !mainList->isVisible())
        return;
    QWidget *content = mainList->parentWidget();
    QWidget *port = scroll->viewport();
    QPushButton *button = m_pickers.at(m_listPicker).button;
    // Below or above the button, on the side with more room in what the screen shows.
    const QPoint top = button->mapTo(port, QPoint(0, 0));
    // Example with px as 1 to 1: the viewport is 600 high, the button lies at 400 and is 52 high.
    // below is 600 - 452 - 6 = 142 and above is 394. A list wanting 300 does not fit below and has
    // more room above, so h is 300 and y is 400 - 300 = 100. A list that fits below goes there
    // even if above has more room. The floor of px(120) can exceed the room on either side;
    // ensureWidgetVisible then scrolls the form.
    const int gap = px(6);
    const int below = port->height() - (top.y() + button->height()) - gap;
    const int above = top.y() - gap;
    const int wanted = qMin(mainList->sizeHint().height(), px(420));
    const bool down = below >= wanted || below >= above;
    const int h = qMax(px(120), qMin(wanted, down ? below : above));
    const int y = down ? top.y() + button->height() : top.y() - h;
    // Room was measured in the viewport, but the list is a child of the content, so the point is
    // carried over; the two differ by the scroll position.
    const QPoint at = content->mapFrom(port, QPoint(top.x(), y));
    // As wide as the form's rows, so that long entries show whole.
    QWidget *card = button->parentWidget();
    const int left = card->mapTo(content, QPoint(px(12), 0)).x();
    const int right = button->mapTo(content, QPoint(button->width(), 0)).x();
    mainList->setGeometry(left, qBound(0, at.y(), qMax(0, content->height() - h)), right - left, h);
    scroll->ensureWidgetVisible(mainList, 0, 0);
}

void editProfileView::mainListSelect(int row)
{
    // Only a change of the selection picks; the entry already selected leaves the list open.
    if (m_listPicker < 0 || row == m_listRow || row < 0)
        return;
    const Picker &p = m_pickers.at(m_listPicker);
    const QModelIndex index = p.items->index(row, 0);
    this->*p.str = index.data(Qt::DisplayRole).toString();
    this->*p.data = index.data(platform::ui::DataRole).toString();
    showLabel(p);
    const bool country = p.button == countryComboBtn;
    mainList->setVisible(false);
    mainList->setEnabled(false);
    m_listPicker = -1;
    if (country) {
        // The new country's first state replaces the record's, and a lookup of an earlier
        // country no longer counts.
        firstOpen = false;
        // getStatesCombo returns early for the country "---" and would then leave the earlier
        // lookup in m_lookup, so it is cleared here.
        m_lookup = nullptr;
        getStatesCombo();
    }
}

void editProfileView::setStateVisible(bool visible, bool enabled)
{
    stateEdit_btn->setVisible(visible);
    stateEdit_lbl->setVisible(visible);
    stateEdit_btn->setEnabled(enabled);
}

void editProfileView::getStatesCombo()
{
    if (countryComboStr == QLatin1String("---")) {
        setStateVisible(false, false);
        return;
    }
    // Shown with its current label; it opens once the country's states are there.
    setStateVisible(true, false);
    // Each lookup gets an object of its own, and m_lookup holds the latest, by which onGetStates
    // tells whether an answer still counts. The field and the connection are set before Get, so
    // that no answer can come ahead of them.
    auto *lookup = new getStates(m_conn_url, this);
    m_lookup = lookup;
    connect(lookup, &getStates::callEvent, this, [this, lookup](const AMFEvent &e) { onGetStates(lookup, e); });
    lookup->Get(countryComboData);
}

void editProfileView::onGetStates(getStates *lookup, const AMFEvent &event)
{
    // Deleted later and not at once, since this runs inside a signal of that very object. It comes
    // before the test, so that an outdated lookup goes as well.
    lookup->deleteLater();
    if (lookup != m_lookup)
        return;
    m_lookup = nullptr;
    // A status text (a failed transport) or anything else that is no list leaves the state.
    if (!event.data.isArray())
        return;
    createStateArr(event.data);
}

void editProfileView::createStateArr(const Value &rows)
{
    statesList.clear();
    for (int i = 0; i < rows.length(); ++i) {
        const Value row = rows.at(i);
        statesList.append(listOption{row.field(QStringLiteral("name")).toText(), row.field(QStringLiteral("id")).toText()});
    }
    m_statesModel->setEntries(statesList);
    if (statesList.isEmpty()) {
        // A country without states: no state of another country stays in the form.
        stateComboStr = QStringLiteral("---");
        stateComboData = QStringLiteral("0");
        showLabel(m_pickers.at(4));
        setStateVisible(true, false);
        return;
    }
    // While firstOpen is still set, the record's own state stays. Say the record has the second
    // state of its country: the first answer leaves it in place, and after a change of country the
    // first entry of the new list is taken instead.
    if (!firstOpen) {
        stateComboStr = statesList.first().label;
        stateComboData = statesList.first().data;
        showLabel(m_pickers.at(4));
    }
    firstOpen = false;
    setStateVisible(true, true);
}

void editProfileView::profileEditStart()
{
    resWarnBorder->hide();
    for (QLabel *l : checkedCaptions())
        setColour(l, captionColour);
    // Texts count as they stand: blanks fill a field.
    QList<QLabel *> missing;
    if (editNick_cmb->text().isEmpty())
        missing << editNick_lbl;
    if (editEmail_cmb->text().isEmpty())
        missing << editEmail_lbl;
    // Pickers are judged by value and not by label: "0" counts as not chosen, and for the country
    // "-1" does. Language, orientation, state, city, names and passwords are not tested here.
    if (birthComboData == QLatin1String("0"))
        missing << editAge_lbl;
    if (countryComboData == QLatin1String("-1"))
        missing << editCountry_lbl;
    QLabel *detailLabels[11] = {relation_lbl,  ethnicity_lbl,  intent_lbl,  star_lbl,  build_lbl, religion_lbl,
                                education_lbl, occupation_lbl, eatmeat_lbl, drink_lbl, smoke_lbl};
    for (int i = 0; i < 11; ++i)
        if (this->*detailValues[i] == QLatin1String("0"))
            missing << detailLabels[i];
    if (about_input->toPlainText().isEmpty())
        missing << about_lbl;
    for (QLabel *l : std::as_const(missing))
        setColour(l, missingColour);
    // missing is filled from the top of the form down, so first() is the uppermost field. With the
    // nick empty and starComboData at "0", both captions take missingColour, the form scrolls to
    // the nick and nothing is sent.
    if (!missing.isEmpty()) {
        scroll->ensureWidgetVisible(missing.first(), 0, px(40));
        return;
    }
    if (!(m_vipId > 1))
        return;

    // The client lives as long as its request; the reply writes the record also after the
    // screen has gone.
    auto *client = new platform::web::Client(mainClass);
    platform::web::Request *r = client->post(QUrl(m_resURL), profileEditForm(), platform::web::Format::Text);
    connect(r, &QObject::destroyed, client, &QObject::deleteLater);
    const components::vipDetailPtr record = m_record;
    // Taken at the time of sending: the user may go on typing before the reply, and the record
    // must get what was posted. The handler also holds its own reference to the record, since the
    // screen may be gone by then.
    const Saved saved = savedValues();
    const QPointer<editProfileView> self(this);
    // mainClass as the context lets this run after the screen is destroyed, so self is tested
    // before the screen is used. The failure handler below takes the screen as its context,
    // because all it does is show a message there.
    r->onReply(mainClass, [record, saved, self](const platform::web::Reply &reply) {
        const std::optional<ProfileEditReply> result = readReply(reply.body);
        if (!result)
            return;
        if (result->edited)
            setNewProfileData(record, saved);
        if (self) {
            if (result->edited)
                self->profileEdited = true;
            self->showResult(result->message, result->edited ? savedColour : missingColour);
        }
    });
    r->onFailure(this, [this](const platform::web::Failure &) { showResult(m_texts->connProblem_txt(), missingColour); });
}

platform::web::Variables editProfileView::profileEditForm() const
{
    const components::vipDetailRecord &r = *m_record;
    platform::web::Variables form;
    // oldemail is the record's address and email the typed one. After a save the record holds the
    // new address, so the next save sends that as the old one. id and user_sex also come from the
    // record, as the form does not edit them.
    form.add(QStringLiteral("profileEdit"), Value(1))
        .add(QStringLiteral("id"), Value(r.vip))
        .add(QStringLiteral("nick"), Value(editNick_cmb->text()))
        .add(QStringLiteral("email"), Value(editEmail_cmb->text()))
        .add(QStringLiteral("oldemail"), Value(r.email))
        .add(QStringLiteral("newpass"), Value(editPass_input->text()))
        .add(QStringLiteral("retypepass"), Value(retypePass_input->text()))
        .add(QStringLiteral("city"), Value(editCity_input->text()))
        .add(QStringLiteral("age"), Value(birthComboData))
        .add(QStringLiteral("lang"), Value(languageComboData))
        .add(QStringLiteral("sexorientation"), Value(orientationComboData))
        .add(QStringLiteral("country"), Value(countryComboData))
        .add(QStringLiteral("state"), Value(stateComboData));
    for (int i = 0; i < 11; ++i)
        form.add(QLatin1String(detailVariables[i]), Value(this->*detailValues[i]));
    form.add(QStringLiteral("fname"), Value(editFName_input->text()))
        .add(QStringLiteral("lname"), Value(editLName_input->text()))
        .add(QStringLiteral("about"), Value(about_input->toPlainText()))
        .add(QStringLiteral("user_sex"), Value(r.usex));
    return form;
}

// Country and state are kept with label and value, because setComboLabels takes both from the
// record without a search; for the details the value is enough, as their labels are looked up
// again. The passwords are left out, so they do not reach the record.
editProfileView::Saved editProfileView::savedValues() const
{
    Saved s;
    s.nick = editNick_cmb->text();
    s.email = editEmail_cmb->text();
    s.birthday = birthComboStr;
    s.orientation = orientationComboData;
    s.countryId = countryComboData;
    s.country = countryComboStr;
    s.state = stateComboStr;
    s.stateId = stateComboData;
    s.city = editCity_input->text();
    for (int i = 0; i < 11; ++i)
        s.details[i] = this->*detailValues[i];
    s.fname = editFName_input->text();
    s.lname = editLName_input->text();
    s.about = about_input->toPlainText();
    s.lang = languageComboData;
    return s;
}

// Works on its arguments alone and must not come to use the screen's members, since the reply can
// arrive after the screen has been destroyed. The orientation turns from text back into the number
// that setComboLabels reads.
void editProfileView::setNewProfileData(const components::vipDetailPtr &record, const Saved &saved)
{
    components::vipDetailRecord &r = *record;
    r.vip_nick = saved.nick;
    r.email = saved.email;
    r.birthday = saved.birthday;
    r.sexual_orientation = Value(saved.orientation).toNumber();
    r.countryId = saved.countryId;
    r.country = saved.country;
    r.state = saved.state;
    r.stateId = saved.stateId;
    r.city = saved.city;
    for (int i = 0; i < 11; ++i)
        *detailField(r, i) = saved.details[i];
    r.fname = saved.fname;
    r.lname = saved.lname;
    r.about = saved.about;
    r.lang = saved.lang;
}

void editProfileView::showResult(const QString &text, const QString &colour)
{
    resWarnMsg->setText(text);
    setColour(resWarnMsg, colour);
    setColour(resWarnBorder, colour); // its frame's line
    resWarnBorder->show();
    // Placed after the text is set, since the height of the box depends on it, and raised so that
    // the form does not cover it.
    placeResult();
    resWarnBorder->raise();
    // A later answer keeps its box for its own 4000 ms.
    views::timers()->cancel(&m_hideResult);
    m_hideResult = views::timers()->once(messageMs, this, [this] {
        m_hideResult = 0;
        resWarnBorder->hide();
    });
}

void editProfileView::back()
{
    // The flag stays set once a save has succeeded, so a later failed save does not take it back.
    if (m_navigator)
        m_navigator->pop(platform::ui::Record::of(editProfileViewReturn{profileEdited}));
}

bool editProfileView::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already given the button its new size when this event arrives, so showLabel measures
    // the right width. The event is only watched here; the base class's answer lets it go on to
    // the button.
    if (event->type() == QEvent::Resize)
        for (const Picker &p : std::as_const(m_pickers))
            if (p.button == watched)
                showLabel(p);
    return QWidget::eventFilter(watched, event);
}

void editProfileView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeResult();
    placeList();
}

void editProfileView::placeResult()
{
    // Full width less a margin on both sides, resting one margin above the lower edge: a screen of
    // 480 by 800 with a margin of 18 and a box 60 high gives x 18, y 722 and width 444.
    // heightForWidth is 0 or less when the box has no height tied to its width, and the size hint
    // then serves.
    const int margin = px(18);
    const int w = width() - 2 * margin;
    const int h = resWarnBorder->heightForWidth(w) > 0 ? resWarnBorder->heightForWidth(w)
                                                       : resWarnBorder->sizeHint().height();
    resWarnBorder->setGeometry(margin, height() - margin - h, w, h);
}
