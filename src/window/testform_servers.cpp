#include "testform.h"

#include "batchedpaint.h"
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
#include <QStyle>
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
                                const QString& selection)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setStyleSheet(clientButtonStyleSheet(client, offered));
    // What the rescale needs to give the button its sheet at another size.
    button->setProperty("panelClient", client);
    button->setProperty("panelOffered", offered);
    button->setProperty("panelSelection", selection);
    mapper->setMapping(button, selection);
    if (offered)
        QObject::connect(button, SIGNAL(clicked()), mapper, SLOT(map()));
    return button;
}

// The margins and spacing the panel's layouts take from the style.
PanelSpacing panelSpacingOf(const QWidget* panel)
{
    const QStyle* style = panel->style();
    const auto metric = [&](QStyle::PixelMetric which) {
        return style->pixelMetric(which, nullptr, panel);
    };
    PanelSpacing spacing;
    // The row lies on the panel and each column on a group box inside it:
    // both are child widgets and take the same margins.
    spacing.rowMargins = metric(QStyle::PM_LayoutLeftMargin) + metric(QStyle::PM_LayoutRightMargin);
    spacing.columnMargins = spacing.rowMargins;
    spacing.columnTopBottomMargins =
        metric(QStyle::PM_LayoutTopMargin) + metric(QStyle::PM_LayoutBottomMargin);
    spacing.columnSpacing = metric(QStyle::PM_LayoutHorizontalSpacing);
    if (spacing.columnSpacing < 0)
        spacing.columnSpacing = style->layoutSpacing(QSizePolicy::GroupBox, QSizePolicy::GroupBox,
                                                     Qt::Horizontal, nullptr, panel);
    return spacing;
}

} // namespace

void testform::createServerButtons()
{
    // A later manifest rebuilds the panel from scratch.
    clearServerPanel();
    const QStringList names = panelServerOrder(clientInfos.keys());
    const PanelSpacing spacing = panelSpacingOf(ui->serverButtonsGroup);
    const bool scrolls = !panelColumnsFit(names.size(), ui->serverButtonsGroup->width(), spacing);
    const QSize logoSize = shownLogoSize(names.size(), scrolls, spacing.columnTopBottomMargins);
    serverLogoDesignSize = logoSize;
    auto* row = new QHBoxLayout;
    QSize logoButtonSize;
    for (const QString& name : names)
        row->addWidget(createServerColumn(name, logoSize, &logoButtonSize), 0, Qt::AlignCenter);
    if (scrolls)
        ServerScrollArea::placeOn(ui->serverButtonsGroup, row);
    else
        ui->serverButtonsGroup->setLayout(row);
    // A window rescaled before the manifest came shows the panel at its size.
    rescaleServerPanel(appliedFactor);
    // Thousands of columns are painted together, not one by one.
    BatchedPaint::over(ui->serverButtonsGroup);
}

// Everything an earlier build made: the columns (or the strip that scrolls
// them), their mappers and the server buttons with their downloaders. The
// panel's own widgets from the form stay.
void testform::clearServerPanel()
{
    if (QLayout* previous = ui->serverButtonsGroup->layout()) {
        while (QLayoutItem* item = previous->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete previous;
    }
    qDeleteAll(serverMappers);
    serverMappers.clear();
    qDeleteAll(serverButtons);
    serverButtons.clear();
}

QGroupBox* testform::createServerColumn(const QString& name, const QSize& logoSize,
                                        QSize* logoButtonSize)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* mapper = new QSignalMapper(this);
    serverMappers.append(mapper);

    auto* serverButton = new ServerButton(name, BASE_URL + name + QStringLiteral(".png"), logoSize);
    // Offline, the logo is the one cached by an earlier run.
    serverButton->load(offline);
    serverButtons.insert(name, serverButton);
    // A chosen server whose logo arrives later shows it then.
    connect(serverButton, &ServerButton::logoChanged, this, [this, name] {
        if (selectedClientInfo.server == name)
            showServerLogo();
    });
    column->addWidget(serverButton->getButton(), 0, Qt::AlignTop);

    const QHash<QString, ClientInfo> clients = clientInfos.value(name);
    for (const QString& client : columnClientOrder(clients)) {
        QPushButton* button = createClientButton(client, clients.contains(client), mapper,
                                                 selectionText(name, client));
        column->addWidget(button, 0, Qt::AlignCenter);
    }
    connect(mapper, SIGNAL(mapped(QString)), this, SLOT(onServerSelect(QString)));

    auto* container = new QGroupBox;
    container->setStyleSheet(QStringLiteral("border: 0px solid black;"));
    container->setProperty("panelColumn", true);
    container->setLayout(column);
    container->setFixedHeight(panelColumnHeight(logoSize));
    // Every logo button is alike: the first one, styled, tells their size.
    if (!logoButtonSize->isValid()) {
        container->ensurePolished();
        *logoButtonSize = serverButton->logoButtonSize();
    }
    serverButton->holdLogoSize(*logoButtonSize);
    return container;
}

void testform::on_btnSelectServer_clicked()
{
    markPanelChoices();
    ui->serverButtonsGroup->show();
}

// The panel shows which client is the current choice and which are already
// installed: a glow on the button, and its tooltip says it in words.
void testform::markPanelChoices()
{
    const QList<QPushButton*> buttons = ui->serverButtonsGroup->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (!button->property("panelOffered").toBool())
            continue;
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
    const QPixmap logo = selectedServerLogo(ui->labelServer->size());
    if (!logo.isNull())
        ui->labelServer->setPixmap(logo);
}

void testform::on_rememberCheckBox_clicked()
{
    settings.rememberSettings = ui->rememberCheckBox->isChecked();
}
