/*
 * Checks how the settings window, testform, loads, saves and changes its choices and the access
 * code. The choices live in settings.txt in the work directory, as fields separated by "|", while
 * the code belongs in the keyring and stays in the file's fourth field only until the store has
 * it. The store answers through the event loop, so tests wait until accessCodePending() is false
 * before they rely on the code. The keyring entry is shared by the tests, so init() empties it
 * before each one and cleanup() looks for leaked codes afterwards. Dialogs are answered by
 * handlers queued in advance, and restarts are recorded, not carried out.
 */
#include "credentialstore.h"
#include "launcherresources.h"
#include "launcherrestart.h"
#include "launcherserver.h"
#include "messagecatcher.h"
#include "modalanswerer.h"
#include "secretprobes.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// An argument the test runner does not know: the restart must pass it on.
const char restartMarker[] = "--restart-marker";

// Holds what the dialog showed while it was open, since the test can compare only after it has
// closed. The handler fills it with a braced list, so the order of the members matters.
struct InputDialogSeen
{
    QString title;
    QString label;
    QString initialText;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    bool modal = false;
    QWidget* parent = nullptr;
};

struct MessageBoxSeen
{
    QString text;
    QString informative;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
};

// Types the code into the access-code dialog (or cancels it) and notes what it showed.
ModalAnswerer::Handler typeCode(const QString& code, bool accept, InputDialogSeen* seen)
{
    // The code is captured by value but seen is a plain pointer, so the struct must live until the
    // handler has run.
    return [code, accept, seen](QWidget* modal) {
        // An unexpected window is closed so that its loop ends and the test goes on; the noted
        // title then fails the comparison.
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        if (!dialog) {
            seen->title = QStringLiteral("not an input dialog");
            modal->close();
            return;
        }
        *seen = {dialog->windowTitle(),  dialog->labelText(), dialog->textValue(),
                 dialog->textEchoMode(), dialog->isModal(),   dialog->parentWidget()};
        // Set after the snapshot above, so initialText shows what the dialog offered by itself.
        dialog->setTextValue(code);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    };
}

// Notes the message box, then clicks the given button, which ends its loop. The box must offer
// that button, because QMessageBox::button() returns null for one it does not have.
ModalAnswerer::Handler press(QMessageBox::StandardButton button, MessageBoxSeen* seen)
{
    return [button, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            seen->text = QStringLiteral("not a message box");
            modal->close();
            return;
        }
        // Null when the box has no default button; NoButton is recorded then.
        QPushButton* preferred = box->defaultButton();
        *seen = {box->text(), box->informativeText(), box->standardButtons(),
                 preferred ? box->standardButton(preferred) : QMessageBox::NoButton,
                 box->parentWidget()};
        box->button(button)->click();
    };
}

// Records the starts the launcher asks for instead of starting anything.
struct RestartRecorder
{
    // The starter is one global hook and the lambda keeps this object's address, so use one
    // recorder at a time and do not copy it. Returning true reports the start as successful.
    RestartRecorder()
    {
        LauncherRestart::setStarter([this](const QString& program, const QStringList& args) {
            ++starts;
            this->program = program;
            arguments = args;
            return true;
        });
    }
    // Removes the hook, which would otherwise point to a destroyed recorder.
    ~RestartRecorder() { LauncherRestart::setStarter(nullptr); }
    int starts = 0;
    QString program;
    QStringList arguments;
};

} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadSettings_data();
    void loadSettings();
    void writeRoundTrip_data();
    void writeRoundTrip();
    void clearTextCodeMovesToStore();
    void closeButtonWrites();
    void f12WithoutChange_data();
    void f12WithoutChange();
    void f12NewCodeThenNo_data();
    void f12NewCodeThenNo();
    void f12NewCodeThenYesRestarts();
    void storeReadDoesNotHoldUpTheWindow();
    void guardedClientsAppearWithTheStoredCode();
    void codeTypedBeforeTheStoreAnswers();
    void writeBeforeTheStoreAnswers();

private:
    CredentialStore store() const { return CredentialStore::launcherEntry(); }
    QString storedInKeyring(bool* present = nullptr) const;
    void noSecretAnywhere(const TestWorkDir& dir, const QString& code);

    std::unique_ptr<MessageCatcher> m_messages;
    // Codes that must not turn up in any caught message. A test adds its codes itself; one that is
    // not listed here is not looked for.
    QStringList m_codesOfThisTest;
};

