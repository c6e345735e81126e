/*
 * Supplies the parts that screens are put together from: list models for options, factories for
 * buttons, labels, cards and panels, and captions that follow the current texts. The larger
 * factories are built from the smaller ones; makeReconnectNotice, for example, goes through
 * makeConnectionNotice to makeCard, makeLabel, makeButton and bindCaption. Widgets are created
 * under the parent passed in, which then owns them, and the caller places them in a layout and
 * connects their clicks. Sizes are given in design units and converted with px.
 */
#include "views/viewKit.h"

#include "components/mClass.h"
#include "platform/core/Device.h"
#include "platform/core/Services.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/WrapLabel.h"
#include "skins/ButtonSkin.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace views {

using platform::ui::px;

LanguageListModel::LanguageListModel(components::mClass *controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(controller)
{
    connect(&controller->LanguagesList, &platform::ObservableBase::changed, this, &LanguageListModel::reload);
    // The signal reports only later changes, so the list as it stands now is copied here.
    m_entries = controller->LanguagesList();
}

// Views see the model's own copy, which is replaced only between beginResetModel and
// endResetModel. Reading the controller's list directly would let the row count change before the
// views were told.
void LanguageListModel::reload()
{
    beginResetModel();
    m_entries = m_controller->LanguagesList();
    endResetModel();
}

int LanguageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows, and an entry used as parent must report none.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LanguageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const components::listOption &o = m_entries.at(index.row());
    if (role == Qt::DisplayRole)
        return o.label;
    // QComboBox reads this role by default in currentData and itemData, so the option's value
    // travels with its label.
    if (role == Qt::UserRole)
        return o.data;
    return {};
}

// Works on a copy of the entries and follows no source, unlike LanguageListModel; later changes
// have to come through setEntries.
OptionsModel::OptionsModel(const QList<components::listOption> &entries, QObject *parent)
    : QAbstractListModel(parent), m_entries(entries)
{
}

int OptionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant OptionsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_entries.at(index.row()).label;
    if (role == Qt::UserRole)
        return m_entries.at(index.row()).data;
    return {};
}

void OptionsModel::setEntries(const QList<components::listOption> &entries)
{
    // A full reset, so attached views drop their indexes and selection even if the new entries
    // equal the old ones.
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

QPushButton *makeButton(QWidget *parent, const QString &id, ButtonKind kind)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(id);
    b->setCursor(Qt::PointingHandCursor);
    QFont f = b->font();
    skins::ButtonLayout face;
    // Defaults in design units, kept by Primary and Secondary. Tile replaces the height, and Flat
    // replaces both values.
    int height = 76, radius = 12;
    switch (kind) {
    case ButtonKind::Primary:
        face = {.fillTop = QColor(QRgb(0x2F6FDE)), .fillBottom = QColor(QRgb(0x2A62C4)), .label = Qt::white,
                .border = QColor(QRgb(0x1F4FA8))};
        f.setPixelSize(px(26));
        f.setBold(true);
        break;
    case ButtonKind::Secondary:
        face = {.fillTop = Qt::white, .fillBottom = QColor(QRgb(0xEEF2FA)), .label = QColor(QRgb(0x2F6FDE)),
                .border = QColor(QRgb(0x2F6FDE))};
        f.setPixelSize(px(24));
        break;
    case ButtonKind::Tile:
        face = {.fillTop = Qt::white, .fillBottom = QColor(QRgb(0xF4F6FA)), .label = QColor(QRgb(0x1F2A3D)),
                .border = QColor(QRgb(0xB8C2D3))};
        f.setPixelSize(px(21));
        height = 84;
        break;
    // Leaves face untouched, because a flat button is drawn by the style sheet below and not by
    // the skin.
    case ButtonKind::Flat:
        f.setPixelSize(px(24));
        height = 56;
        radius = 8;
        break;
    }
    b->setFont(f);
    b->setMinimumHeight(px(height));
    // Long captions of other languages must not widen the screen.
    b->setSizePolicy(kind == ButtonKind::Flat ? QSizePolicy::Fixed : QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (kind == ButtonKind::Flat) {
        // A bar button: its caption on the bar's colour, without a face of its own.
        b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: none;"
                                        " border-radius: %1px; padding: 0 %2px; }"
                                        "QPushButton:hover { background: rgba(255,255,255,40); }"
                                        "QPushButton:disabled { color: #a3abb8; }")
                             .arg(px(radius))
                             .arg(px(14)));
    } else {
        b->setProperty("cornerRadius", px(radius));
        skins::mob_button::apply(b, face);
    }
    return b;
}

QPushButton *addBackButton(platform::ui::ActionBar *bar, const QString &id)
{
    QPushButton *button = makeButton(bar, id, ButtonKind::Flat);
    // A sign and not a word, so it needs no bindCaption to follow the language.
    button->setText(QStringLiteral("\u2039"));
    bar->addNavigation(button);
    return button;
}

// Without margins or spacing the bar reaches the screen's edges, and the body added below it has
// to bring its own margins. The layout is installed on the screen, which can have only one, so
// call this once for each screen.
QVBoxLayout *makeScreenLayout(QWidget *screen, QWidget *bar)
{
    auto *root = new QVBoxLayout(screen);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(bar);
    return root;
}

