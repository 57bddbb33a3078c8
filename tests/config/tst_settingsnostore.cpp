/*
 * Checks where an access code ends up, and what the user is told, when no credential store
 * answers. The window tests prepare settings.txt in a TestWorkDir, build a testform on it, and
 * compare its settings, its notice label and the file afterwards. Log output is gathered from
 * init() to cleanup(), where it is searched for the codes used. The environment has to be complete
 * before the first window or store entry is built.
 */
#include "credentialstore.h"
#include "launcherresources.h"
#include "launcherrestart.h"
#include "messagecatcher.h"
#include "modalanswerer.h"
#include "secretprobes.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QSettings>
#include <QtTest>

#include <memory>

// The same launcher on a machine whose credential store cannot be reached:
// main() points the session bus nowhere before anything connects to it.
class SettingsNoStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void storeIsUnavailable();
    void fileCodeStaysInFile();
    void f12CodeKeptInMemory_data();
    void f12CodeKeptInMemory();
    void readFailureToldOnceAndNotAskedAgain();

private:
    // Renewed for each test and data row, so message counts start from zero each time.
    std::unique_ptr<MessageCatcher> m_messages;
};

namespace {

// The codes the tests use. cleanup() looks for exactly these in the log, so a new code used in a
// test has to be added here or it goes unnoticed.
const QStringList codes{QStringLiteral("R7-legacy"), QStringLiteral("R7-typed")};

// The notices are compared with the label in full, so a change of wording in the launcher has to
// be repeated here. This one belongs to a typed code that could not be stored.
const QString keptUntilClose = QStringLiteral(
    "Your access code could not be saved on this computer; it is kept until you close the "
    "launcher.");
const QString keptInFile =
    QStringLiteral("Your access code could not be moved to this computer's credential store; it "
                   "stays in the launcher's settings file for now.");
// Shown when the user clears the code but the store cannot confirm that its own entry is gone.
const QString notRemoved =
    QStringLiteral("Your access code could not be removed from this computer; it may come back "
                   "when the launcher starts again.");

const QString notRead = QStringLiteral(
    "Your access code could not be read from this computer's credential store, so the clients it "
    "unlocks are not shown.");

// A failing QCOMPARE returns from this helper only. The failure is recorded, but the calling test
// carries on.
void noFallbackFile()
{
    // The store library's insecure fallback would have written here.
    QCOMPARE(QSettings(CredentialStore::launcherService()).allKeys(), QStringList());
}

} // namespace

void SettingsNoStoreTest::initTestCase()
{
    initLauncherResources();
    // A loopback address keeps the windows built here away from any outside server.
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
    qputenv("KESTRUNE_CREDENTIAL_KEY",
            "Kestrune Online Launcher/access-code/config_settingsnostore");
}

void SettingsNoStoreTest::init()
{
    m_messages = std::make_unique<MessageCatcher>();
}

void SettingsNoStoreTest::cleanup()
{
    // The search must come before reset(), which throws the collected messages away.
    for (const QString& code : codes)
        QCOMPARE(m_messages->containing(code), QStringList());
    m_messages.reset();
}

void SettingsNoStoreTest::storeIsUnavailable()
{
    const CredentialStore store = CredentialStore::launcherEntry();
    QString code;
    QCOMPARE(store.read(&code), CredentialStore::ReadResult::Unavailable);
    QVERIFY(!store.write(QStringLiteral("R7-typed")));
    // An empty code has to fail as well, or clearing a code would look done although the store was
    // never reached.
    QVERIFY(!store.write(QString()));
    noFallbackFile();
    // Said once per failure on standard error, as a plain line.
    QVERIFY(!m_messages->containing(QStringLiteral("credential store unavailable")).isEmpty());
}

void SettingsNoStoreTest::fileCodeStaysInFile()
{
    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", "ServerA|Official|true|R7-legacy"));
    {
        testform w;
        // The code from the file is there as soon as the window is built, while the store's answer
        // arrives later through the event loop. The test waits for that answer before it writes.
        QCOMPARE(w.settings.auth, QStringLiteral("R7-legacy"));
        QTRY_VERIFY(!w.accessCodePending());
        w.settings.server = QStringLiteral("ServerB");
        w.writeSettings();
        // Not moved, so not removed: the choice is written, the code stays.
        QCOMPARE(dir.read("settings.txt"), QByteArray("ServerB|Official|true|R7-legacy"));
        QCOMPARE(w.ui->downloadProgressText->text(), keptInFile);

        // Told once, not at every write.
        w.ui->downloadProgressText->clear();
        // With the label emptied first, text found after the second write could only come from
        // that write.
        w.writeSettings();
        QCOMPARE(w.ui->downloadProgressText->text(), QString());
    }
    noFallbackFile();
    // The first window is gone by now, so this one starts from the file alone, as the next launch
    // would. It must find both the new server and the code that stayed.
    testform next;
    QCOMPARE(next.settings.auth, QStringLiteral("R7-legacy"));
    QCOMPARE(next.settings.server, QStringLiteral("ServerB"));
}