void SettingsTest::initTestCase()
{
    initLauncherResources();
    // Nothing listens there: the window must not reach out anywhere real.
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
    // An entry of this test's own, so parallel tests never see its codes.
    qputenv("KESTRUNE_CREDENTIAL_KEY", "Kestrune Online Launcher/access-code/config_settings");
    // If this fails, Qt Test skips the test functions, so a missing tool is reported once at the
    // start.
    QVERIFY2(!QStandardPaths::findExecutable("secret-tool").isEmpty(),
             "secret-tool (libsecret-tools) is needed to look into the keyring");
}

// Runs before each test function and each data row. Writing an empty code removes the entry, and
// the result shows at the same time whether a keyring is running.
void SettingsTest::init()
{
    QVERIFY2(store().write(QString()), "the keyring of scripts/test is not running");
    // Made after the entry is cleared, so only messages from the test itself are searched.
    m_messages = std::make_unique<MessageCatcher>();
    m_codesOfThisTest.clear();
}

void SettingsTest::cleanup()
{
    // The access code never reaches standard error or the store library's messages.
    for (const QString& code : qAsConst(m_codesOfThisTest))
        QCOMPARE(m_messages->containing(code), QStringList());
    m_messages.reset();
}

// Reads the entry with keyringLookup() instead of through the window. The present flag tells a
// missing entry from an empty one, as the returned string is empty for both.
QString SettingsTest::storedInKeyring(bool* present) const
{
    QString secret;
    const bool found = keyringLookup(store().service(), store().key(), &secret);
    if (present)
        *present = found;
    return secret;
}

// Looks in the work directory's files and in the QSettings store named after the service, which
// must hold no keys at all. A failing QCOMPARE leaves only this helper: the test is marked as
// failed, but the caller goes on.
void SettingsTest::noSecretAnywhere(const TestWorkDir& dir, const QString& code)
{
    QCOMPARE(filesContaining(dir.path(), code), QStringList());
    QCOMPARE(QSettings(store().service()).allKeys(), QStringList());
}

// The fields are server, client, remember and an old clear-text code. With no file the names are
// empty and remember is true.
void SettingsTest::loadSettings_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("auth");

    QTest::newRow("first start") << false << QByteArray() << ""
                                 << ""
                                 << "" << true << "";
    QTest::newRow("first start, stored code") << false << QByteArray() << "R7-stored"
                                              << ""
                                              << "" << true << "R7-stored";
    QTest::newRow("remembered choice") << true << QByteArray("ServerA|Official|true|") << ""
                                       << "ServerA"
                                       << "Official" << true << "";
    QTest::newRow("restore off") << true << QByteArray("ServerA|Beta|false|") << "R7-stored"
                                 << "ServerA"
                                 << "Beta" << false << "R7-stored";
    // The third field must be exactly "true". Here it is "true" plus a line end, so remember is
    // off, although server and client are still taken.
    QTest::newRow("true and a line end") << true << QByteArray("ServerA|Official|true\n") << ""
                                         << "ServerA"
                                         << "Official" << false << "";
    QTest::newRow("true with a carriage return")
        << true << QByteArray("ServerA|Official|true\r\n") << ""
        << "ServerA"
        << "Official" << false << "";
    QTest::newRow("capitalised True") << true << QByteArray("ServerA|Official|True|") << ""
                                      << "ServerA"
                                      << "Official" << false << "";
    // The clear-text code counts only while the store is empty; in the next row the stored one
    // wins.
    QTest::newRow("clear-text code, store empty")
        << true << QByteArray("ServerA|Official|true|R7-legacy") << ""
        << "ServerA"
        << "Official" << true << "R7-legacy";
    QTest::newRow("clear-text code, store holds one")
        << true << QByteArray("ServerA|Official|true|R7-legacy") << "R7-stored"
        << "ServerA"
        << "Official" << true << "R7-stored";
    // Fields after the fourth are ignored: the code is R7-legacy, not "R7-legacy|x|y".
    QTest::newRow("extra fields") << true << QByteArray("ServerA|Official|true|R7-legacy|x|y") << ""
                                  << "ServerA"
                                  << "Official" << true << "R7-legacy";
    // Two fields are too few, so not even ServerA is taken and the defaults stay. The stored code
    // does not depend on the file and is still loaded.
    QTest::newRow("two fields") << true << QByteArray("ServerA|Official") << "R7-stored"
                                << ""
                                << "" << true << "R7-stored";
    QTest::newRow("empty file") << true << QByteArray() << ""
                                << ""
                                << "" << true << "";
    // The length 17 is given because the data contains zero bytes; without it the array would end
    // after the first 8.
    QTest::newRow("binary file") << true << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17)
                                 << ""
                                 << ""
                                 << "" << true << "";
}