QFrame *makeCard(QWidget *parent, const QString &id)
{
    auto *card = new QFrame(parent);
    card->setObjectName(id);
    // A QFrame does not fill its background from the palette unless told to, and the screen's grey
    // would show through. Labels inside inherit the dark text colour.
    card->setAutoFillBackground(true);
    QPalette pal = card->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x1f, 0x2a, 0x3d));
    card->setPalette(pal);
    card->setFrameShape(QFrame::StyledPanel);
    // Callers add their content through card->layout(), and videoInfoView casts it to this type,
    // so the kind of layout is part of what makeCard promises.
    auto *l = new QVBoxLayout(card);
    l->setContentsMargins(px(22), px(22), px(22), px(22));
    l->setSpacing(px(16));
    return card;
}

QLabel *makeLabel(QWidget *parent, const QString &id, int pixelSize, bool bold)
{
    // Wraps inside long words too, so that no text of the service widens the screen.
    auto *l = new platform::ui::WrapLabel(parent);
    l->setObjectName(id);
    QFont f = l->font();
    f.setPixelSize(px(pixelSize));
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// The returned struct only points at widgets that the card and its parent own, so it can be copied
// freely but must not be used after they are deleted.
ConnectionNotice makeConnectionNotice(QWidget *parent, components::textClass *texts, const QString &buttonId,
                                      components::textClass::Text caption)
{
    ConnectionNotice n;
    n.card = makeCard(parent, QStringLiteral("failureGroup"));
    n.text = makeLabel(n.card, QStringLiteral("failureText"), 26, true);
    n.text->setAlignment(Qt::AlignCenter);
    bindCaption(texts, components::textClass::Text::connProblem_txt, n.text);
    n.button = makeButton(n.card, buttonId, ButtonKind::Primary);
    bindCaption(texts, caption, n.button);
    n.card->layout()->addWidget(n.text);
    n.card->layout()->addWidget(n.button);
    // Hidden from the start; the screen shows the card when a connection fails.
    n.card->hide();
    return n;
}

ConnectionNotice makeReconnectNotice(QWidget *parent, components::textClass *texts)
{
    const ConnectionNotice n =
        makeConnectionNotice(parent, texts, QStringLiteral("reconnectBtn"), components::textClass::Text::reconnect_txt);
    // Replaces the name "failureGroup" given above. findChild and style sheet selectors go by
    // object names, so look for the new one.
    n.card->setObjectName(QStringLiteral("connectionWarning"));
    return n;
}

QFrame *makeLoadingPanel(QWidget *parent, components::textClass *texts, const QString &id)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(id);
    auto *l = new QVBoxLayout(panel);
    // One part of the spare height goes above the spinner and two parts below the caption: of 300
    // spare pixels, 100 above and 200 below, which places the group above the middle.
    l->addStretch(1);
    auto *spinner = new platform::ui::BusyIndicator(panel);
    spinner->setFixedSize(platform::ui::px(72), platform::ui::px(72));
    l->addWidget(spinner, 0, Qt::AlignHCenter);
    // The caption's object name is derived from the panel's: "loadingContainer" would give
    // "loadingContainerText".
    QLabel *caption = makeLabel(panel, id + QStringLiteral("Text"), 22);
    caption->setAlignment(Qt::AlignCenter);
    bindCaption(texts, components::textClass::Text::loading_txt, caption);
    l->addWidget(caption);
    l->addStretch(2);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    // An alpha of 200 out of 255 lets about a fifth of what lies beneath show through.
    pal.setColor(QPalette::Window, QColor(255, 255, 255, 200));
    panel->setPalette(pal);
    return panel;
}

void paintScreenBackground(QWidget *screen)
{
    // A plain QWidget used as a child does not paint its palette's background without this. The
    // colours pass down to child widgets that set none of their own, as makeCard does.
    screen->setAutoFillBackground(true);
    QPalette pal = screen->palette();
    pal.setColor(QPalette::Window, QColor(0xf0, 0xf2, 0xf5));
    pal.setColor(QPalette::WindowText, QColor(0x1f, 0x2a, 0x3d));
    screen->setPalette(pal);
}

void bindCaption(components::textClass *texts, components::textClass::Text id, QObject *control)
{
    if (!texts || !control)
        return;
    // The control is handed to watch along with a lambda that holds its bare pointer. QLabel and
    // QAbstractButton share no setText in a common base, so each is tried in turn; a control of
    // another type is left unchanged.
    texts->watch(id, control, [control](const QString &t) {
        if (auto *l = qobject_cast<QLabel *>(control))
            l->setText(t);
        else if (auto *b = qobject_cast<QAbstractButton *>(control))
            b->setText(t);
    });
}

void quitApplication()
{
    // The device service comes first, as it may have its own way to quit. The fallback ends the Qt
    // event loop with code 0 and has an effect only while that loop is running.
    if (auto *d = platform::Services::tryGet<platform::Device>())
        d->quit();
    else
        QCoreApplication::exit(0);
}

platform::Timers *timers()
{
    return platform::Services::get<platform::Timers>();
}

} // namespace views
