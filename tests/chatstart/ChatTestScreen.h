/*
 * Builds a plain column of widgets whose object names are the ids the controller looks up, so its
 * chat start can run without the real screen's layout. Constructing the screen is the start
 * itself: once the controls exist, the constructor hands the screen and the member record to the
 * controller through mobile_ini. A record without a controller gives just the idle controls, for
 * tests that set the controller's app pointer themselves.
 */
#pragma once
// A chat screen for the controller's tests: the controls the controller drives, by id, with
// the kinds of the chat screen, and its creation step (the member record into the controller,
// then mobile_ini once).

#include "components/mClass.h"
#include "components/mainChat.h"
#include "com/qiv/red5/RtmpSPlayer.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/ViewNavigator.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace chattest {

class ChatTestScreen : public QWidget
{
public:
    using Data = components::mobile_zorvaniHomeData;

    ChatTestScreen(platform::ui::ViewNavigator &, const Data &data)
    {
        setObjectName(QStringLiteral("mobile_zorvaniHome"));
        resize(480, 800);
        auto *l = new QVBoxLayout(this);
        // Names the widget, appends it to the column and returns it as a plain QWidget, which is
        // why the typed members need a static_cast.
        const auto add = [&](QWidget *w, const char *id) {
            w->setObjectName(QLatin1String(id));
            l->addWidget(w);
            return w;
        };
        add(new QLabel, "oppo_name_label");
        add(new com::qiv::red5::RtmpSPlayer, "oppoPlayer");
        border = add(new QFrame, "myPlayerBorder");
        border->setFixedSize(170, 130);
        myPlayer = new QWidget(border);
        myPlayer->setObjectName(QStringLiteral("myPlayer"));
        // myPlayer sits inside the border and outside the layout, so hiding the border hides it
        // too. The inset leaves 5 pixels on each side: 5 + 160 + 5 = 170 and 5 + 120 + 5 = 130.
        myPlayer->setGeometry(5, 5, 160, 120);
        add(new QPushButton(QStringLiteral("camera")), "camera_btn")->hide();
        add(new QPushButton(QStringLiteral("mic")), "mic_btn"); // shown from the start, as on the chat screen
        front = static_cast<QRadioButton *>(add(new QRadioButton(QStringLiteral("front")), "frontCamera_btn"));
        back = static_cast<QRadioButton *>(add(new QRadioButton(QStringLiteral("back")), "backCamera_btn"));
        auto *group = new QButtonGroup(this);
        group->addButton(front);
        group->addButton(back);
        components::mClass *ctrl = data.mainClass;
        // clicked comes from a click and not from setChecked, so selecting a button in code does
        // not attach the camera through here.
        QObject::connect(front, &QRadioButton::clicked, this, [ctrl] { ctrl->attachCamera(QStringLiteral("1")); });
        QObject::connect(back, &QRadioButton::clicked, this, [ctrl] { ctrl->attachCamera(QStringLiteral("0")); });
        add(new QLabel(QStringLiteral("one camera or none")), "cameraWarning_lbl");
        for (const char *id : {"setting_img", "ban_btn", "users_list_btn", "next_btn", "private_btn"})
            add(new QPushButton(QLatin1String(id)), id);
        add(new QLabel, "info_img");
        add(new QLabel, "im_img");
        add(new QLabel(QStringLiteral("guest")), "guestWarningLabel");
        add(new QWidget, "reportButtons");
        add(new QWidget, "exit_warning");
        add(new QPlainTextEdit, "debugArea")->hide();
        add(new platform::ui::RichTextView, "chat_txt");
        input = static_cast<QLineEdit *>(add(new QLineEdit, "txt_input"));
        input->setEnabled(false); // until the group is joined
        messenger = new components::mainChat(this);
        messenger->setObjectName(QStringLiteral("messenger"));

        if (!ctrl)
            return;
        ctrl->vipDetail = data.vipDetail;
        const components::vipDetailPtr d = data.vipDetail;
        // The controls have to exist by now, since the controller finds them by name. Without a
        // member record it gets "0" for usex and empty strings.
        ctrl->mobile_ini(data.Texts, this, this, QString::number(d ? int(d->usex) : 0), d ? d->lang : QString(),
                         d ? d->vip : QString(), d ? d->vip_nick : QString());
    }

    QWidget *border = nullptr;
    QWidget *myPlayer = nullptr;
    QRadioButton *front = nullptr;
    QRadioButton *back = nullptr;
    QLineEdit *input = nullptr;
    components::mainChat *messenger = nullptr;
};

} // namespace chattest
