/*
 * Builds a form of caption buttons, each opening its own drop-down list, and turns the choices
 * into a record of filters that travels with the next view. addFilter ties a button, a list and a
 * caption into one entry of m_filters, and opening, closing and captioning all work on such
 * entries. The nickname field holds its hint as ordinary text, so the focus handling, both search
 * slots and filters() rely on showsHint() to tell hint from nickname. Both search buttons first
 * put that field in order, then meet in searchStart, which reads the widgets and pushes
 * vipListView.
 */
#include "views/vipSearchView.h"

#include "components/mClass.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/Density.h"
#include "platform/ui/PopUpList.h"
#include "views/vipListView.h"
#include "views/viewKit.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using components::listOption;
using components::textClass;
using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

platform::ui::ViewSpec vipSearchView::spec()
{
    return platform::ui::ViewSpec::of<vipSearchView>(QStringLiteral("vipSearchView"), platform::ui::WhenCovered::KeepAlive);
}

// Without texts in the data, the shared catalogue from mClass is used. The order matters: m_form
// must exist before addFilter parents buttons to it, and m_filters must be filled before the loop
// that selects the first entries.
vipSearchView::vipSearchView(platform::ui::ViewNavigator &navigator, const vipSearchViewData &data)
    : QWidget(&navigator), m_navigator(&navigator), m_data(data),
      m_texts(data.texts ? data.texts : components::mClass::getInstance()->Texts())
{
    setObjectName(QStringLiteral("vipSearchView"));
    views::paintScreenBackground(this);

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::addBackButton(actionBar);
    // Set once by hand because the signal connected next reports only later changes.
    actionBar->setTitle(m_texts->vip_members_header());
    connect(m_texts, &textClass::vip_members_headerChanged, actionBar, &platform::ui::ActionBar::setTitle);

    m_form = views::makeCard(this, QStringLiteral("searchForm"));
    auto *grid = new QGridLayout;
    grid->setSpacing(px(10));
    // The cast is unchecked, so it depends on makeCard giving the card a QVBoxLayout; the same
    // holds for nickCard.
    static_cast<QVBoxLayout *>(m_form->layout())->addLayout(grid);

    addFilter(genderBtn, genderFilter, QStringLiteral("genderBtn"), QStringLiteral("genderFilter"), Text::vip_filter_sex,
              m_texts->genderFilterArray());
    addFilter(ageListFromBtn, ageListFrom, QStringLiteral("ageListFromBtn"), QStringLiteral("ageListFrom"),
              Text::vip_filter_age_from, m_texts->ageListArray());
    addFilter(ageListToBtn, ageListTo, QStringLiteral("ageListToBtn"), QStringLiteral("ageListTo"), Text::vip_filter_age_to,
              m_texts->ageListArray());
    // The countries come with the view's data, so their model is built here and owned by the form,
    // while the other five lists take theirs from the catalogue.
    addFilter(countriesBtn, countriesList, QStringLiteral("countriesBtn"), QStringLiteral("countriesList"), Text::country_txt,
              new views::OptionsModel(data.countriesList, this));
    addFilter(memberLevelBtn, memberLevelList, QStringLiteral("memberLevelBtn"), QStringLiteral("memberLevelList"),
              Text::vip_info_level, m_texts->memberLevelArray());
    addFilter(sexOrientationBtn, sexOrientationList, QStringLiteral("sexOrientationBtn"),
              QStringLiteral("sexOrientationList"), Text::user_sexual_orientation, m_texts->SexualOrientatonList());
    grid->addWidget(genderBtn, 0, 0, 1, 2);
    grid->addWidget(ageListFromBtn, 1, 0, 1, 2);
    grid->addWidget(ageListToBtn, 2, 0, 1, 2);
    grid->addWidget(countriesBtn, 3, 0, 1, 2);
    grid->addWidget(memberLevelBtn, 4, 0, 1, 2);
    grid->addWidget(sexOrientationBtn, 5, 0, 1, 2);

    photoBox = new QCheckBox(m_form);
    photoBox->setObjectName(QStringLiteral("photoBox"));
    {
        QFont f = photoBox->font();
        f.setPixelSize(px(22));
        photoBox->setFont(f);
        // One arg() call fills both %1 places, which keeps the indicator square.
        photoBox->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(px(26)));
    }
    views::bindCaption(m_texts, Text::vip_filter_photo, photoBox);
    grid->addWidget(photoBox, 6, 0, 1, 2);

    mainSearch = views::makeButton(m_form, QStringLiteral("mainSearch"), views::ButtonKind::Primary);
    views::bindCaption(m_texts, Text::vip_filter_search, mainSearch);
    grid->addWidget(mainSearch, 7, 0, 1, 2);

    auto *nickCard = views::makeCard(this, QStringLiteral("nickCard"));
    auto *nickRow = new QHBoxLayout;
    nickRow->setSpacing(px(10));
    findByNick_input = new QLineEdit(nickCard);
    findByNick_input->setObjectName(QStringLiteral("findByNick_input"));
    {
        QFont f = findByNick_input->font();
        f.setPixelSize(px(22));
        findByNick_input->setFont(f);
        findByNick_input->setMinimumHeight(px(56));
    }
    // The hint goes in as real text, not as a Qt placeholder, so code that reads the field has to
    // rule it out through showsHint().
    findByNick_input->setText(m_texts->vip_filter_nick());
    findByNick_input->installEventFilter(this);
    findByNickBtn = views::makeButton(nickCard, QStringLiteral("findByNickBtn"), views::ButtonKind::Secondary);
    views::bindCaption(m_texts, Text::vip_filter_search, findByNickBtn);
    findByNickBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    findByNickBtn->setFixedWidth(px(130));
    findByNick_input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    findByNick_input->setMinimumWidth(px(120));
    findByNickBtn->setMinimumHeight(px(56));
    nickRow->addWidget(findByNick_input, 1);
    nickRow->addWidget(findByNickBtn);
    static_cast<QVBoxLayout *>(nickCard->layout())->addLayout(nickRow);

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(px(16), px(16), px(16), px(16));
    body->setSpacing(px(14));
    body->addWidget(nickCard);
    body->addWidget(m_form);
    body->addStretch(1);
    root->addLayout(body, 1);

    // The filters start at their first entries: any gender, no age bounds, any country, all
    // levels, orientation not set.
    for (const Filter &f : std::as_const(m_filters)) {
        // The row is chosen before the caption is written, since updateCaption reads the list's
        // selected label.
        f.list->setSelectedRow(0);
        updateCaption(f);
    }

    connect(backBtn, &QPushButton::clicked, this, [this] {
        if (m_navigator)
            m_navigator->pop();
    });
    connect(findByNickBtn, &QPushButton::clicked, this, &vipSearchView::findByNickStart);
    connect(mainSearch, &QPushButton::clicked, this, &vipSearchView::mainSearchStart);

    AMF = AMFCall::share(new AMFCall(data.conn_url));
}