void SettingsTest::loadSettings()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, file);
    QFETCH(QString, stored);
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(bool, remember);
    QFETCH(QString, auth);
    m_codesOfThisTest << "R7-stored"
                      << "R7-legacy";

    TestWorkDir dir;
    if (hasFile)
        QVERIFY(dir.write("settings.txt", file));
    // An empty string in this column leaves the store without an entry.
    QVERIFY(store().write(stored));

    testform w;
    // The store answers through the event loop, after construction.
    QTRY_VERIFY(!w.accessCodePending());
    QCOMPARE(w.settings.server, server);
    QCOMPARE(w.settings.client, client);
    QCOMPARE(w.settings.rememberSettings, remember);
    QCOMPARE(w.settings.auth, auth);
    QCOMPARE(w.ui->rememberCheckBox->isChecked(), remember);
    // Reading changes nothing on disk.
    QCOMPARE(QFile::exists(dir.filePath("settings.txt")), hasFile);
    if (hasFile)
        QCOMPARE(dir.read("settings.txt"), file);
    // No status text appears, not even for a malformed file.
    QCOMPARE(w.ui->downloadProgressText->text(), QString());
}

// The expected files end with an empty fourth field even in rows with a code, because the code
// must go to the keyring.
void SettingsTest::writeRoundTrip_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("remembered, no code")
        << "ServerA"
        << "Official" << true << "" << QByteArray("ServerA|Official|true|");
    QTest::newRow("not remembered, with code")
        << "ServerA"
        << "Beta" << false << "R7-written" << QByteArray("ServerA|Beta|false|");
    // The file is written in the local 8-bit encoding, so the expected bytes are converted the
    // same way.
    QTest::newRow("accented names")
        << "Serveur Été"
        << "Bêta" << true << "R7-written" << QString("Serveur Été|Bêta|true|").toLocal8Bit();
}

void SettingsTest::writeRoundTrip()
{
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(bool, remember);
    QFETCH(QString, auth);
    QFETCH(QByteArray, file);
    m_codesOfThisTest << "R7-written";

    TestWorkDir dir;
    {
        // The inner scope destroys this window before the checks, so the second window below can
        // know the values only from the file and the keyring.
        testform w;
        QTRY_VERIFY(!w.accessCodePending());
        w.settings = Settings(server, client, remember, auth);
        w.writeSettings();
    }
    QCOMPARE(dir.read("settings.txt"), file);
    bool present = false;
    QCOMPARE(storedInKeyring(&present), auth);
    // An empty code leaves no entry at all, not an entry with an empty value.
    QCOMPARE(present, !auth.isEmpty());
    if (!auth.isEmpty())
        noSecretAnywhere(dir, auth);

    testform next;
    QTRY_VERIFY(!next.accessCodePending());
    QCOMPARE(next.settings.server, server);
    QCOMPARE(next.settings.client, client);
    QCOMPARE(next.settings.rememberSettings, remember);
    QCOMPARE(next.settings.auth, auth);
    QCOMPARE(next.ui->rememberCheckBox->isChecked(), remember);
}

void SettingsTest::clearTextCodeMovesToStore()
{
    const QString code = QStringLiteral("R7-migrated");
    m_codesOfThisTest << code;
    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", "ServerA|Official|true|R7-migrated"));
    {
        testform w;
        // The code from the file is usable at once, before the store has answered.
        QCOMPARE(w.settings.auth, code);
        QTRY_VERIFY(!w.accessCodePending());
        // The store has answered that it is empty by now, so this write moves the code there and
        // blanks the fourth field.
        w.writeSettings();
        QCOMPARE(w.ui->downloadProgressText->text(), QString());
    }
    QCOMPARE(dir.read("settings.txt"), QByteArray("ServerA|Official|true|"));
    QCOMPARE(storedInKeyring(), code);
    noSecretAnywhere(dir, code);

    testform next;
    QTRY_VERIFY(!next.accessCodePending());
    QCOMPARE(next.settings.auth, code);
}

