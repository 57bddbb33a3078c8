/*
 * Takes the selected client from a download request to a started program. Both download buttons
 * lead through requestDownload() to downloadClient(), which builds a fresh DownloadManager; its
 * signals then drive the status text, the progress bar and finally updateFinished(). The player
 * may select another client while a download runs, so installingClient keeps a copy of the
 * requested one: messages, clean-up and the success check use that copy, while buttons, labels and
 * play follow selectedClientInfo.
 */
#include "testform.h"

#include "buttonstates.h"
#include "clientfolders.h"
#include "clientinstall.h"
#include "clientselection.h"
#include "clientstarter.h"
#include "downloadmanager.h"
#include "downloadrules.h"
#include "launcherdialogs.h"
#include "ui_testform.h"
#include "unzip.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <cstdio>

// Download, update and play of the selected client. The rules live in
// src/install; these members connect them to the form.

bool testform::unzip2Folder(QString file, QString folder, QObject* parent, QString password)
{
    return Unzip::run(file, folder, password, parent);
}

void testform::on_btnDownload_clicked()
{
    requestDownload();
}

void testform::on_btnUpdate_clicked()
{
    requestDownload();
}

// Checks before calling downloadClient(), which checks again for itself because it is public.
// Without this first check a refused request would still switch the buttons to the progress state.
void testform::requestDownload()
{
    if (!canStartDownload())
        return;
    downloadClient();
    updateButtonStates(QStringLiteral("updateProgress"));
}

bool testform::canStartDownload() const
{
    if (!isUsableSelection(selectedClientInfo))
        return false;
    // A second download's clean-up would delete the running one's archive.
    if (downloadManager && downloadManager->isBusy()) {
        std::fprintf(stderr, "A client download is already running; the new request is refused.\n");
        return false;
    }
    return true;
}

void testform::downloadClient()
{
    if (!canStartDownload())
        return;
    // Covers the archives of every client in the catalogue, not just the selected one, so it must
    // come after the busy check and before the new manager starts.
    deleteInstallationFiles();
    // The access code is handed over only for a client whose record has a non-empty auth field;
    // others get an empty password.
    const QString password = selectedClientInfo.auth.isEmpty() ? QString() : settings.auth;
    // The previous manager is idle: nothing of it is needed any more.
    if (downloadManager)
        downloadManager->deleteLater();
    // getParentDir() also creates the server and client folders if they are missing, so the
    // manager is given a folder path that has been prepared.
    downloadManager =
        new DownloadManager(this, selectedClientInfo.version, getParentDir(), password);
    // Set before the first downloadLabel() call below, which reads both fields; otherwise the
    // status would name the previous download.
    installingClient = selectedClientInfo;
    changedFilesOnly = false;

    ui->downloadProgressBar->setValue(0);
    ui->downloadProgressBar->show();
    showDownloadStatus(downloadLabel());
    // These two connections are matched by name at run time: renaming a signal or slot still
    // compiles but leaves it unconnected. All connections are made before append(), so nothing
    // emitted while the download starts is lost.
    connect(downloadManager, SIGNAL(updateProgress(QString, int)), this,
            SLOT(updateProgress(QString, int)));
    connect(downloadManager, SIGNAL(updateFinished()), this, SLOT(updateFinished()));
    connect(downloadManager, &DownloadManager::installing, this, &testform::showInstalling);
    connect(downloadManager, &DownloadManager::retrying, this, &testform::showRetrying);
    connect(downloadManager, &DownloadManager::resuming, this, &testform::showResuming);
    connect(downloadManager, &DownloadManager::updatingChangedFiles, this,
            &testform::showChangedFilesUpdate);
    connect(downloadManager, &DownloadManager::downloadingWholeArchive, this,
            &testform::showWholeArchiveDownload);
    downloadManager->append(QUrl(selectedClientInfo.url, QUrl::TolerantMode),
                            selectedClientInfo.size, selectedClientInfo.sha256,
                            selectedClientInfo.filesSha256);
}

// Keeps the text as well as showing it, so updateButtonStates() can put it back when the player
// selects a client during the download.
void testform::showDownloadStatus(const QString& text)
{
    downloadStatus = text;
    ui->downloadProgressText->setText(text);
}

