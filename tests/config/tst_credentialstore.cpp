/*
 * Stores, reads and removes access codes through CredentialStore and checks the outcome in the
 * keyring itself, not only through the class. init() removes the shared entry before every test
 * function and data row, so no test depends on what an earlier one left. The round trip also looks
 * for copies of the code in files, settings and messages. launcherEntry() is different: it only
 * checks which service and key are chosen from the environment.
 */
#include "credentialstore.h"
#include "messagecatcher.h"
#include "secretprobes.h"
#include "testworkdir.h"

#include <QSettings>
#include <QtTest>

// Runs against the real keyring that scripts/test starts in a private D-Bus
// session.
class CredentialStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void roundTrip_data();
    void roundTrip();
    void missingEntry();
    void emptyCodeRemovesEntry();
    void entriesAreSeparate();
    void launcherEntry();

private:
    // The service is the launcher's own, so only the longer key below keeps these tests off the
    // launcher's real entry.
    const QString m_service = CredentialStore::launcherService();
    const QString m_key =
        QStringLiteral("Kestrune Online Launcher/access-code/config_credentialstore");
};

void CredentialStoreTest::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a missing tool gives one clear
    // message.
    QVERIFY2(!QStandardPaths::findExecutable("secret-tool").isEmpty(),
             "secret-tool (libsecret-tools) is needed to look into the keyring");
}

void CredentialStoreTest::init()
{
    // Writing an empty code is the way to remove an entry. It has to succeed when there is none
    // too, as before the first test.
    QVERIFY(CredentialStore(m_service, m_key).write(QString()));
}

void CredentialStoreTest::roundTrip_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("plain") << "R7-roundtrip";
    // The outer blanks show that nothing trims the code, and the other scripts that its encoding
    // survives both ways.
    QTest::newRow("blanks and other scripts") << " ünï cødé 密码 ";
    // 504 characters in all; the different tail would be missing if the code were cut.
    QTest::newRow("long") << QString(500, QLatin1Char('x')) + QStringLiteral("-end");
}

void CredentialStoreTest::roundTrip()
{
    QFETCH(QString, code);
    // Both stand before the write, so the checks at the end cover what write() and read() leave
    // behind.
    TestWorkDir dir;
    MessageCatcher messages;
    const CredentialStore store(m_service, m_key);
    QVERIFY(store.write(code));

    QString read;
    QCOMPARE(store.read(&read), CredentialStore::ReadResult::Found);
    QCOMPARE(read, code);
    // A second way into the keyring: a store that wrote to and read from the same wrong place
    // would pass read() alone.
    QString inKeyring;
    QVERIFY(keyringLookup(m_service, m_key, &inKeyring));
    QCOMPARE(inKeyring, code);

    // Held by the keyring only: no plain copy beside the launcher, none in a
    // settings file of the store library's fallback.
    QCOMPARE(filesContaining(dir.path(), code), QStringList());
    QCOMPARE(QSettings(m_service).allKeys(), QStringList());
    QCOMPARE(messages.containing(code), QStringList());
}

void CredentialStoreTest::missingEntry()
{
    // Filled beforehand to prove that read() clears the output when it finds nothing.
    QString code = QStringLiteral("left over");
    QCOMPARE(CredentialStore(m_service, m_key).read(&code), CredentialStore::ReadResult::NotFound);
    QCOMPARE(code, QString());
}

void CredentialStoreTest::emptyCodeRemovesEntry()
{
    const CredentialStore store(m_service, m_key);
    QVERIFY(store.write(QStringLiteral("R7-removed")));
    QVERIFY(store.write(QString()));
    QString inKeyring;
    QVERIFY(!keyringLookup(m_service, m_key, &inKeyring));
    // Removing what is not there is no failure.
    QVERIFY(store.write(QString()));
}

void CredentialStoreTest::entriesAreSeparate()
{
    const CredentialStore mine(m_service, m_key);
    // This key begins with the whole of the first one, so a lookup by prefix would mix the two up.
    const CredentialStore other(m_service, m_key + QStringLiteral("/other"));
    QVERIFY(mine.write(QStringLiteral("R7-mine")));
    QVERIFY(other.write(QStringLiteral("R7-other")));
    QString code;
    QCOMPARE(mine.read(&code), CredentialStore::ReadResult::Found);
    QCOMPARE(code, QStringLiteral("R7-mine"));
    // init() clears only m_key, so this entry is removed here; the reads after it show that the
    // first one stays.
    QVERIFY(other.write(QString()));
    QCOMPARE(mine.read(&code), CredentialStore::ReadResult::Found);
    QCOMPARE(code, QStringLiteral("R7-mine"));
}

void CredentialStoreTest::launcherEntry()
{
    // The variable is put back before the first QCOMPARE, because a failing comparison returns at
    // once and would leave it changed.
    const QByteArray saved = qgetenv("KESTRUNE_CREDENTIAL_KEY");
    qunsetenv("KESTRUNE_CREDENTIAL_KEY");
    const CredentialStore real = CredentialStore::launcherEntry();
    qputenv("KESTRUNE_CREDENTIAL_KEY", "Kestrune Online Launcher/staging");
    const CredentialStore staging = CredentialStore::launcherEntry();
    if (saved.isEmpty())
        qunsetenv("KESTRUNE_CREDENTIAL_KEY");
    else
        qputenv("KESTRUNE_CREDENTIAL_KEY", saved);

    QCOMPARE(real.service(), QStringLiteral("Kestrune Online Launcher"));
    // Windows names a credential by its key alone: it must name the launcher.
    QCOMPARE(real.key(), QStringLiteral("Kestrune Online Launcher/access-code"));
    // The variable replaces the whole key and leaves the service alone.
    QCOMPARE(staging.service(), real.service());
    QCOMPARE(staging.key(), QStringLiteral("Kestrune Online Launcher/staging"));
}

QTEST_GUILESS_MAIN(CredentialStoreTest)
#include "tst_credentialstore.moc"
