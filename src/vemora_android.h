#pragma once
// The application shell: a phone-shaped window holding the stack of screens.

#include <QWidget>
#include <functional>

namespace platform::ui { class ViewNavigator; }

class vemora_android : public QWidget
{
    Q_OBJECT
public:
    // Builds the first screen; the shell pushes it with no data record.
    using FirstView = std::function<QWidget *()>;
    static constexpr int applicationDPI = 240;

    explicit vemora_android(FirstView firstView = {}, QWidget *parent = nullptr);
    ~vemora_android() override;
    platform::ui::ViewNavigator *navigator() const { return m_navigator; }
    // The default first screen; filled by the application.
    static void setDefaultFirstView(FirstView f);

private:
    platform::ui::ViewNavigator *m_navigator = nullptr;
};
