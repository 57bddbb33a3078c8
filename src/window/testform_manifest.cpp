#include "testform.h"

#include "filedownloader.h"
#include "launcherdialogs.h"
#include "manifest.h"
#include "manifestresult.h"
#include "ui_testform.h"
#include "weblink.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>
#include <QVector>

#include <iostream>

namespace {

void printLines(std::ostream& out, const QStringList& lines)
{
    for (const QString& line : lines)
        out << line.toLocal8Bit().constData() << std::endl;
}

void mergeInto(ClientCatalogue& catalogue, const ClientCatalogue& read)
{
    for (auto server = read.cbegin(); server != read.cend(); ++server) {
        for (auto client = server->cbegin(); client != server->cend(); ++client)
            catalogue[server.key()].insert(client.key(), client.value());
    }
}

void fill(News* records, const QVector<ManifestResult::NewsEntry>& entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        News& record = records[i];
        record.title = entries[i].title;
        record.description = entries[i].description;
        record.imageUrl = entries[i].imageUrl;
        record.newsUrl = entries[i].clickUrl;
        if (record.labelTitle)
            record.labelTitle->setText(record.title);
        if (record.labelSubtitle)
            record.labelSubtitle->setText(record.description);
    }
}

} // namespace

void testform::downloadInfo()
{
    infoDownloader = new FileDownloader(QUrl(infoUrl, QUrl::TolerantMode), this);
    connect(infoDownloader, SIGNAL(downloaded()), this, SLOT(loadInfo()));
}

void testform::loadInfo()
{
    // The access code filters the catalogue: until the credential store has
    // answered, the manifest waits (it stays in the downloader).
    if (accessCodePending()) {
        m_manifestWaitsForCode = true;
        return;
    }
    const QString text = decodeManifest(infoDownloader->downloadedData());
    // Nothing arrived: that is no manifest, so the copy of the last one stays
    // and the window keeps saying it is connecting.
    if (text.isEmpty())
        return;
    if (!saveOfflineCopy(DIR_OFFLINE, text))
        std::cerr << "Could not write the offline copy of the manifest" << std::endl;

    const ManifestResult manifest = readManifest(text, settings.auth);
    printLines(std::cout, manifest.elementNames);
    printLines(std::cerr, manifest.errorLines);
    if (manifest.launcherVersion > LAUNCHER_VERSION)
        announceOutdatedLauncher();

    mergeInto(clientInfos, manifest.catalogue);
    fill(homeNews, manifest.homeNews);
    fill(news, manifest.news);

    loadNews(false);
    createServerButtons();
    ui->labelConnecting->hide();
    restoreChoiceOrShowPanel();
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
