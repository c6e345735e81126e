#pragma once
// The profile panel: one member's profile as a column of labelled lines beside the member's
// picture. The owner sets the six member fields and Texts, then hands over the XML reply of
// the profile-details request with setUserData(), which fills every line; nothing else
// changes the lines. Every line is plain text.

#include "components/textClass.h"
#include "platform/web/Xml.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform::ui {
class PictureLoader;
}

namespace components {

class userInfo : public QWidget
{
    Q_OBJECT
public:
    explicit userInfo(QWidget *parent = nullptr);

    // What the owner knows of the member; shown from the next setUserData() on.
    QString nickname, age, sex, country, language, memberLevel;
    QPointer<textClass> Texts;

    // The root element's attributes are the profile; a missing one reads "".
    void setUserData(const platform::web::XmlElement &reply);

    // The label of the last entry of the list whose data equals the code, "" when none.
    static QString returnArrItem(const QList<listOption> &entries, const QString &code);
    static QString returnArrItem(const OptionListModel *list, const QString &code);
    // The first character upper-cased, the others as they are.
    static QString catipaliseFirstLetter(const QString &text);

    QLabel *img;
    QLabel *name_label, *age_label, *sex_label, *country_label, *language_label, *member_level_label, *city_label,
        *uinfo_label, *rate_label, *credits_label, *relation_label, *ethnicity_label, *intent_label, *sign_label,
        *build_label, *religion_label, *education_label, *occupation_label, *eatmeat_label, *drink_label,
        *smoke_label, *sex_orientation;

    // The panel's own pictures of a member without a photo.
    static inline const QString malePicture = QStringLiteral(":/pictures/noPhoto_male.png");
    static inline const QString femalePicture = QStringLiteral(":/pictures/noPhoto_female.png");
    platform::ui::PictureLoader *picture() const { return m_picture; }

private:
    platform::ui::PictureLoader *m_picture;
};

} // namespace components
