#include "testform.h"

#include "clientselection.h"
#include "serverbutton.h"
#include "serverpanel.h"
#include "ui_testform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalMapper>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// A client button; only a client the server offers reacts to a click.
QPushButton* createClientButton(const QString& client, bool offered, QSignalMapper* mapper,
                                const QString& selection)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setStyleSheet(clientButtonStyleSheet(client, offered));
    mapper->setMapping(button, selection);
    if (offered)
        QObject::connect(button, SIGNAL(clicked()), mapper, SLOT(map()));
    return button;
}

QPixmap scaledTo(const QPixmap& picture, const QLabel* label)
{
    if (picture.isNull())
        return QPixmap();
    return picture.scaled(label->width(), label->height(), Qt::IgnoreAspectRatio,
                          Qt::FastTransformation);
}

} // namespace

void testform::createServerButtons()
{
    if (ui->serverButtonsGroup->layout()) {
        std::fprintf(stderr, "The server panel is already built; it is not built twice.\n");
        return;
    }
    auto* row = new QHBoxLayout;
    const QStringList names = panelServerOrder(clientInfos.keys());
    for (const QString& name : names)
        row->addWidget(createServerColumn(name, names.size()), 0, Qt::AlignCenter);
    ui->serverButtonsGroup->setLayout(row);
}

QGroupBox* testform::createServerColumn(const QString& name, int serverCount)
{
    const QSize logoSize = panelLogoSize(serverCount);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* mapper = new QSignalMapper(this);

    auto* serverButton = new ServerButton(name, BASE_URL + name + QStringLiteral(".png"), logoSize);
    serverButton->load(false);
    serverButtons.insert(name, serverButton);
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
    container->setLayout(column);
    container->setFixedHeight(panelColumnHeight(logoSize));
    return container;
}

void testform::on_btnSelectServer_clicked()
{
    ui->serverButtonsGroup->show();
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
    const QString installed = getInstalledVersion();
    const QString catalogue = selectedClientInfo.version;
    ui->labelClient->setText(selectedClientInfo.client.toUpper());
    ui->labelClientVersion->setText(QLatin1Char('(') + shownVersion(installed, catalogue) +
                                    QLatin1Char(')'));
    ui->labelClientVersion->setStyleSheet(
        versionLabelStyleSheet(versionColour(installed, catalogue)));
    ui->labelServer->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0);"));
    showServerLogo();
    ui->downloadProgressText->setText(QString());
    updateButtonStates(QStringLiteral("serverSelect"));
    on_btnHome_2_clicked();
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
    if (const QPixmap* logo = serverButton->getPixmap())
        ui->labelServer->setPixmap(scaledTo(*logo, ui->labelServer));
}

void testform::on_rememberCheckBox_clicked()
{
    settings.rememberSettings = ui->rememberCheckBox->isChecked();
}