void SettingsTest::closeButtonWrites()
{
    TestWorkDir dir;
    testform w;
    w.show();
    w.settings = Settings(QStringLiteral("ServerA"), QStringLiteral("Official"), true);
    // The click is queued and runs once exec() below processes events; clicked earlier, it would
    // come before there is a loop to end.
    QTimer::singleShot(0, w.ui->btnClose, &QPushButton::click);
    // If the close button does not end the loop, this does so after 20 seconds with 99, and the
    // comparison with 0 fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
    guard.start(20000);
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(dir.read("settings.txt"), QByteArray("ServerA|Official|true|"));
}

// Three ways to leave the code as it is: cancelling with another code typed, entering the same
// code, and confirming an empty field when there was no code.
void SettingsTest::f12WithoutChange_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");

    QTest::newRow("cancel") << "R7-current"
                            << "R7-other" << false;
    QTest::newRow("same code") << "R7-current"
                               << "R7-current" << true;
    QTest::newRow("still no code") << ""
                                   << "" << true;
}

void SettingsTest::f12WithoutChange()
{
    QFETCH(QString, current);
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    m_codesOfThisTest << "R7-current"
                      << "R7-other";

    TestWorkDir dir;
    QVERIFY(store().write(current));
    testform w;
    w.show();
    QTRY_VERIFY(!w.accessCodePending());
    QCOMPARE(w.settings.auth, current);

    RestartRecorder restarts;
    InputDialogSeen dialog;
    ModalAnswerer answers;
    // Queued before the key press, because keyClick() returns only after the dialog's own loop has
    // ended.
    answers.then(typeCode(typed, accept, &dialog));
    QTest::keyClick(&w, Qt::Key_F12);

    QCOMPARE(answers.answered(), 1);
    QCOMPARE(answers.unexpected(), QStringList()); // no message box
    QCOMPARE(dialog.title, QStringLiteral("Authentication"));
    QCOMPARE(dialog.label, QStringLiteral("Enter your custom authentication code:"));
    // The field starts empty although a code may be set, so the present code is not revealed, not
    // even by its length.
    QCOMPARE(dialog.initialText, QString());
    QCOMPARE(dialog.echo, QLineEdit::Password);
    QVERIFY(dialog.modal);
    QCOMPARE(dialog.parent, static_cast<QWidget*>(&w));

    QCOMPARE(w.settings.auth, current);
    // An unchanged code causes no write, so the file does not come into being.
    QVERIFY(!QFile::exists(dir.filePath("settings.txt")));
    QCOMPARE(storedInKeyring(), current);
    QCOMPARE(restarts.starts, 0);
}

// Clearing an existing code is a change too. It asks the same question and removes the keyring
// entry.
void SettingsTest::f12NewCodeThenNo_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("new code") << "R7-typed";
    QTest::newRow("code cleared") << "";
}

