/*
 * Builds a column of labels beside a picture and fills them from an XML element. The constructor
 * creates the labels once, in display order. setUserData() then writes their texts: some values
 * come from the element's attributes, others from the public fields the owner has set, and the
 * captions come from Texts. Coded attributes such as "religion" pass through returnArrItem(),
 * which turns a code into the label of an option list. Texts and the fields must therefore be set
 * before setUserData() is called.
 */
#include "components/userInfo.h"

#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace components {

using platform::ui::px;

userInfo::userInfo(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("userInfo"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); // the full width of its container
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(14));

    img = new QLabel(this);
    img->setObjectName(QStringLiteral("img"));
    img->setFixedSize(px(120), px(120));
    img->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    row->addWidget(img, 0, Qt::AlignTop);
    m_picture = new platform::ui::PictureLoader(this);
    // The loader is given the label's fixed size, so the label must be sized before this call.
    m_picture->showIn(img, img->size());

    auto *column = new QVBoxLayout;
    column->setSpacing(px(4));
    row->addLayout(column, 1);
    // Makes one line and appends it to the column, so the order of the calls below is the order on
    // screen. The id becomes the object name.
    const auto line = [this, column](const char *id) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(id));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        // With Ignored the text's own width does not count in the layout, so a long word or review
        // cannot push the panel wider; the text wraps within the width the column gets.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont f = l->font();
        f.setPixelSize(px(17));
        l->setFont(f);
        column->addWidget(l);
        return l;
    };
    name_label = line("name_label");
    // The font is taken from the label after line() has set its size, so the bold copy keeps the
    // 17 px size.
    QFont bold = name_label->font();
    bold.setBold(true);
    name_label->setFont(bold);
    age_label = line("age_label");
    sex_label = line("sex_label");
    country_label = line("country_label");
    city_label = line("city_label");
    language_label = line("language_label");
    member_level_label = line("member_level_label");
    rate_label = line("rate_label");
    credits_label = line("credits_label");
    sex_orientation = line("sex_orientation");
    relation_label = line("relation_label");
    intent_label = line("intent_label");
    ethnicity_label = line("ethnicity_label");
    sign_label = line("sign_label");
    build_label = line("build_label");
    religion_label = line("religion_label");
    education_label = line("education_label");
    occupation_label = line("occupation_label");
    eatmeat_label = line("eatmeat_label");
    drink_label = line("drink_label");
    smoke_label = line("smoke_label");
    uinfo_label = line("uinfo_label");
    // The stretch takes the spare height, which keeps the lines together at the top.
    column->addStretch(1);
}

QString userInfo::returnArrItem(const QList<listOption> &entries, const QString &code)
{
    // The loop runs on after a match, so with entries 1=A, 2=B, 1=C the code "1" gives "C". A
    // break here would change which duplicate wins.
    QString label;
    for (const listOption &o : entries)
        if (o.data == code)
            label = o.label;
    return label;
}

QString userInfo::returnArrItem(const OptionListModel *list, const QString &code)
{
    // A null list is allowed and reads as a list without a match.
    return list ? returnArrItem(list->entries(), code) : QString();
}

QString userInfo::catipaliseFirstLetter(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Only the first character changes: "credits" becomes "Credits".
    return text.left(1).toUpper() + text.mid(1);
}

void userInfo::setUserData(const platform::web::XmlElement &reply)
{
    // Without texts there are no captions, so the labels and the picture stay as they were.
    if (!Texts)
        return;
    const textClass &t = *Texts;
    const auto attr = [&reply](const char *name) { return reply.attribute(QLatin1String(name)).toText(); };
    // Used for the city and the country; the other values are shown blank when empty.
    const auto orNotSet = [&t](const QString &v) { return v.isEmpty() ? t.not_set_txt() : v; };

    city_label->setText(t.city_txt() + QLatin1Char(' ') + orNotSet(attr("user_city")));
    uinfo_label->setText(attr("user_review"));
    const QString rate = attr("private_rate");
    // A rate of "0" is compared as text and shows the free text in place of a number. A rate of
    // "5" shows "5" followed by the credits text.
    rate_label->setText(rate == QLatin1String("0")
                            ? t.rate_text() + QStringLiteral(": ") + t.free_txt()
                            : t.rate_text() + QStringLiteral(": ") + rate + QLatin1Char(' ') + t.credits_text());
    // Each row ties a label to its caption, its option list and the attribute that holds the code.
    // The order of the rows does not affect the screen, since the constructor has already placed
    // the labels.
    const struct
    {
        QLabel *label;
        const QString &caption;
        const OptionListModel *list;
        const char *attribute;
    } coded[] = {
        {relation_label, t.user_register_relationship(), t.RelationList(), "relationship"},
        {ethnicity_label, t.user_register_ethnicity(), t.EthnicityList(), "ethnicity"},
        {intent_label, t.user_register_intent(), t.intentList(), "intent"},
        {sign_label, t.user_register_star_sign(), t.starList(), "star_sign"},
        {build_label, t.user_register_build(), t.buildList(), "build"},
        {religion_label, t.user_register_religion(), t.religionList(), "religion"},
        {education_label, t.user_profile_education(), t.educationList(), "education"},
        {occupation_label, t.user_register_occupation(), t.occupationList(), "occupation"},
        {eatmeat_label, t.user_register_eat_meat(), t.eatmeatList(), "eat_meat"},
        {drink_label, t.user_register_drink(), t.drinkList(), "drink"},
        {smoke_label, t.user_register_smoke(), t.smokeList(), "smoke"},
    };
    // A code that is not in its list leaves the caption and colon with nothing after them.
    for (const auto &c : coded)
        c.label->setText(c.caption + QStringLiteral(": ") + returnArrItem(c.list, attr(c.attribute)));
    sex_orientation->setText(t.user_sexual_orientation() + QLatin1Char(' ')
                             + returnArrItem(t.SexualOrientatonList(), attr("sexual_orientation")));
    credits_label->setText(catipaliseFirstLetter(t.credits_text()) + QStringLiteral(": ") + attr("credits"));

    // From here on the values come from the owner's fields, not from the reply, except for the
    // picture address.
    name_label->setText(t.name_txt() + QStringLiteral(": ") + nickname);
    age_label->setText(catipaliseFirstLetter(t.age_txt()) + QStringLiteral(": ") + age);
    // Any value other than "1", the empty one included, counts as male, both for the text and for
    // the picture chosen below.
    const bool female = sex == QLatin1String("1");
    sex_label->setText(t.sex_txt() + QLatin1Char(' ') + (female ? t.female_txt() : t.male_txt()));
    country_label->setText(t.country_txt() + QLatin1Char(' ') + orNotSet(country));
    language_label->setText(t.lang_txt() + QLatin1Char(' ') + language);
    member_level_label->setText(t.vip_info_level() + QLatin1Char(' ') + memberLevel);

    const QString own = female ? femalePicture : malePicture;
    const QString address = attr("img");
    // The no-photo picture stands in for an empty address, and it is also passed as the loader's
    // second argument in both cases.
    m_picture->load(address.isEmpty() ? own : address, own);
}

} // namespace components