// The button and list arguments are references to the member pointers, which are assigned here.
// The button belongs to the card, but the list is a child of the whole view and sits in no layout,
// so it can be placed freely over the other widgets.
void vipSearchView::addFilter(QPushButton *&button, platform::ui::PopUpList *&list, const QString &buttonId,
                              const QString &listId, Text caption, QAbstractItemModel *model)
{
    button = views::makeButton(m_form, buttonId, views::ButtonKind::Secondary);
    list = new platform::ui::PopUpList(this);
    list->setObjectName(listId);
    list->setModel(model);
    {
        QFont f = list->font();
        f.setPixelSize(px(22));
        list->setFont(f);
        list->setStyleSheet(QStringLiteral("QListView { background: white; border: 1px solid #b8c2d3; outline: 0; }"
                                           "QListView::item { padding: %1px %2px; color: #1f2a3d; }"
                                           "QListView::item:selected { background: #dce7fb; color: #1f2a3d; }")
                                .arg(px(8))
                                .arg(px(14)));
    }
    list->hide();
    list->setEnabled(false);
    // The lambdas below capture this small struct by value, so they don't depend on where
    // m_filters keeps its entries as it grows.
    const Filter f{button, list, caption};
    m_filters << f;
    connect(button, &QPushButton::clicked, this, [this, f] { showList(f); });
    connect(list, &platform::ui::PopUpList::picked, this, [this, f] {
        hideList(f);
        updateCaption(f);
    });
    // Relabelled entries and a new wording of the caption show at once.
    connect(model, &QAbstractItemModel::dataChanged, this, [this, f] { updateCaption(f); });
    connect(m_texts, &textClass::propertyChange, this, [this, f] { updateCaption(f); });
}

// Opens one list directly under its button, after closing the others so that two never overlap.
void vipSearchView::showList(const Filter &f)
{
    for (const Filter &other : std::as_const(m_filters))
        if (other.list != f.list)
            hideList(other);
    const QPoint at = f.button->mapTo(this, QPoint(0, f.button->height()));
    // The height is the list's own wish, cut to the room below the button and then raised to at
    // least px(120). If px() left numbers unchanged, a button ending at 300 in a view 800 high
    // would leave 492, so a wish of 600 becomes 492 and a wish of 90 becomes 120.
    const int h = qMin(f.list->sizeHint().height(), height() - at.y() - px(8));
    f.list->setGeometry(at.x(), at.y(), f.button->width(), qMax(h, px(120)));
    f.list->setVisible(true);
    f.list->setEnabled(true);
    // Cards and lists are siblings, and those created later are stacked higher, so the list has to
    // be brought to the front.
    f.list->raise();
    f.list->setFocus();
}

