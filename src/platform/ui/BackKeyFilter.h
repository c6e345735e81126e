#pragma once
// Swallows the Back key (Qt::Key_Back) and the mouse's back button for the whole application:
// press and release never reach a screen, a text field or a web view, so screens are left only
// through their own buttons. Installed on the application object, it sees the events before
// any widget does (a web view's focus proxy child included). Other keys and buttons pass.

#include <QObject>

namespace platform::ui {

class BackKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Installs itself on the application (QCoreApplication::instance()).
    explicit BackKeyFilter(QObject *parent = nullptr);
    ~BackKeyFilter() override;

    static bool isBackEvent(const QEvent *e);
    int swallowed() const { return m_swallowed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_swallowed = 0;
};

} // namespace platform::ui
