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
#include <QEventLoop>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

void testform::loadSettings()
{
    QString text;
    const bool haveFile = SettingsFile::read(DIR_SETTINGS, &text);
    const SettingsLine line = haveFile ? SettingsLine::parse(text) : SettingsLine();
    settings = line.toSettings(QString());
    m_fileCode = settings.auth;
    // Without a usable file the box keeps the state the form gave it.
    if (line.valid)
        ui->rememberCheckBox->setChecked(settings.rememberSettings);

    // The store may take a while (it may start first, or ask the player to
    // unlock it): the window appears meanwhile, and the code is applied when
    // the answer comes.
    m_storeReadPending = true;
    CredentialStore::launcherEntry().readLater(
        this, [this](CredentialStore::ReadResult result, const QString& code) {
            applyStoredCode(result, code);
        });
}

bool testform::accessCodePending() const
{
    return m_storeReadPending;
}

void testform::applyStoredCode(CredentialStore::ReadResult result, const QString& code)
{
    m_storeReadPending = false;
    if (m_settleLoop)
        m_settleLoop->quit();
    const bool found = result == CredentialStore::ReadResult::Found;
    m_storeKnown = result != CredentialStore::ReadResult::Unavailable;
    m_storeFailed = !m_storeKnown;
    m_storedCode = code;
    settings.auth = AccessCode::codeAfterRead(settings.auth, found, code, m_codeChangedThisRun);
    // With a code in the store, a clear-text one in the file has had its day:
    // the next write leaves the field empty.
    if (found)
        m_fileCode.clear();
    if (m_storeFailed && !m_readNoticeShown) {
        m_readNoticeShown = true;
        ui->downloadProgressText->setText(
            tr("Your access code could not be read from this computer's credential store, so "
               "the clients it unlocks are not shown."));
    }
    // The rest runs from the event loop: the store does not take a new job
    // from inside the answer to the last one.
    QTimer::singleShot(0, this, [this] {
        if (m_writeAfterRead) {
            m_writeAfterRead = false;
            writeSettings();
        }
        // A manifest that arrived first waited for the code that filters it.
        if (m_manifestWaitsForCode) {
            m_manifestWaitsForCode = false;
            loadInfo();
        }
    });
}

void testform::settleStoreRead()
{
    if (!m_storeReadPending)
        return;
    // Only when the player types a code within the first moments: whether a
    // restart can be offered depends on what the store then holds. The
    // read's own time-out bounds the wait.
    QEventLoop loop;
    m_settleLoop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_settleLoop = nullptr;
}

void testform::writeSettings()
{
    if (m_storeReadPending) {
        // What the store holds is not known yet: the file is written now,
        // keeping any code it has, and the store once it has answered.
        m_writeAfterRead = true;
        m_codeSaved = false;
        writeSettingsFile();
        return;
    }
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
    // A store that failed once in this run is not asked again: every write
    // would wait for it in vain.
    if (m_storeFailed)
        return false;
    m_storeKnown = CredentialStore::launcherEntry().write(settings.auth);
    m_storeFailed = !m_storeKnown;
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

    settleStoreRead();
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