void vipSearchView::hideList(const Filter &f)
{
    f.list->setVisible(false);
    f.list->setEnabled(false);
}

// Joins caption and choice on the button: "Country" with "Spain" selected reads "Country: Spain"
// and a down arrow. A caption that already ends in a colon doesn't get a second one.
void vipSearchView::updateCaption(const Filter &f)
{
    QString caption = m_texts->text(f.caption);
    if (!caption.endsWith(QLatin1Char(':')))
        caption += QLatin1Char(':');
    f.button->setText(caption + QLatin1Char(' ') + f.list->selectedLabel() + QStringLiteral("  \u25BE"));
}

// Compares by wording alone, so a nickname typed exactly like the hint counts as no nickname.
bool vipSearchView::showsHint() const
{
    return findByNick_input->text() == m_texts->vip_filter_nick();
}

bool vipSearchView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == findByNick_input) {
        // Focus empties the field only when it shows the hint; a typed nickname stays.
        if (event->type() == QEvent::FocusIn && showsHint())
            findByNick_input->clear();
        else if (event->type() == QEvent::FocusOut && findByNick_input->text().isEmpty())
            findByNick_input->setText(m_texts->vip_filter_nick());
    }
    // The field's text is changed before the field itself handles the event, which is then passed
    // on so that normal focus behaviour still takes place.
    return QWidget::eventFilter(watched, event);
}

// A list's geometry is worked out only when it opens, so a resize closes the lists instead of
// leaving one detached from its button.
void vipSearchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const Filter &f : std::as_const(m_filters))
        hideList(f);
}

// For example, "o'neil+5%" becomes "oneil5"; text made up only of these characters comes back
// empty.
QString vipSearchView::cleanNick(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char('\'')).remove(QLatin1Char('+')).remove(QLatin1Char('%'));
    return out;
}

// Without a nickname this only restores the hint and starts no search. Otherwise the cleaned name
// is written back to the field, because filters() reads it from there; the pick lists and the
// photo box still apply to the search.
void vipSearchView::findByNickStart()
{
    if (showsHint() || findByNick_input->text().isEmpty()) {
        findByNick_input->setText(m_texts->vip_filter_nick());
        return;
    }
    findByNick_input->setText(cleanNick(findByNick_input->text()));
    searchStart();
}

// Putting the hint back discards any typed nickname, so filters() returns an empty findByNick and
// only the other choices count.
void vipSearchView::mainSearchStart()
{
    findByNick_input->setText(m_texts->vip_filter_nick());
    searchStart();
}

memberSearchFilters vipSearchView::filters() const
{
    memberSearchFilters f;
    // The hint must not be sent as a name, so it is turned into an empty string here.
    f.findByNick = showsHint() ? QString() : findByNick_input->text();
    f.gender = genderFilter->selectedData().toString();
    f.agefrom = ageListFrom->selectedData().toString();
    f.ageto = ageListTo->selectedData().toString();
    f.country = countriesList->selectedData().toString();
    f.memberLvl = memberLevelList->selectedData().toString();
    f.sexOrientation = sexOrientationList->selectedData().toString();
    f.isPhoto = photoBox->isChecked();
    return f;
}

// Takes the nickname as it stands in the field; cleaning is done earlier, in findByNickStart.
void vipSearchView::searchStart()
{
    const memberSearchFilters f = filters();
    components::vipListViewData d;
    d.vipId = m_data.vipId;
    // Passes the catalogue in use, not m_data.texts, which may be null.
    d.Texts = m_texts;
    d.AMF = AMF;
    // These keys are the names under which the list receives the filters, so renaming one means
    // changing its reader too.
    d.vars = Value::record({{"findByNick", Value(f.findByNick)},
                            {"gender", Value(f.gender)},
                            {"agefrom", Value(f.agefrom)},
                            {"ageto", Value(f.ageto)},
                            {"country", Value(f.country)},
                            {"memberLvl", Value(f.memberLvl)},
                            {"sexOrientation", Value(f.sexOrientation)},
                            {"isPhoto", Value(f.isPhoto)}});
    d.vipPaymentsNum = m_data.vipPaymentsNum;
    d.vipExpired = m_data.vipExpired;
    // The QPointer turns null once the navigator is destroyed, and then nothing is pushed.
    if (m_navigator)
        m_navigator->push(vipListView::spec(), platform::ui::Record::of(d));
}
