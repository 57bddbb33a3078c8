/*
 * Sends manifests through a full round trip: writeManifest turns a document into bytes,
 * decodeManifest and readManifest turn these back into a result, and the tests compare the two
 * ends. fullRelease supplies a document with clients, dates and news, while the other tests set
 * just the fields they are about. The tests share no state, so their order does not matter.
 */
#include "manifest.h"
#include "manifesttrust.h"
#include "manifestwriter.h"

#include <QtTest>

namespace {

ManifestResult::NewsEntry entry(const QString& title, const QString& description = "Text")
{
    // Escaping changes markup characters but leaves spaces, so "Slide 1" gives an image address
    // ending in "Slide 1.png", while a title with & puts "&amp;" into the address, whose own
    // ampersand must survive the trip as well.
    return {title, description, "https://cdn.example/" + title.toHtmlEscaped() + ".png",
            "https://www.example/" + title.toHtmlEscaped()};
}

ManifestDocument fullRelease()
{
    ManifestDocument document;
    document.launcherVersion = 2;
    document.serial = 17;
    document.expires = QDateTime::fromString("2031-01-31T12:00:00Z", Qt::ISODate);
    ClientInfo official("2.1.4", "https://cdn.example/clients/Aurora/Official/2.1.4.zip",
                        "Official", "Aurora");
    official.size = 1234;
    official.sha256 = QString(64, 'b');
    official.filesSha256 = QString(64, 'e');
    ClientInfo beta("2.2.0", "https://cdn.example/clients/Aurora/Beta/2.2.0.zip", "Beta", "Aurora",
                    accessCodeDigest("kestrune-beta"));
    beta.size = 99;
    beta.sha256 = QString(64, 'c');
    // Ember has neither size nor sha256, which makes it the one client refused when the document
    // is read under the trust rules.
    document.clients << official << beta
                     << ClientInfo("1.0.3", "https://cdn.example/e.zip", "Official", "Ember");
    // Three slides and the six tiles below make nine news elements, just enough for the reading to
    // stop with NewsLimit.
    for (int i = 1; i <= 3; ++i)
        document.homeNews << entry(QStringLiteral("Slide %1").arg(i));
    for (int i = 1; i <= 6; ++i)
        document.news << entry(QStringLiteral("Tile %1").arg(i));
    return document;
}

QStringList titles(const QVector<ManifestResult::NewsEntry>& entries)
{
    // Joining the four fields lets one list comparison cover them together with the number and
    // order of the entries.
    QStringList out;
    for (const auto& e : entries)
        out << e.title + " / " + e.description + " / " + e.imageUrl + " / " + e.clickUrl;
    return out;
}

} // namespace

class ManifestWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void readsBackAsWritten();
    void textsSurviveTheReading_data();
    void textsSurviveTheReading();
    void optionalAttributesLeftOut();
};

// What the reader gives back is exactly what was written: the clients come
// before the ninth news element, which ends the reading.
void ManifestWriterTest::readsBackAsWritten()
{
    const ManifestDocument document = fullRelease();
    const QByteArray bytes = writeManifest(document);
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const ManifestResult result =
        readManifest(decodeManifest(bytes), "kestrune-beta", ManifestTrust("x").readRules());
    QCOMPARE(result.stop, ManifestResult::Stop::NewsLimit);
    QCOMPARE(result.launcherVersion, 2);
    QCOMPARE(result.serial, qint64(17));
    QCOMPARE(result.expires, document.expires);
    QVERIFY(!result.serialMalformed && !result.expiresMalformed);
    QCOMPARE(result.errorLines,
             QStringList{"ERROR: CLIENT: Ember Official: no sha256; a signed manifest offers "
                         "only archives it can check"});
    // Ember was refused, so just the first two are looked up. A client lost on the way would come
    // back from value() as a default one and fail the comparisons. Beta has no filesSha256, so an
    // absent digest is compared too.
    for (const ClientInfo& written : document.clients.mid(0, 2)) {
        const ClientInfo read = result.catalogue.value(written.server).value(written.client);
        QCOMPARE(read.version, written.version);
        QCOMPARE(read.url, written.url);
        QCOMPARE(read.auth, written.auth);
        QCOMPARE(read.size, written.size);
        QCOMPARE(read.sha256, written.sha256);
        QCOMPARE(read.filesSha256, written.filesSha256);
    }
    QCOMPARE(titles(result.homeNews), titles(document.homeNews));
    QCOMPARE(titles(result.news), titles(document.news));
}

void ManifestWriterTest::textsSurviveTheReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Patch notes";
    QTest::newRow("one question mark first") << "?Who goes there";
    QTest::newRow("two question marks first") << "??";
    QTest::newRow("markup characters") << "<b>Tom & \"Jerry\"</b> 'quoted'";
    // These take two, three and four bytes in UTF-8; the last is also a surrogate pair in a
    // QString.
    QTest::newRow("accents and beyond Latin-1")
        << QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x89");
    // XML parsers turn a bare CR LF into LF, and line ends and tabs inside attributes into spaces,
    // so this text returns unchanged only if it is written in a form that escapes both.
    QTest::newRow("line ends and tabs") << "one\ntwo\tthree\r\nfour";
}

void ManifestWriterTest::textsSurviveTheReading()
{
    QFETCH(QString, text);
    ManifestDocument document;
    document.homeNews << entry(text, text);
    document.news << entry(text, text);
    const ManifestResult result = readManifest(decodeManifest(writeManifest(document)), QString());
    // value(0) yields an empty entry when nothing was read, so a lost entry fails the comparison
    // instead of indexing past the end.
    QCOMPARE(result.homeNews.value(0).title, text);
    QCOMPARE(result.homeNews.value(0).description, text);
    QCOMPARE(result.news.value(0).title, text);
    QCOMPARE(result.news.value(0).description, text);
}

void ManifestWriterTest::optionalAttributesLeftOut()
{
    ManifestDocument document;
    document.clients << ClientInfo("1", "https://cdn.example/a.zip", "Official", "A");
    const QByteArray bytes = writeManifest(document);
    QVERIFY(!bytes.contains("serial="));
    QVERIFY(!bytes.contains("expires="));
    QVERIFY(!bytes.contains("size="));
    QVERIFY(!bytes.contains("sha256="));
    QVERIFY(!bytes.contains("auth="));
    // No trust rules are passed here, so a client without sha256 is accepted, unlike Ember above.
    const ManifestResult result = readManifest(decodeManifest(bytes), QString());
    QCOMPARE(result.serial, qint64(0));
    QVERIFY(!result.expires.isValid());
    // An unknown size reads as -1, which keeps it apart from a real size of 0.
    QCOMPARE(result.catalogue.value("A").value("Official").size, qint64(-1));
}

QTEST_GUILESS_MAIN(ManifestWriterTest)
#include "tst_manifestwriter.moc"
