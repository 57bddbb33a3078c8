#include "testform.h"

#include "clientfolders.h"
#include "downloadmanager.h"
#include "launcherdialogs.h"
#include "manifest.h"
#include "manifestfetch.h"
#include "manifestresult.h"
#include "scalerules.h"
#include "ui_testform.h"
#include "weblink.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QUrl>
#include <QVector>

#include <iostream>

namespace {

void printLines(std::ostream& out, const QStringList& lines)
{
    for (const QString& line : lines)
        out << line.toLocal8Bit().constData() << std::endl;
}

// Every slot gets its entry, or an empty one: a newer manifest with fewer
// slides or tiles leaves nothing of the older one behind.
void fill(News* records, int count, const QVector<ManifestResult::NewsEntry>& entries)
{
    for (int i = 0; i < count; ++i) {
        const ManifestResult::NewsEntry entry = entries.value(i);
        News& record = records[i];
        record.title = entry.title;
        record.description = entry.description;
        record.imageUrl = entry.imageUrl;
        record.newsUrl = entry.clickUrl;
        if (record.labelTitle)
            record.labelTitle->setText(record.title);
        if (record.labelSubtitle)
            record.labelSubtitle->setText(record.description);
    }
}

const char* const unreachableText = "The launcher server cannot be reached.";

QString offlineLineText(bool withCatalogue, const QString& untrusted)
{
    const QString why = untrusted.isEmpty()
                            ? QStringLiteral("Offline: the launcher server cannot be reached.")
                            : QStringLiteral("Offline: ") + untrusted;
    return why + (withCatalogue ? QStringLiteral(" Installed clients can be played.")
                                : QStringLiteral(" Click here to try again."));
}

} // namespace

void testform::downloadInfo()
{
    manifestFetch = new ManifestFetch(QUrl(infoUrl, QUrl::TolerantMode), DIR_OFFLINE, this);
    // The code in force when the answer is read decides which clients unlock.
    manifestFetch->setAccessCode([this] { return settings.auth; });
    connect(manifestFetch, &ManifestFetch::arrived, this,
            QOverload<const ManifestFetch::Arrival&>::of(&testform::loadInfo));
    connect(manifestFetch, &ManifestFetch::failed, this, &testform::showServerUnreachable);
    manifestFetch->start();
}

// Under every page and over the server panel, where the player looks first;
// a click asks the server again at once. Made when first needed, so the form
// of a launcher that is online is the designed one; it scales with the rest.
void testform::createOfflineLine()
{
    const QString name = QStringLiteral("btnOffline");
    offlineLine = new QPushButton(ui->mainwindow);
    offlineLine->setObjectName(name);
    offlineLine->setFlat(true);
    offlineLine->setCursor(Qt::PointingHandCursor);
    offlineLine->setToolTip(QStringLiteral("Try to reach the launcher server now"));
    offlineLine->setStyleSheet(QStringLiteral("QPushButton { color: rgb(255,196,92); border: none; "
                                              "text-align: left; font: 15px \"Lato\"; }"));
    const QRect design(67, 532, 640, 22);
    offlineLine->setGeometry(design);
    widths[name] = design.width();
    heights[name] = design.height();
    xs[name] = design.x();
    ys[name] = design.y();
    fontSizes[name] = 15;
    const QSize shown(prevWidth, prevHeight);
    if (shown != QSize(W, H))
        rescaleWidget(offlineLine, scaleFactor(shown, QSize(W, H), QSize(W, H)));
    connect(offlineLine, &QPushButton::clicked, this, [this] { manifestFetch->retryNow(); });
}

