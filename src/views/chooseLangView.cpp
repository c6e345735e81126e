/*
 * Leads the user from the start information to a chosen language and on to the sign-in screen. The
 * constructor builds the groups, with the update notice, list and warning hidden, and then asks
 * the controller for the languages. The answer comes back through setGroupVisible and
 * setListVisible, or through startInfoFailed, after which retryHandler asks again. A pick hides
 * the notice and list, stores the language in the controller, requests its texts and later shows
 * the warning, whose buttons continue or quit.
 */
#include "views/chooseLangView.h"

#include "components/mClass.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/PopUpList.h"
#include "views/loginView.h"
#include "views/viewKit.h"

#include <QVBoxLayout>

using components::textClass;
using platform::ui::px;
using Text = components::textClass::Text;

platform::ui::ViewSpec chooseLangView::spec()
{
    return platform::ui::ViewSpec::of<chooseLangView>(QStringLiteral("chooseLangView"));
}

chooseLangView::chooseLangView(platform::ui::ViewNavigator &navigator, const platform::ui::Record &data)
    : QWidget(&navigator), mainClass(components::mClass::getInstance()), m_navigator(&navigator)
{
    Q_UNUSED(data);
    setObjectName(QStringLiteral("chooseLangView"));
    views::paintScreenBackground(this);
    textClass *texts = mainClass->Texts();

    actionBar = new platform::ui::ActionBar(this);
    quitButton = views::makeButton(actionBar, QStringLiteral("quitButton"), views::ButtonKind::Flat);
    quitButton->setText(QStringLiteral("\u2715"));
    quitButton->setToolTip(texts->exit_txt());
    actionBar->addNavigation(quitButton);
    texts->watch(Text::lang_txt, actionBar, [this](const QString &t) { actionBar->setTitle(t); });
    busyIndicator = new platform::ui::BusyIndicator(actionBar);
    busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    actionBar->addAction(busyIndicator);

    versionGroup = views::makeCard(this, QStringLiteral("versionGroup"));
    version_string = views::makeLabel(versionGroup, QStringLiteral("version_string"), 24);
    views::bindCaption(texts, Text::new_version_text, version_string);
    version_label = views::makeButton(versionGroup, QStringLiteral("version_label"), views::ButtonKind::Primary);
    views::bindCaption(texts, Text::update_text, version_label);
    versionGroup->layout()->addWidget(version_string);
    versionGroup->layout()->addWidget(version_label);
    versionGroup->hide();

    m_languages = new views::LanguageListModel(mainClass, this);
    languageList = new platform::ui::PopUpList(this);
    languageList->setObjectName(QStringLiteral("languageList"));
    languageList->setModel(m_languages);
    QFont lf = languageList->font();
    lf.setPixelSize(px(26));
    languageList->setFont(lf);
    languageList->setFrameShape(QFrame::NoFrame);
    // The sizes are worked out once, here, from the current density scale. The border goes through
    // qMax because a scale below 1 could otherwise bring its width down to 0.
    languageList->setStyleSheet(QStringLiteral("QListView { background: transparent; }"
                                               "QListView::item { background: white; color: #1f2a3d;"
                                               " border: %1px solid #d5dbe5; border-radius: %2px; padding: %3px;"
                                               " margin-bottom: %4px; }"
                                               "QListView::item:hover { background: #eef2fa; }"
                                               "QListView::item:selected { background: #dce7fb; color: #1f2a3d; }")
                                    .arg(qMax(1, px(1)))
                                    .arg(px(12))
                                    .arg(px(20))
                                    .arg(px(10)));
    languageList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    languageList->hide();

    warningGroup = views::makeCard(this, QStringLiteral("warningGroup"));
    warningText = views::makeLabel(warningGroup, QStringLiteral("warningText"), 24);
    views::bindCaption(texts, Text::user_register_only18_text, warningText);
    continueButton = views::makeButton(warningGroup, QStringLiteral("continueButton"), views::ButtonKind::Primary);
    views::bindCaption(texts, Text::start_btn, continueButton);
    warningQuitButton = views::makeButton(warningGroup, QStringLiteral("warningQuitButton"), views::ButtonKind::Secondary);
    views::bindCaption(texts, Text::exit_txt, warningQuitButton);
    warningGroup->layout()->addWidget(warningText);
    warningGroup->layout()->addWidget(continueButton);
    warningGroup->layout()->addWidget(warningQuitButton);
    warningGroup->hide();

    const views::ConnectionNotice notice =
        views::makeConnectionNotice(this, texts, QStringLiteral("retryButton"), Text::reconnect_txt);
    failureGroup = notice.card;
    failureText = notice.text;
    retryButton = notice.button;

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(px(20), px(20), px(20), px(20));
    body->setSpacing(px(16));
    body->addWidget(versionGroup);
    // The list has the only non-zero stretch in the body, so it takes the free height while it is
    // visible.
    body->addWidget(languageList, 1);
    body->addWidget(warningGroup);
    body->addWidget(failureGroup);
    body->addStretch(0);
    root->addLayout(body, 1);

    connect(quitButton, &QPushButton::clicked, this, &chooseLangView::quitHandler);
    connect(warningQuitButton, &QPushButton::clicked, this, &chooseLangView::quitHandler);
    connect(continueButton, &QPushButton::clicked, this, &chooseLangView::continueHandler);
    connect(version_label, &QPushButton::clicked, this, &chooseLangView::version_labelHandler);
    connect(retryButton, &QPushButton::clicked, this, &chooseLangView::retryHandler);
    connect(languageList, &platform::ui::PopUpList::picked, this, &chooseLangView::languageList_changeHandler);

    // Comes last because the controller is handed this screen and answers through it: the groups,
    // the model and the connections have to exist by then.
    mainClass->get_lang_list(this);
}

