/*
 * Pins down the one-line settings format: fields split at "|", holding a server, a client, a
 * remember flag and a code. The tests go from text to a SettingsLine, from a SettingsLine to text
 * and back, and from text through toSettings() to a Settings object. Each test function runs once
 * per row of its _data partner, and the column names there must match the names it fetches. Files
 * and shared state play no part, so a row does not depend on the rows before it.
 */
#include "settings.h"
#include "settingsline.h"

#include <QtTest>

class SettingsLineTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void formatRoundTrip_data();
    void formatRoundTrip();
    void toSettings_data();
    void toSettings();
};

void SettingsLineTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("code");

    QTest::newRow("as written") << "ServerA|Official|true|" << true << "ServerA"
                                << "Official" << true << "";
    QTest::newRow("restore off") << "ServerA|Beta|false|" << true << "ServerA"
                                 << "Beta" << false << "";
    // Three fields are enough: the last separator may be missing, and the code is then empty.
    QTest::newRow("three fields") << "ServerA|Official|true" << true << "ServerA"
                                  << "Official" << true << "";
    // The flag is compared as exact text. The third field here is "true" plus a line feed, which
    // is not "true", so the flag reads as false while the line stays valid.
    QTest::newRow("true with a line end") << "ServerA|Official|true\n"
                                          << true << "ServerA"
                                          << "Official" << false << "";
    // The comparison is case-sensitive, and text other than "true" turns the flag off without
    // making the line invalid.
    QTest::newRow("capitalised True") << "ServerA|Official|True|" << true << "ServerA"
                                      << "Official" << false << "";
    QTest::newRow("anything else") << "ServerA|Official|yes|" << true << "ServerA"
                                   << "Official" << false << "";
    QTest::newRow("clear-text code") << "ServerA|Official|true|s3cr3t" << true << "ServerA"
                                     << "Official" << true << "s3cr3t";
    // The text splits into six fields. The fourth is the code, and the last two are dropped rather
    // than joined to it.
    QTest::newRow("fields past the fourth")
        << "ServerA|Official|true|s3cr3t|extra|more" << true << "ServerA"
        << "Official" << true << "s3cr3t";
    // Validity depends on the number of fields and not on their content, so empty names pass.
    QTest::newRow("empty fields") << "||true|" << true << ""
                                  << "" << true << "";
    // With two fields the line is rejected as a whole: "a" is not kept as the server. The result
    // holds the defaults, which are empty strings and a remember flag of true.
    QTest::newRow("two fields") << "a|b" << false << ""
                                << "" << true << "";
    QTest::newRow("empty") << "" << false << ""
                           << "" << true << "";
    // The length of 10 is passed because the bytes contain a zero. Without it the conversion would
    // stop there, after 8 characters. There is no "|" in the data, so it counts as a single field
    // and is rejected.
    QTest::newRow("binary junk") << QString::fromLatin1("\x89PNG\r\n\x1a\n\x00\xff", 10) << false
                                 << ""
                                 << "" << true << "";
}

void SettingsLineTest::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(bool, remember);
    QFETCH(QString, code);

    const SettingsLine line = SettingsLine::parse(text);
    // The other fields are compared for rejected lines too, so a row also proves that nothing from
    // a bad line leaks into the result.
    QCOMPARE(line.valid, valid);
    QCOMPARE(line.server, server);
    QCOMPARE(line.client, client);
    QCOMPARE(line.rememberSettings, remember);
    QCOMPARE(line.code, code);
}

