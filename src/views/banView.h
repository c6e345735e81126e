#pragma once
// The ban notice: why the account is banned and how long the ban lasts, and a button that
// quits. It is the only screen left on the stack. Its own captions come from a catalogue of
// its own, so they stay in English; the two texts of its record are in the loaded language.

#include "components/mClass.h"
#include "platform/ui/ViewNavigator.h"

#include <QWidget>

class QLabel;
class QPushButton;
namespace components { class textClass; }
namespace platform::ui { class RichTextView; }

class banView : public QWidget
{
    Q_OBJECT
public:
    using Data = components::banViewData;
    banView(platform::ui::ViewNavigator &navigator, const components::banViewData &data);
    static platform::ui::ViewSpec spec();

    components::textClass *Texts; // English only
    QLabel *titleLabel;
    platform::ui::RichTextView *richText;
    QLabel *banTimeLeft;
    QPushButton *quitButton;

public slots:
    void quitHandler();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitText();
};