void chooseLangView::setGroupVisible(bool on)
{
    // The widget is set even when the flag does not change, so the two cannot drift apart; only
    // the signal is held back, which keeps a binding on the property from being told the same
    // value twice.
    versionGroup->setVisible(on);
    if (m_groupVisible == on)
        return;
    m_groupVisible = on;
    emit groupVisibleChanged(on);
}

void chooseLangView::setListVisible(bool on)
{
    languageList->setVisible(on);
    if (m_listVisible == on)
        return;
    m_listVisible = on;
    emit listVisibleChanged(on);
}

void chooseLangView::languageList_changeHandler(int row)
{
    // One pick is final: m_picked is not reset anywhere, so a second tap cannot start another load
    // or another pair of timers. The list flag turns away a pick that arrives while the list is
    // hidden, and the range check one that the model has no row for.
    if (m_picked || !m_listVisible || row < 0 || row >= m_languages->rowCount())
        return;
    m_picked = true;
    setListVisible(false);
    setGroupVisible(false);
    const components::listOption picked = m_languages->at(row);
    // The language is stored before the texts are requested, because the request itself is not
    // given one.
    mainClass->myLanguage = picked.data;
    mainClass->myLangStr = picked.label;
    mainClass->getTextsAppTexts(1, 1);
    // The screen does not wait for the texts: they reach the bound captions when they come.
    platform::Timers *t = views::timers();
    // The warning appears and the busy sign goes after the same fixed delay, whether or not the
    // texts have arrived.
    t->once(1000, this, [this] { warningGroup->show(); });
    t->once(1000, this, [this] { busyIndicator->hide(); });
}

void chooseLangView::continueHandler()
{
    // Replaces this screen instead of covering it, so the sign-in screen has no language choice
    // beneath it to return to. The guarded pointer is null once the navigator is gone.
    if (m_navigator)
        m_navigator->replace(loginView::spec());
}

void chooseLangView::quitHandler()
{
    views::quitApplication();
}

void chooseLangView::version_labelHandler()
{
    mainClass->openLink();
}

void chooseLangView::startInfoFailed()
{
    busyIndicator->hide();
    failureGroup->show();
}

void chooseLangView::retryHandler()
{
    // Undoes what startInfoFailed did, and does so before asking: a request that failed at once
    // would otherwise have its notice hidden again by these lines.
    failureGroup->hide();
    busyIndicator->show();
    mainClass->get_lang_list(this);
}
