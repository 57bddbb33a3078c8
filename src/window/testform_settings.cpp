#include "testform.h"

#include "accesscode.h"
#include "credentialstore.h"
#include "launcherdialogs.h"
#include "launcherrestart.h"
#include "settingsfile.h"
#include "settingsline.h"
#include "ui_testform.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

void testform::loadSettings()
{
    QString stored;
    const auto answer = CredentialStore::launcherEntry().read(&stored);
    m_storeKnown = answer != CredentialStore::ReadResult::Unavailable;
    m_storedCode = stored;

    QString text;
    const bool haveFile = SettingsFile::read(DIR_SETTINGS, &text);
    const SettingsLine line = haveFile ? SettingsLine::parse(text) : SettingsLine();
    settings = line.toSettings(stored);
    if (settings.auth != stored)
        m_fileCode = settings.auth;
    // Without a usable file the box keeps the state the form gave it.
    if (line.valid)
        ui->rememberCheckBox->setChecked(settings.rememberSettings);
}

void testform::writeSettings()
{
    // The store goes first: only once it holds the code may a clear-text
    // copy in the file go.
    m_codeSaved = storeAccessCode();
    writeSettingsFile();
    if (!m_codeSaved && !settings.auth.isEmpty())
        showStoreNoticeOnce();
}

bool testform::storeAccessCode()
{
    switch (
        AccessCode::storeStep(m_storeKnown, m_storedCode, settings.auth, m_codeChangedThisRun)) {
    case AccessCode::StoreStep::Nothing:
        return true;
    case AccessCode::StoreStep::LeaveAlone:
        return false;
    case AccessCode::StoreStep::Write:
        break;
    }
    m_storeKnown = CredentialStore::launcherEntry().write(settings.auth);
    if (m_storeKnown)
        m_storedCode = settings.auth;
    return m_storeKnown;
}

void testform::writeSettingsFile()
{
    const QString kept = AccessCode::fourthField(m_fileCode, settings.auth, m_codeSaved);
    if (m_codeSaved)
        m_fileCode.clear();
    const SettingsLine line(settings.server, settings.client, settings.rememberSettings, kept);
    QString error;
    // The next write tries again; the player need not act on this.
    if (!SettingsFile::write(DIR_SETTINGS, line.format(), &error))
        qWarning().noquote() << error;
}

void testform::showStoreNoticeOnce()
{
    if (m_storeNoticeShown)
        return;
    m_storeNoticeShown = true;
    QString notice;
    if (settings.auth.isEmpty())
        notice = tr("Your access code could not be removed from this computer; it may come back "
                    "when the launcher starts again.");
    else if (settings.auth == m_fileCode)
        notice = tr("Your access code could not be moved to this computer's credential store; "
                    "it stays in the launcher's settings file for now.");
    else
        notice = tr("Your access code could not be saved on this computer; it is kept until you "
                    "close the launcher.");
    ui->downloadProgressText->setText(notice);
}

bool testform::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F12) {
        askForAccessCode();
        return true;
    }
    return QMainWindow::event(e);
}

void testform::askForAccessCode()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Authentication"));
    dialog.setLabelText(tr("Enter your custom authentication code:"));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    styleLauncherDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString code = dialog.textValue();
    if (code == settings.auth)
        return;

    settings.auth = code;
    m_codeChangedThisRun = true;
    m_storeNoticeShown = false; // this change deserves its own answer
    writeSettings();
    if (!m_codeSaved) {
        // A restart now would lose the change, so none is offered.
        showStoreNoticeOnce();
        return;
    }
    if (!askToRestart())
        return;
    QApplication::quit();
    if (!LauncherRestart::startNewInstance())
        qWarning().noquote() << "could not start the launcher again";
}

bool testform::askToRestart()
{
    QMessageBox box;
    box.setWindowTitle(tr("Restart"));
    box.setText(tr("The authentication code has been modified."));
    box.setInformativeText(
        tr("The launcher must be restarted for it to take effect, do you want to do it now?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    styleLauncherDialog(&box);
    return box.exec() == QMessageBox::Yes;
}