void SettingsTest::f12NewCodeThenNo()
{
    QFETCH(QString, typed);
    m_codesOfThisTest << "R7-typed"
                      << "R7-before"
                      << "R7-legacy";

    TestWorkDir dir;
    // A stored code and a stale clear-text one: both give way to the typed one.
    QVERIFY(store().write(QStringLiteral("R7-before")));
    QVERIFY(dir.write("settings.txt", "ServerA|Official|false|R7-legacy"));
    {
        testform w;
        w.show();
        QTRY_VERIFY(!w.accessCodePending());
        // The stored code has already won over R7-legacy from the file, so the typed one is
        // compared with R7-before.
        QCOMPARE(w.settings.auth, QStringLiteral("R7-before"));

        RestartRecorder restarts;
        InputDialogSeen dialog;
        MessageBoxSeen box;
        ModalAnswerer answers;
        // Answers are used in the order they are queued: the code dialog comes first, the restart
        // question second.
        answers.then(typeCode(typed, true, &dialog));
        answers.then(press(QMessageBox::No, &box));
        // Through a child that has no use for the key: it reaches the window.
        QTest::keyClick(w.ui->rememberCheckBox, Qt::Key_F12);

        QCOMPARE(answers.answered(), 2);
        QCOMPARE(answers.unexpected(), QStringList());
        QCOMPARE(box.text, QStringLiteral("The authentication code has been modified."));
        QCOMPARE(box.informative, QStringLiteral("The launcher must be restarted for it to take "
                                                 "effect, do you want to do it now?"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.defaultButton, QMessageBox::Yes);
        QCOMPARE(box.parent, nullptr);

        // "No" declines only the restart. The new code is in force and saved all the same, as the
        // file and keyring checks below show.
        QCOMPARE(w.settings.auth, typed);
        QCOMPARE(restarts.starts, 0);
        QCOMPARE(w.ui->downloadProgressText->text(), QString());
    }
    // The old clear-text code is gone from the file, whether a new code was typed or the field was
    // left empty.
    QCOMPARE(dir.read("settings.txt"), QByteArray("ServerA|Official|false|"));
    bool present = false;
    QCOMPARE(storedInKeyring(&present), typed);
    QCOMPARE(present, !typed.isEmpty());
    if (!typed.isEmpty())
        noSecretAnywhere(dir, typed);

    testform next;
    QTRY_VERIFY(!next.accessCodePending());
    QCOMPARE(next.settings.auth, typed);
}

void SettingsTest::f12NewCodeThenYesRestarts()
{
    const QString code = QStringLiteral("R7-restart");
    m_codesOfThisTest << code;
    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", "ServerA|Official|true|"));
    testform w;
    w.show();

    RestartRecorder restarts;
    InputDialogSeen dialog;
    MessageBoxSeen box;
    ModalAnswerer answers;
    answers.then(typeCode(code, true, &dialog));
    answers.then(press(QMessageBox::Yes, &box));
    // The key press has to happen inside exec(), because a quit asked for before the loop runs
    // would have no effect.
    QTimer::singleShot(0, &w, [&w] { QTest::keyClick(&w, Qt::Key_F12); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
    guard.start(20000);

    // The quit the launcher asks for ends this loop with 0.
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(answers.answered(), 2);
    QCOMPARE(restarts.starts, 1);
    QCOMPARE(restarts.program, QCoreApplication::applicationFilePath());
    // The first argument is the program itself, which is passed separately, so the comparison
    // leaves it out.
    QCOMPARE(restarts.arguments, QCoreApplication::arguments().mid(1));
    // Without the marker both lists could be empty, and the comparison above would prove nothing.
    QVERIFY(restarts.arguments.contains(QLatin1String(restartMarker)));
    // Everything is saved before the new instance reads it.
    QCOMPARE(dir.read("settings.txt"), QByteArray("ServerA|Official|true|"));
    QCOMPARE(storedInKeyring(), code);
    noSecretAnywhere(dir, code);
}

void SettingsTest::storeReadDoesNotHoldUpTheWindow()
{
    const QString code = QStringLiteral("R7-later");
    m_codesOfThisTest << code;
    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", "ServerA|Official|true|"));
    QVERIFY(store().write(code));
    // No events are processed between the constructor and the next checks, so the store's answer
    // cannot slip in before them.
    testform w;
    // Built without waiting for the store: the file is read, the code is not yet.
    QVERIFY(w.accessCodePending());
    QCOMPARE(w.settings.server, QStringLiteral("ServerA"));
    QCOMPARE(w.settings.auth, QString());
    w.show();
    // Waiting here runs the event loop, which delivers the code without any action by the user.
    QTRY_COMPARE(w.settings.auth, code);
    QVERIFY(!w.accessCodePending());
    QCOMPARE(w.ui->downloadProgressText->text(), QString());
}

void SettingsTest::guardedClientsAppearWithTheStoredCode()
{
    const QString code = QStringLiteral("R7-guarded");
    m_codesOfThisTest << code;
    QTemporaryDir served;
    // The manifest carries the SHA-1 of the code's UTF-8 bytes as lower-case hex, never the code
    // itself. Only Beta has such an auth value; Official is open.
    const QByteArray digest =
        QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha1).toHex();
    QVERIFY(LauncherServer::writeManifest(
        served.path(), "<launcher version=\"1\">"
                       "<client server=\"Aurora\" name=\"Official\" version=\"1.0\" "
                       "url=\"http://127.0.0.1:9/a.zip\"/>"
                       "<client server=\"Aurora\" name=\"Beta\" version=\"2.0\" "
                       "url=\"http://127.0.0.1:9/b.zip\" auth=\"" +
                           digest + "\"/></launcher>"));
    LauncherServer server(served.path());
    QVERIFY(server.isRunning());
    // The window takes the base address during construction, so the variable is changed just
    // before and put back right after. The tests that follow again point at a port where nothing
    // listens.
    const QByteArray savedBase = qgetenv("KESTRUNE_BASE_URL");
    qputenv("KESTRUNE_BASE_URL", server.url().toString().toUtf8());

    TestWorkDir dir;
    QVERIFY(store().write(code));
    testform w;
    qputenv("KESTRUNE_BASE_URL", savedBase);
    w.show();
    // The connecting label disappears when the client list is ready, so the list is read only
    // after that.
    QTRY_VERIFY_WITH_TIMEOUT(w.ui->labelConnecting->isHidden(), 15000);
    QStringList clients = w.clientInfos.value(QStringLiteral("Aurora")).keys();
    clients.sort();
    // Beta must be listed beside Official, which shows that the stored code was known when the
    // list was filled.
    QCOMPARE(clients, QStringList({QStringLiteral("Beta"), QStringLiteral("Official")}));
}

// The store holds R7-stored, and R7-typed is entered while that answer is still on its way. The
// typed code must win in the window and in the keyring.
void SettingsTest::codeTypedBeforeTheStoreAnswers()
{
    m_codesOfThisTest << "R7-stored"
                      << "R7-typed";
    TestWorkDir dir;
    QVERIFY(store().write(QStringLiteral("R7-stored")));
    {
        testform w;
        w.show();
        QVERIFY(w.accessCodePending());
        RestartRecorder restarts;
        InputDialogSeen dialog;
        MessageBoxSeen box;
        ModalAnswerer answers;
        answers.then(typeCode(QStringLiteral("R7-typed"), true, &dialog));
        answers.then(press(QMessageBox::No, &box));
        // The dialog's own loop lets the store's answer in: it must not undo
        // what the player typed.
        QTest::keyClick(&w, Qt::Key_F12);
        QCOMPARE(answers.answered(), 2);
        QVERIFY(!w.accessCodePending());
        QCOMPARE(w.settings.auth, QStringLiteral("R7-typed"));
    }
    // Checked after the window is gone: the typed code has replaced the old entry and was not only
    // kept in memory.
    QCOMPARE(storedInKeyring(), QStringLiteral("R7-typed"));
}

// Writes while the store is still silent. The first write takes the new server name but keeps
// R7-early in the file, since dropping it then could lose the only copy. Once the store has
// answered, a second write blanks the field without a further call.
void SettingsTest::writeBeforeTheStoreAnswers()
{
    const QString code = QStringLiteral("R7-early");
    m_codesOfThisTest << code;
    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", "ServerA|Official|true|R7-early"));
    testform w;
    QVERIFY(w.accessCodePending());
    // Changed while the answer is pending, to show that ordinary choices do not have to wait for
    // the store.
    w.settings.server = QStringLiteral("ServerB");
    // Written without waiting; the clear-text code stays until the store has it.
    w.writeSettings();
    QCOMPARE(dir.read("settings.txt"), QByteArray("ServerB|Official|true|R7-early"));
    // The store's answer completes the write.
    QTRY_COMPARE(dir.read("settings.txt"), QByteArray("ServerB|Official|true|"));
    QCOMPARE(storedInKeyring(), code);
    QCOMPARE(w.ui->downloadProgressText->text(), QString());
}

// A main of its own, so that the application gets one argument more than the test runner.
// QApplication keeps references to the count and the array, so both are declared before it and
// outlive it.
int main(int argc, char* argv[])
{
    std::vector<char*> appArgv(argv, argv + argc);
    // A writable copy, because argv holds char* and the marker is const. sizeof counts the ending
    // zero, so the copy is a complete string.
    char marker[sizeof restartMarker];
    std::copy(std::begin(restartMarker), std::end(restartMarker), marker);
    appArgv.push_back(marker);
    // Taken before the closing null pointer is added, so the count covers real arguments only.
    int appArgc = int(appArgv.size());
    appArgv.push_back(nullptr);
    QApplication app(appArgc, appArgv.data());
    // The runner below gets the original argv without the marker, as Qt Test stops at an option it
    // does not know.
    SettingsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