void SettingsLineTest::formatRoundTrip_data()
{
    // The text and the values read back have columns of their own, because a name holding the
    // separator does not come back as it went in.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("serverReadBack");
    QTest::addColumn<QString>("clientReadBack");
    QTest::addColumn<QString>("codeReadBack");

    QTest::newRow("remembered") << "ServerA"
                                << "Official" << true << ""
                                << "ServerA|Official|true|"
                                << "ServerA"
                                << "Official"
                                << "";
    QTest::newRow("not remembered") << "ServerA"
                                    << "Beta" << false << ""
                                    << "ServerA|Beta|false|"
                                    << "ServerA"
                                    << "Beta"
                                    << "";
    // Empty names still produce their separators, so "||true|" has enough fields to be valid when
    // read again.
    QTest::newRow("nothing chosen") << ""
                                    << "" << true << ""
                                    << "||true|"
                                    << ""
                                    << ""
                                    << "";
    // Blanks at either end belong to the name: neither format() nor parse() may trim them.
    QTest::newRow("blanks and accents") << " Serveur Été "
                                        << "Bêta 2" << true << ""
                                        << " Serveur Été |Bêta 2|true|"
                                        << " Serveur Été "
                                        << "Bêta 2"
                                        << "";
    // The code follows the last separator. With an empty code the text simply ends in that
    // separator, as in the rows above.
    QTest::newRow("code left in the file") << "ServerA"
                                           << "Official" << true << "legacy"
                                           << "ServerA|Official|true|legacy"
                                           << "ServerA"
                                           << "Official"
                                           << "legacy";
    // Not escaped: the name is cut at its "|" and the rest shifts along.
    QTest::newRow("pipe in a name") << "Left|Right"
                                    << "Official" << true << ""
                                    << "Left|Right|Official|true|"
                                    << "Left"
                                    << "Right"
                                    << "true";
}

void SettingsLineTest::formatRoundTrip()
{
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(bool, remember);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, serverReadBack);
    QFETCH(QString, clientReadBack);
    QFETCH(QString, codeReadBack);

    const QString formatted = SettingsLine(server, client, remember, code).format();
    QCOMPARE(formatted, text);
    // The flag read back is not compared. In the pipe row the fields are Left, Right, Official and
    // true, so "Official" lands in the flag's place and "true" becomes the code.
    const SettingsLine back = SettingsLine::parse(formatted);
    QVERIFY(back.valid);
    QCOMPARE(back.server, serverReadBack);
    QCOMPARE(back.client, clientReadBack);
    QCOMPARE(back.code, codeReadBack);
}

void SettingsLineTest::toSettings_data()
{
    // The stored code is handed to toSettings() as an argument, so the rows can pair any file text
    // with any stored code without a credential store.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("auth");

    // A remember flag of false is passed on, but it does not hold back the stored code.
    QTest::newRow("stored code, none in the file") << "ServerA|Official|false|"
                                                   << "stored"
                                                   << "ServerA" << false << "stored";
    // An empty stored code means there is none, and only then is the code from the file used.
    QTest::newRow("code only in the file") << "ServerA|Official|true|legacy"
                                           << ""
                                           << "ServerA" << true << "legacy";
    QTest::newRow("the store wins over the file") << "ServerA|Official|true|legacy"
                                                  << "stored"
                                                  << "ServerA" << true << "stored";
    // A rejected line still gives usable settings: an empty server, the flag at its default of
    // true, and the stored code, which does not depend on the file.
    QTest::newRow("unusable file, stored code") << "a|b"
                                                << "stored"
                                                << "" << true << "stored";
    QTest::newRow("empty file, nothing stored") << ""
                                                << ""
                                                << "" << true << "";
}

void SettingsLineTest::toSettings()
{
    QFETCH(QString, text);
    QFETCH(QString, storedCode);
    QFETCH(QString, server);
    QFETCH(bool, remember);
    QFETCH(QString, auth);

    // toSettings() is called on whatever parse() returns, without looking at valid first, so it
    // has to cope with rejected lines.
    const Settings settings = SettingsLine::parse(text).toSettings(storedCode);
    QCOMPARE(settings.server, server);
    QCOMPARE(settings.rememberSettings, remember);
    QCOMPARE(settings.auth, auth);
}

// No application object is created, so code tested here must not need an event loop.
QTEST_APPLESS_MAIN(SettingsLineTest)
#include "tst_settingsline.moc"
