#include "testform.h"

#include "clientfolders.h"
#include "clientselection.h"
#include "qgraphicsgloweffect.h"
#include "serverbutton.h"
#include "serverpanel.h"
#include "serverscrollarea.h"
#include "ui_testform.h"

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QSignalMapper>
#include <QSize>
#include <QVBoxLayout>

namespace {

QGraphicsEffect* markGlow(const QColor& colour)
{
    auto* glow = new QGraphicsGlowEffect;
    glow->setColor(colour);
    glow->setStrength(3);
    glow->setBlurRadius(12);
    return glow;
}

// A client button; only a client the server offers reacts to a click.
QPushButton* createClientButton(const QString& client, bool offered, QSignalMapper* mapper,
                                const QString& selection, const QSize& size)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setStyleSheet(clientButtonStyleSheet(client, offered, size));
    // What the rescale needs to give the button its sheet at another size.
    button->setProperty("panelClient", client);
    button->setProperty("panelOffered", offered);
    button->setProperty("panelSelection", selection);
    mapper->setMapping(button, selection);
    if (offered)
        QObject::connect(button, SIGNAL(clicked()), mapper, SLOT(map()));
    return button;
}

} // namespace

void testform::createServerButtons()
{
    // A later manifest rebuilds the panel from scratch.
    clearServerPanel();
    const QStringList names = panelServerOrder(clientInfos.keys());
    const PanelSpacing spacing = panelSpacingOf(ui->serverButtonsGroup);
    const bool scrolls = !panelColumnsFit(names.size(), ui->serverButtonsGroup->width(), spacing);
    serverLogoDesignSize = shownLogoSize(names.size(), scrolls, spacing.columnTopBottomMargins);
    // A window rescaled before the manifest came shows the panel at its size.
    const QSize logoSize = scaledServerLogoSize(appliedFactor);
    for (const QString& name : names) {
        auto* serverButton =
            new ServerButton(name, BASE_URL + name + QStringLiteral(".png"), logoSize);
        serverButtons.insert(name, serverButton);
        // A chosen server whose logo arrives later shows it then.
        connect(serverButton, &ServerButton::logoChanged, this, [this, name] {
            if (selectedClientInfo.server == name)
                showServerLogo();
        });
    }
    if (scrolls) {
        ServerScrollArea::placeOn(ui->serverButtonsGroup, names.size(), [this, names](int index) {
            return createServerColumn(names.at(index));
        });
        return;
    }
    auto* row = new QHBoxLayout;
    for (const QString& name : names)
        row->addWidget(createServerColumn(name), 0, Qt::AlignCenter);
    ui->serverButtonsGroup->setLayout(row);
}