void testform::updateProgress(QString msg, int prog)
{
    // Named after the client being downloaded, whatever is selected meanwhile.
    showDownloadStatus(downloadLabel() + QStringLiteral(": ") + msg);
    ui->downloadProgressBar->show();
    ui->downloadProgressBar->setValue(prog);
    // Applied on every report because the selection may have changed since the last one; each call
    // also reads the installed version from disk again.
    updateButtonStates(QStringLiteral("updateProgress"));
}

QString testform::downloadLabel() const
{
    return DownloadRules::statusLabel(installingClient, changedFilesOnly);
}

void testform::showRetrying(const QString& text)
{
    showDownloadStatus(downloadLabel() + QStringLiteral(": ") + text);
}

void testform::showResuming(qint64 kept, qint64 total)
{
    showDownloadStatus(downloadLabel() + QStringLiteral(": ") +
                       DownloadRules::resumingText(kept, total));
}

void testform::showChangedFilesUpdate(qint64 toFetch, qint64 archiveSize)
{
    // Must precede downloadLabel(), whose wording depends on this flag. showWholeArchiveDownload()
    // resets it in the same order.
    changedFilesOnly = true;
    showDownloadStatus(downloadLabel() + QStringLiteral(": ") +
                       DownloadRules::changedFilesText(toFetch, archiveSize));
}

void testform::showWholeArchiveDownload()
{
    changedFilesOnly = false;
    showDownloadStatus(downloadLabel());
}

void testform::showInstalling()
{
    showDownloadStatus(QStringLiteral("Installing ") +
                       DownloadRules::clientLabel(installingClient));
}

void testform::updateFinished()
{
    // sender() is null when this is called directly and not through a signal; the current manager
    // is used then.
    auto* manager = qobject_cast<DownloadManager*>(sender());
    if (!manager)
        manager = downloadManager;
    const TransferResult result = manager ? manager->lastResult() : TransferResult();
    // Success needs both the manager's word and the version folder on disk, because the older
    // versions are deleted on the strength of it.
    const bool succeeded =
        manager && manager->lastSucceeded() &&
        QFileInfo(ClientInstall::versionFolderPath(installingClient.server + QLatin1Char('/') +
                                                       installingClient.client,
                                                   installingClient.version))
            .isDir();

    downloadStatus.clear();
    ui->downloadProgressBar->hide();
    if (succeeded)
        deleteOlderVersionsOf(installingClient);
    // Read after the clean-up, and for the selected client, which need not be the one just
    // downloaded. The message below names installingClient, while the labels describe the
    // selection.
    const QString installed = getInstalledVersion();
    const QString shown =
        selectedClientInfo.version.isEmpty() ? installed : selectedClientInfo.version;
    ui->downloadProgressText->setText(
        succeeded ? QStringLiteral("Download finished: version ") + installingClient.version
                  : DownloadRules::failedText(result.reason.isEmpty()
                                                  ? QStringLiteral("the client was not installed")
                                                  : result.reason));
    ui->labelClient->setText(selectedClientInfo.client.toUpper());
    ui->labelClientVersion->setText(QLatin1Char('(') + shown + QLatin1Char(')'));
    ui->labelClientVersion->setStyleSheet(
        versionLabelStyleSheet(versionColour(installed, selectedClientInfo.version)));
    deleteInstallationFiles();
    // After a failure the player may try again at once.
    updateButtonStates(succeeded ? QStringLiteral("updateFinished")
                                 : QStringLiteral("downloadFailed"));
}

// deleteOlderVersions() works on selectedClientInfo, so the finished client is swapped in for the
// call and the player's choice put back. Nothing that returns early or runs the event loop may
// come between the two assignments.
void testform::deleteOlderVersionsOf(const ClientInfo& client)
{
    // The selection may have changed while the download ran.
    const ClientInfo current = selectedClientInfo;
    selectedClientInfo = client;
    deleteOlderVersions();
    selectedClientInfo = current;
}

bool testform::isDownloadRunning() const
{
    return downloadManager && downloadManager->isBusy();
}

// Compares server and client but not version: a later manifest can change the selected record's
// version while the same client is still being installed.
bool testform::isBeingInstalled(const ClientInfo& client) const
{
    return isDownloadRunning() && client.server == installingClient.server &&
           client.client == installingClient.client;
}