void testform::loadInfo(const ManifestFetch::Arrival& arrival)
{
    // The access code filters the catalogue: until the credential store has
    // answered, the manifest waits, and is read again with the code.
    if (accessCodePending()) {
        waitingArrival = arrival;
        m_manifestWaitsForCode = true;
        return;
    }
    const ManifestResult& manifest = arrival.manifest.read;
    printLines(std::cout, manifest.elementNames);
    printLines(std::cerr, manifest.errorLines);
    // An old copy may name a newer launcher that the server no longer does.
    if (arrival.isFromServer() && manifest.launcherVersion > LAUNCHER_VERSION &&
        !outdatedAnnounced) {
        outdatedAnnounced = true;
        announceOutdatedLauncher();
    }
    const bool first = manifestsApplied++ == 0;
    offline = !arrival.isFromServer();
    noteUntrusted(offline ? arrival.transfer : TransferResult());

    clientInfos = manifest.catalogue;
    fill(homeNews, numSlides, manifest.homeNews);
    fill(news, numNews, manifest.news);
    // Offline, the pictures come from their cache files; online they are
    // fetched, asked for only if changed since those files were written.
    if (first)
        loadNews(offline);
    else
        reloadNews(offline);
    createServerButtons();
    ui->labelConnecting->hide();
    showOfflineLine();
    if (first)
        restoreChoiceOrShowPanel();
    else
        keepSelection();
}

void testform::loadInfo()
{
    if (!waitingArrival)
        return;
    manifestFetch->readAgain(*waitingArrival);
    waitingArrival.reset();
}

// The publisher's key refused what the server sent: the window says so
// instead of blaming the network.
void testform::noteUntrusted(const TransferResult& why)
{
    untrustedManifest = why.kind == TransferResult::Kind::Untrusted ? why.reason : QString();
}

void testform::showServerUnreachable(const TransferResult& why)
{
    noteUntrusted(why);
    // A manifest in force (the offline copy) keeps the window as it is.
    if (manifestsApplied > 0)
        return;
    ui->labelConnecting->setText(untrustedManifest.isEmpty() ? QString::fromLatin1(unreachableText)
                                                             : untrustedManifest);
    showOfflineLine();
}

void testform::showOfflineLine()
{
    const bool shown = (offline || manifestsApplied == 0);
    if (!offlineLine && !shown)
        return;
    if (!offlineLine)
        createOfflineLine();
    offlineLine->setText(offlineLineText(manifestsApplied > 0, untrustedManifest));
    offlineLine->setVisible(shown);
    if (shown)
        offlineLine->raise();
}

void testform::applyOfflineButtons()
{
    // Nothing can be fetched: only what is installed is offered.
    if (!offline)
        return;
    ui->btnDownload->setEnabled(false);
    ui->btnUpdate->setEnabled(false);
}

QString testform::trimString(QString q)
{
    return trimLeadingQuestionMark(q);
}

void testform::announceOutdatedLauncher()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Your current launcher is outdated! Please download a new one!"),
                    QMessageBox::Ok);
    styleLauncherDialog(&box);
    box.exec();
    // The same check as the news links: only a web page goes to the browser.
    openWebLink(WEBSITE_URL);
    // Takes effect when control returns to the event loop.
    QApplication::quit();
}

void testform::restoreChoiceOrShowPanel()
{
    const QString selection = rememberedSelection(settings, clientInfos);
    if (selection.isEmpty())
        ui->serverButtonsGroup->show();
    else
        onServerSelect(selection);
}

// A later manifest keeps what the player chose while it is still offered, and
// leaves a running download or unpack alone.
void testform::keepSelection()
{
    if (!isUsableSelection(selectedClientInfo)) {
        // Nothing chosen yet: the remembered choice may be offered now.
        const QString selection = rememberedSelection(settings, clientInfos);
        if (!selection.isEmpty())
            onServerSelect(selection);
        return;
    }
    const bool busy = downloadManager && downloadManager->isBusy();
    const QHash<QString, ClientInfo> clients = clientInfos.value(selectedClientInfo.server);
    if (!clients.contains(selectedClientInfo.client)) {
        forgetSelection(busy);
        return;
    }
    selectedClientInfo = clients.value(selectedClientInfo.client);
    showSelectedClient();
    if (!busy) {
        updateButtonStates(QStringLiteral("serverSelect"));
        applyOfflineButtons();
    }
}

// The chosen client is offered no more: nothing is left to act on, and the
// player picks again. A download under way finishes with its own record.
void testform::forgetSelection(bool downloadRunning)
{
    selectedClientInfo = ClientInfo();
    ui->labelClient->clear();
    ui->labelClientVersion->clear();
    ui->labelServer->clear();
    if (downloadRunning)
        return;
    for (QPushButton* button : {ui->btnPlay, ui->btnPlay_2, ui->btnUpdate, ui->btnDownload})
        button->hide();
    ui->serverButtonsGroup->show();
}