void SettingsNoStoreTest::f12CodeKeptInMemory_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("notice");

    QTest::newRow("no earlier code") << QByteArray("ServerA|Official|true|") << "R7-typed"
                                     << QByteArray("ServerA|Official|true|") << keptUntilClose;
    // The typed code cannot go anywhere safe; the one it replaces is not lost.
    QTest::newRow("over a code from the file")
        << QByteArray("ServerA|Official|true|R7-legacy") << "R7-typed"
        << QByteArray("ServerA|Official|true|R7-legacy") << keptUntilClose;
    // Clearing does succeed in the file: the fourth field is emptied. The notice is still needed
    // because the store might hold an entry that could not be removed.
    QTest::newRow("clearing a code from the file")
        << QByteArray("ServerA|Official|true|R7-legacy") << ""
        << QByteArray("ServerA|Official|true|") << notRemoved;
}

void SettingsNoStoreTest::f12CodeKeptInMemory()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, typed);
    QFETCH(QByteArray, after);
    QFETCH(QString, notice);

    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", before));
    int restarts = 0;
    // Counts restart requests instead of starting a process, and reports success as a real start
    // would. It refers to a local variable, so it must be taken out again before the function
    // ends.
    LauncherRestart::setStarter([&restarts](const QString&, const QStringList&) {
        ++restarts;
        return true;
    });
    {
        testform w;
        w.show();
        ModalAnswerer answers;
        // The answer is set up before the key press. The count is checked right after keyClick()
        // with no waiting, so the dialog has to be dealt with inside that call.
        answers.then([&typed](QWidget* modal) {
            if (auto* dialog = qobject_cast<QInputDialog*>(modal)) {
                dialog->setTextValue(typed);
                dialog->accept();
            } else {
                // Any other dialog is closed, so an unexpected one cannot leave the test hanging.
                modal->close();
            }
        });
        QTest::keyClick(&w, Qt::Key_F12);

        QCOMPARE(answers.answered(), 1);
        // No restart is offered: the new instance would not have the code.
        QCOMPARE(answers.unexpected(), QStringList());
        QCOMPARE(w.settings.auth, typed);
        QCOMPARE(w.ui->downloadProgressText->text(), notice);
        QCOMPARE(dir.read("settings.txt"), after);
        // Skipped when clearing, since a search for an empty string proves nothing.
        if (!typed.isEmpty())
            QCOMPARE(filesContaining(dir.path(), typed), QStringList());
    }
    LauncherRestart::setStarter(nullptr);
    QCOMPARE(restarts, 0);
    noFallbackFile();
}

void SettingsNoStoreTest::readFailureToldOnceAndNotAskedAgain()
{
    TestWorkDir dir;
    LauncherRestart::setStarter([](const QString&, const QStringList&) { return true; });
    {
        testform w;
        w.show();
        QTRY_VERIFY(!w.accessCodePending());
        QCOMPARE(w.ui->downloadProgressText->text(), notRead);
        const int asked = m_messages->containing(QStringLiteral("credential store")).size();
        // Shows that a failed request does leave a message. Without this, the equal counts at the
        // end could both be zero and mean nothing.
        QVERIFY(asked > 0);

        // Later writes neither say it again nor ask the failed store again.
        w.ui->downloadProgressText->clear();
        w.writeSettings();
        QCOMPARE(w.ui->downloadProgressText->text(), QString());
        ModalAnswerer answers;
        answers.then([](QWidget* modal) {
            if (auto* dialog = qobject_cast<QInputDialog*>(modal)) {
                dialog->setTextValue(QStringLiteral("R7-typed"));
                dialog->accept();
            } else {
                modal->close();
            }
        });
        QTest::keyClick(&w, Qt::Key_F12);
        QCOMPARE(answers.answered(), 1);
        QCOMPARE(w.ui->downloadProgressText->text(), keptUntilClose);
        // The typed code is kept in memory without another request to the store, so the number of
        // messages has not grown.
        QCOMPARE(m_messages->containing(QStringLiteral("credential store")).size(), asked);
    }
    LauncherRestart::setStarter(nullptr);
    noFallbackFile();
}

// Written out because QTEST_MAIN would create the application before the environment could be
// changed.
int main(int argc, char* argv[])
{
    // A bus address that cannot exist: every store job fails the way it does
    // on a desktop without a running keyring.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrune-test-bus");
    QApplication app(argc, argv);
    SettingsNoStoreTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsnostore.moc"
