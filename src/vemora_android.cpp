/*
 * Scales a phone-shaped window to the screen and starts the stack of screens in it. The
 * constructor sets the density scale first, because the font and window sizes after it go through
 * px(), and pushes the first screen last, once the navigator sits in its layout. The default first
 * screen is kept in a function-local static, which has to be filled before a shell is made without
 * a spec of its own.
 */
#include "vemora_android.h"

#include "platform/ui/BackKeyFilter.h"
#include "platform/ui/Density.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {
vemora_android::FirstView &defaultFirst()
{
    static vemora_android::FirstView f;
    return f;
}
} // namespace

void vemora_android::setDefaultFirstView(FirstView f)
{
    defaultFirst() = std::move(f);
}

vemora_android::FirstView vemora_android::defaultFirstView()
{
    return defaultFirst();
}

double vemora_android::fitScale(const QSize &available)
{
    if (available.width() <= 0 || available.height() <= 0)
        return 1.0;
    // A little room for the window frame; never larger than the layout itself.
    const double s = qMin(available.width() * 0.95 / layoutWidth, available.height() * 0.9 / layoutHeight);
    // An area of 1366 x 768 gives min(2.70, 0.864) = 0.864, so the window is about 415 x 691. The
    // lower bound of 0.25 wins over fitting when the area is tiny.
    return qBound(0.25, s, 1.0);
}

vemora_android::vemora_android(FirstView firstView, QWidget *parent) : QWidget(parent)
{
    using namespace platform::ui;
    setObjectName(QStringLiteral("vemora_android"));
    setWindowTitle(QStringLiteral("vemora_android"));

    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the empty QSize is invalid (-1 x -1), which fitScale answers with 1.0.
    Density::setScale(fitScale(screen ? screen->availableGeometry().size() : QSize()));
    QFont f = font();
    f.setPixelSize(px(fontPixels));
    setFont(f);
    resize(px(layoutWidth), px(layoutHeight));

    m_backFilter = new BackKeyFilter(this);
    m_navigator = new ViewNavigator(this);
    m_navigator->setObjectName(QStringLiteral("navigator"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The window keeps the phone's size whatever its screens hold.
    l->setSizeConstraint(QLayout::SetNoConstraint);
    l->addWidget(m_navigator);

    const FirstView first = firstView.isNull() ? defaultFirstView() : firstView;
    if (!first.isNull())
        m_navigator->push(first);
}

vemora_android::~vemora_android() = default;