// Everything an earlier build made: the columns (or the strip that scrolls
// them) with their mappers, and the server buttons with their downloaders.
// The panel's own widgets from the form stay.
void testform::clearServerPanel()
{
    if (QLayout* previous = ui->serverButtonsGroup->layout()) {
        while (QLayoutItem* item = previous->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete previous;
    }
    qDeleteAll(serverButtons);
    serverButtons.clear();
}

// One column at the window's current scale. A panel that fits builds every
// column at once; a strip builds each as it scrolls near the view.
QGroupBox* testform::createServerColumn(const QString& name)
{
    ServerButton* serverButton = serverButtons.value(name);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    // The margins it will have on the panel, already while it is a window.
    column->setContentsMargins(panelColumnMargins(ui->serverButtonsGroup));
    // Offline, the logo is the one cached by an earlier run.
    column->addWidget(serverButton->createButton(offline), 0, Qt::AlignTop);

    auto* mapper = new QSignalMapper(this);
    const QSize clientSize = panelClientButtonSize(appliedFactor);
    const QHash<QString, ClientInfo> clients = clientInfos.value(name);
    for (const QString& client : columnClientOrder(clients)) {
        QPushButton* button = createClientButton(client, clients.contains(client), mapper,
                                                 selectionText(name, client), clientSize);
        markPanelClient(button);
        column->addWidget(button, 0, Qt::AlignCenter);
    }
    connect(mapper, SIGNAL(mapped(QString)), this, SLOT(onServerSelect(QString)));

    auto* container = new QGroupBox;
    container->setStyleSheet(QStringLiteral("border: 0px solid black;"));
    container->setProperty("panelColumn", true);
    container->setLayout(column);
    container->setFixedHeight(panelColumnHeight(scaledServerLogoSize(appliedFactor), clientSize));
    // The column's mapper goes with it.
    connect(container, &QObject::destroyed, mapper, [mapper] { delete mapper; });
    // The logo button keeps the size it has with a logo, before one comes.
    container->ensurePolished();
    serverButton->fitLogoButton();
    return container;
}

void testform::on_btnSelectServer_clicked()
{
    markPanelChoices();
    ui->serverButtonsGroup->show();
}

// The panel shows which client is the current choice and which are already
// installed: a glow on the button, and its tooltip says it in words. A column
// built later, as the panel scrolls, is marked as it is made.
void testform::markPanelChoices()
{
    const QList<QPushButton*> buttons = ui->serverButtonsGroup->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        markPanelClient(button);
}

void testform::markPanelClient(QPushButton* button)
{
    if (!button->property("panelOffered").toBool())
        return;
    const QString selection = button->property("panelSelection").toString();
    const ClientInfo info =
        clientInfos.value(selectionServer(selection)).value(selectionClient(selection));
    const QString installed =
        isUsableSelection(info)
            ? bestInstalledVersion(listFolder(info.server + QLatin1Char('/') + info.client))
            : QString();
    const bool current = !selectedClientInfo.server.isEmpty() &&
                         info.server == selectedClientInfo.server &&
                         info.client == selectedClientInfo.client;
    button->setToolTip(
        panelClientToolTip(info.server, info.client, info.version, installed, current));
    switch (panelClientMark(current, installed)) {
    case PanelMark::Current:
        button->setGraphicsEffect(markGlow(QColor(255, 255, 255)));
        break;
    case PanelMark::Installed:
        button->setGraphicsEffect(markGlow(QColor(90, 230, 120)));
        break;
    case PanelMark::None:
        button->setGraphicsEffect(nullptr);
        break;
    }
}

void testform::onServerSelect(QString args)
{
    const QString server = selectionServer(args);
    const QString client = selectionClient(args);
    // Callers pass only offered pairs; anything else selects an empty record,
    // which the folder rules refuse to act on.
    selectedClientInfo = clientInfos[server][client];
    settings = rememberSelection(settings, server, client, ui->rememberCheckBox->isChecked());
    writeSettings();
    serverSelectCallback();
}

void testform::serverSelectCallback()
{
    ui->serverButtonsGroup->hide();
    showSelectedClient();
    ui->downloadProgressText->setText(QString());
    updateButtonStates(QStringLiteral("serverSelect"));
    applyOfflineButtons();
    on_btnHome_2_clicked();
}

// The chosen client's name, its version in the colour of its installation
// state, and its server's logo.
void testform::showSelectedClient()
{
    const QString installed = getInstalledVersion();
    const QString catalogue = selectedClientInfo.version;
    ui->labelClient->setText(selectedClientInfo.client.toUpper());
    ui->labelClientVersion->setText(QLatin1Char('(') + shownVersion(installed, catalogue) +
                                    QLatin1Char(')'));
    ui->labelClientVersion->setStyleSheet(
        versionLabelStyleSheet(versionColour(installed, catalogue)));
    ui->labelServer->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0);"));
    showServerLogo();
    ui->btnUpdate->setToolTip(updateToolTip(installed, catalogue));
}

void testform::showServerLogo()
{
    ServerButton* serverButton = serverButtons.value(selectedClientInfo.server);
    if (!serverButton)
        return;
    // Right after start the fetch may still be under way: the cache file of an
    // earlier run stands in for it.
    if (!serverButton->getPixmap())
        serverButton->load(true);
    // Kept for the top bar at every size, also once the panel has let go of
    // the server's column and its logo.
    const QPixmap* original = serverButton->getPixmap();
    if (original && !original->isNull())
        selectedServerOriginal = *original;
    const QPixmap logo = selectedServerLogo(ui->labelServer->size());
    if (!logo.isNull())
        ui->labelServer->setPixmap(logo);
}

void testform::on_rememberCheckBox_clicked()
{
    settings.rememberSettings = ui->rememberCheckBox->isChecked();
}