void testform::updateButtonStates(QString state)
{
    ButtonStates::Busy busy = ButtonStates::Busy::Idle;
    if (isDownloadRunning())
        busy = isBeingInstalled(selectedClientInfo) ? ButtonStates::Busy::SelectedClient
                                                    : ButtonStates::Busy::OtherClient;
    const ButtonStates states =
        ButtonStates::decide(getInstalledVersion(), selectedClientInfo.version, state, busy);
    // The order must match the indexes ButtonStates::decide() uses for its enabled and visible
    // arrays.
    QPushButton* const buttons[ButtonStates::ButtonCount] = {ui->btnPlay, ui->btnPlay_2,
                                                             ui->btnUpdate, ui->btnDownload};
    for (int i = 0; i < ButtonStates::ButtonCount; ++i) {
        // Keep leaves the button's enabled state as it was; visibility is set every time.
        if (states.enabled[i] != ButtonStates::Enabled::Keep)
            buttons[i]->setEnabled(states.enabled[i] == ButtonStates::Enabled::Yes);
        buttons[i]->setVisible(states.visible[i]);
    }
    // Other states leave the text alone, so with "downloadFailed" the reason updateFinished() has
    // just written stays readable.
    if (state != QLatin1String("serverSelect"))
        return;
    // A new selection clears the text; a running download's stays in view.
    if (busy != ButtonStates::Busy::Idle)
        ui->downloadProgressText->setText(downloadStatus);
    else
        showResumableDownload();
}

void testform::showResumableDownload()
{
    if (!isUsableSelection(selectedClientInfo))
        return;
    const qint64 kept =
        DownloadManager::keptBytes(getParentDir(), QUrl(selectedClientInfo.url, QUrl::TolerantMode),
                                   selectedClientInfo.size, selectedClientInfo.sha256);
    if (kept > 0)
        ui->downloadProgressText->setText(DownloadRules::resumableText(selectedClientInfo, kept));
}

void testform::play(QString clientFilter)
{
    const QString installed = getInstalledVersion();
    ui->downloadProgressText->setText(QStringLiteral("Client version: ") + installed);
    if (!isUsableSelection(selectedClientInfo))
        return;
    if (clientFilter.isEmpty())
        clientFilter = QStringLiteral("*.exe");
    // With nothing installed, the empty version makes getClientDir() fall back to the selected
    // version's folder.
    const QString executable = ClientStarter::firstMatch(getClientDir(installed), clientFilter);
    if (executable.isEmpty())
        return;
    if (ClientStarter::isRunning(executable)) {
        ui->downloadProgressText->setText(QStringLiteral("Client version ") + installed +
                                          QStringLiteral(" is already running"));
        return;
    }
    if (!ClientStarter::start(executable)) {
        std::fprintf(stderr, "Cannot start '%s'\n", qPrintable(executable));
        ui->downloadProgressText->setText(QStringLiteral("Cannot start client version ") +
                                          installed);
    }
}

void testform::on_btnPlay_clicked()
{
    playSelected();
}

void testform::on_btnPlay_2_clicked()
{
    playSelected();
}

// Only an install of this same client blocks playing; a download for another one does not. "Beta"
// asks for an engine first, and the answer becomes the file filter: OpenGL, for example, looks for
// "*_gl.exe".
void testform::playSelected()
{
    if (!isUsableSelection(selectedClientInfo))
        return;
    // Its version may be removed under it any moment.
    if (isBeingInstalled(selectedClientInfo)) {
        std::fprintf(stderr, "The client is being installed; it is not started meanwhile.\n");
        return;
    }
    if (selectedClientInfo.client == QLatin1String("Beta")) {
        QMessageBox box;
        box.setWindowTitle(tr("Graphics engine"));
        box.setText(QStringLiteral("Choose your graphics engine:"));
        QAbstractButton* directX = box.addButton(tr("DirectX"), QMessageBox::YesRole);
        QAbstractButton* openGL = box.addButton(tr("OpenGL"), QMessageBox::NoRole);
        // Closing the box (its cross, Escape) is this button: it starts nothing.
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
        styleLauncherDialog(&box);
        box.exec();
        if (box.clickedButton() == directX)
            play(QStringLiteral("*_dx.exe"));
        else if (box.clickedButton() == openGL)
            play(QStringLiteral("*_gl.exe"));
        return;
    }
    // If the folder is gone, the buttons are worked out anew from what is on disk; the empty state
    // leaves the status text unchanged.
    if (QFileInfo(getClientDir(getInstalledVersion())).isDir())
        play();
    else
        updateButtonStates(QString());
}
