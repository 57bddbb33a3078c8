/*
 * Feeds hand-built manifests to readManifest() and compares the clients offered, the news, the
 * launcher version, the reason the reading stopped and its error lines. The helpers in the unnamed
 * namespace assemble the XML from small pieces and flatten the results into string lists that
 * compare in one step; the _data slots hold the cases as rows. Two kinds of trouble are kept
 * apart: a fault met while reading keeps what came before it, while a document beyond a safety
 * bound yields nothing at all. The last slots cover the offline copy and its signature on disk,
 * each in a work directory of its own.
 */
#include "manifest.h"
#include "manifestresult.h"
#include "testworkdir.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTextCodec>
#include <QtTest>

namespace {

// The plain code goes to readManifest() as the player's input; the manifests carry only its
// digest.
const char* const BetaCode = "kestrune-beta";

// Gives the form the auth attribute uses: the SHA-1 of the code's UTF-8 bytes as 40 lower-case
// hexadecimal digits.
QString sha1Of(const QString& code)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The leading blank lets attributes be strung together. Escaping keeps quotes and angle brackets
// in a value from ending the attribute or the tag, and the two-argument arg() fills both places at
// once, so a "%1" inside a value stays as it is.
QString attribute(const QString& name, const QString& value)
{
    return QStringLiteral(" %1=\"%2\"").arg(name, value.toHtmlEscaped());
}

// Writes four attributes of its own before `extra`, a number that the tests of the attribute bound
// count on. The archive name comes from server and name, as in "ServerA-Beta.zip".
QString client(const QString& server, const QString& name, const QString& version,
               const QString& extra = QString())
{
    return QStringLiteral("<client") + attribute("server", server) + attribute("name", name) +
           attribute("version", version) +
           attribute("url", QStringLiteral("http://127.0.0.1/%1-%2.zip").arg(server, name)) +
           extra + QStringLiteral("/>");
}

// Serves both kinds of news, which take the same five attributes. The picture and link addresses
// are made from the title, so a test can tell from them which entry it holds.
QString newsElement(const QString& element, const QString& title,
                    const QString& description = QStringLiteral("Text"))
{
    return QStringLiteral("<%1").arg(element) + attribute("id", "1") + attribute("title", title) +
           attribute("description", description) +
           attribute("imageUrl", QStringLiteral("http://127.0.0.1/%1.png").arg(title)) +
           attribute("clickUrl", QStringLiteral("https://www.kestrune.example/%1").arg(title)) +
           QStringLiteral("/>");
}

// The numbers start at 1: three elements with the prefix "slide" are titled slide1, slide2 and
// slide3.
QString repeated(const QString& element, int count, const QString& prefix)
{
    QString out;
    for (int i = 1; i <= count; ++i)
        out += newsElement(element, prefix + QString::number(i));
    return out;
}

// The manifest the launcher is made for: a launcher element holding three
// clients (one guarded by the beta code), three slides and six tiles.
QString exampleManifest()
{
    // The clients stand before the news because the ninth news element ends the reading: a client
    // placed after the six tiles would not be seen.
    return QStringLiteral("<launcher version=\"1\">") + client("ServerA", "Official", "2.1.4") +
           client("ServerA", "Beta", "2.2.0", attribute("auth", sha1Of(BetaCode))) +
           client("ServerB", "Official", "1.0.3") + repeated("homenews", 3, "slide") +
           repeated("news", 6, "tile") + QStringLiteral("</launcher>");
}

// Gives a fragment the single root element that XML demands. The root's name differs from the one
// in exampleManifest(), so these tests also show that it does not matter.
QString inRoot(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest>") + body +
           QStringLiteral("</manifest>");
}

// "server/client version" per catalogue entry, sorted; guarded entries marked.
QStringList entries(const ClientCatalogue& catalogue)
{
    QStringList out;
    for (auto server = catalogue.cbegin(); server != catalogue.cend(); ++server) {
        for (auto info = server->cbegin(); info != server->cend(); ++info) {
            QString line = server.key() + '/' + info.key() + ' ' + info->version;
            if (!info->auth.isEmpty())
                line += QStringLiteral(" guarded");
            out << line;
        }
    }
    // Sorting makes the result independent of the order in which the catalogue is walked. The
    // expected lists must therefore be written in sorted order too, "ServerA/Beta" before
    // "ServerA/Official".
    out.sort();
    return out;
}

// Keeps the order of the document, unlike entries(), since the order of the news is part of what
// is tested.
QStringList titles(const QVector<ManifestResult::NewsEntry>& items)
{
    QStringList out;
    for (const ManifestResult::NewsEntry& item : items)
        out << item.title;
    return out;
}

// A start tag with `count` attributes of its own besides those of a client.
QString clientWithAttributes(int count)
{
    // Each attribute gets a name of its own, x0, x1 and so on, because a repeated name would make
    // the XML malformed. With the four from client() the tag holds count + 4.
    QString extra;
    for (int i = 0; i < count; ++i)
        extra += attribute(QStringLiteral("x%1").arg(i), "1");
    return client("ServerA", "Official", "1", extra);
}

// Doubles `seed` `times` times through internal entities.
QString entityDoubling(int times, const QString& seed)
{
    // Each entity names the one before it twice, so the length doubles with every step: with 20
    // steps and the seed "x", e20 stands for 2^20 = 1048576 characters while the declarations stay
    // tiny.
    QString declarations = QStringLiteral("<!ENTITY e0 \"%1\">").arg(seed);
    for (int i = 1; i <= times; ++i)
        declarations += QStringLiteral("<!ENTITY e%1 \"&e%2;&e%2;\">").arg(i).arg(i - 1);
    return QStringLiteral("<!DOCTYPE launcher [%1]>").arg(declarations);
}

} // namespace

// Lets the enumeration travel through a data column, which stores its values as QVariant;
// addColumn() and QFETCH need it in stopsAndDiagnostics().
Q_DECLARE_METATYPE(ManifestResult::Stop)

class ManifestTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once per row; a
    // slot without such a partner runs once.
    void catalogue_data();
    void catalogue();
    void archiveFacts_data();
    void archiveFacts();
    void exampleInFull();
    void stopsAndDiagnostics_data();
    void stopsAndDiagnostics();
    void newsLimits_data();
    void newsLimits();
    void newsTexts_data();
    void newsTexts();
    void launcherVersion_data();
    void launcherVersion();
    void decode_data();
    void decode();
    void refusedWhole_data();
    void refusedWhole();
    void withinTheBounds_data();
    void withinTheBounds();
    void serverAndClientBounds();
    void rememberedSelection_data();
    void rememberedSelection();
    void offlineCopy();
    void offlineCopyKeepsTheServedBytes();
    void readOfflineCopy_data();
    void readOfflineCopy();
    void offlineCopyUnwritable();
    void signedOfflineCopy();
};

void ManifestTest::catalogue_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("accessCode");
    QTest::addColumn<QStringList>("expected");

    // Without the right code the guarded client is left out silently, and the other two are
    // offered as usual.
    const QStringList withoutBeta{"ServerA/Official 2.1.4", "ServerB/Official 1.0.3"};
    QTest::newRow("example, no code") << exampleManifest() << "" << withoutBeta;
    QTest::newRow("example, wrong code") << exampleManifest() << "kestrune" << withoutBeta;
    QTest::newRow("example, beta code")
        << exampleManifest() << BetaCode
        << QStringList{"ServerA/Beta 2.2.0 guarded", "ServerA/Official 2.1.4",
                       "ServerB/Official 1.0.3"};
    // Three slides and six tiles make nine news elements, and the reading ends there, before the
    // client behind them.
    QTest::newRow("ninth news before the clients")
        << inRoot(repeated("homenews", 3, "s") + repeated("news", 6, "t") +
                  client("ServerA", "Official", "2.1.4"))
        << "" << QStringList{};
    // A client without url ends the reading: the entry before it stays, the sound one after it is
    // never reached.
    QTest::newRow("client without url in the middle")
        << inRoot(client("ServerA", "Official", "2.1.4") +
                  "<client server=\"ServerA\" name=\"Beta\" version=\"2.2.0\"/>" +
                  client("ServerB", "Official", "1.0.3"))
        << "" << QStringList{"ServerA/Official 2.1.4"};
    QTest::newRow("client without version")
        << inRoot(client("ServerA", "Official", "2.1.4") +
                  "<client server=\"ServerB\" name=\"Official\" url=\"http://127.0.0.1/b.zip\"/>")
        << "" << QStringList{"ServerA/Official 2.1.4"};
    // The digest in the manifest may be written in either letter case.
    QTest::newRow("upper-case auth")
        << inRoot(client("ServerA", "Beta", "2.2.0", attribute("auth", sha1Of(BetaCode).toUpper())))
        << BetaCode << QStringList{"ServerA/Beta 2.2.0 guarded"};
    // The digest of an empty code is a digest like any other: it matches a player who has set no
    // code and, in the next row, refuses one who has.
    QTest::newRow("empty-code digest, no code")
        << inRoot(client("ServerA", "Beta", "2.2.0", attribute("auth", sha1Of("")))) << ""
        << QStringList{"ServerA/Beta 2.2.0 guarded"};
    QTest::newRow("empty-code digest, a code set")
        << inRoot(client("ServerA", "Beta", "2.2.0", attribute("auth", sha1Of("")))) << BetaCode
        << QStringList{};
    // An auth attribute that is present but empty is not the same as none: the client counts as
    // guarded, and not even an empty code opens it.
    QTest::newRow("empty auth unlocks nothing")
        << inRoot(client("ServerA", "Beta", "2.2.0", attribute("auth", ""))) << "" << QStringList{};
    // The code holds a letter beyond ASCII, whose Latin-1 byte would give another digest than its
    // two UTF-8 bytes.
    QTest::newRow("code is hashed as UTF-8")
        << inRoot(client("ServerA", "Beta", "2.2.0",
                         attribute("auth", sha1Of(QString::fromUtf8("gl\xc3\xa4nzend")))))
        << QString::fromUtf8("gl\xc3\xa4nzend") << QStringList{"ServerA/Beta 2.2.0 guarded"};
    QTest::newRow("refused entry leaves no server")
        << inRoot(client("Secret", "Beta", "0.1", attribute("auth", sha1Of(BetaCode))) +
                  client("ServerA", "Official", "2.1.4"))
        << "" << QStringList{"ServerA/Official 2.1.4"};
    // Exactly the same server and name mean the same client, and the last one read wins.
    QTest::newRow("later duplicate replaces")
        << inRoot(client("ServerA", "Official", "2.1.4") + client("ServerA", "Official", "2.1.5"))
        << "" << QStringList{"ServerA/Official 2.1.5"};
    // SERVERA and servera would land in ServerA's folder on a file system that ignores case, so
    // both are dropped. The fourth entry spells the server exactly like the first and is accepted,
    // which leaves versions 1 and 4.
    QTest::newRow("servers differing only in case share a folder: the first one stays")
        << inRoot(client("ServerA", "Official", "1") + client("SERVERA", "Beta", "2") +
                  client("servera", "Official", "3") + client("ServerA", "Beta", "4"))
        << "" << QStringList{"ServerA/Beta 4", "ServerA/Official 1"};
    // OFFICIAL is dropped for sharing a folder with Official, but the third entry matches the
    // first exactly and replaces it: version 3 remains.
    QTest::newRow("clients differing only in case share a folder: the first one stays")
        << inRoot(client("ServerA", "Official", "1") + client("ServerA", "OFFICIAL", "2") +
                  client("ServerA", "Official", "3"))
        << "" << QStringList{"ServerA/Official 3"};
    QTest::newRow("one client name under two servers is two folders")
        << inRoot(client("ServerA", "Official", "1") + client("ServerB", "Official", "2")) << ""
        << QStringList{"ServerA/Official 1", "ServerB/Official 2"};
    // The access code has to be checked before a folder is claimed. In the other order, the hidden
    // SERVERA would block ServerA and the player would lose a client without seeing why.
    QTest::newRow("a refused guarded entry claims no folder")
        << inRoot(client("SERVERA", "Beta", "1", attribute("auth", sha1Of(BetaCode))) +
                  client("ServerA", "Official", "2"))
        << "" << QStringList{"ServerA/Official 2"};
    // Unlike url and version, a missing server or name does not break the entry; both read as
    // empty, which entries() prints as "/ 1.0".
    QTest::newRow("missing server and name read as empty")
        << inRoot("<client version=\"1.0\" url=\"http://127.0.0.1/x.zip\"/>") << ""
        << QStringList{"/ 1.0"};
    // "Client" is not a client element at all. The second element is one, but its "Server" and
    // "Name" are unknown attributes, so both names read as empty.
    QTest::newRow("names are case-sensitive")
        << inRoot("<Client server=\"S\" name=\"N\" version=\"1\" url=\"u\"/>"
                  "<client Server=\"S\" Name=\"N\" version=\"1\" url=\"u\"/>")
        << "" << QStringList{"/ 1"};
    QTest::newRow("nesting does not matter")
        << "<root><servers><group>" + client("Deep", "Official", "3.0") +
               "</group></servers></root>"
        << "" << QStringList{"Deep/Official 3.0"};
    QTest::newRow("not XML at all") << "<html><body><p>Bad gateway<br></body></html>"
                                    << "" << QStringList{};
    // The cut falls ten characters before the first "ServerB", inside the tag name of the third
    // client. The document is broken from there on, yet the two clients already read are kept.
    QTest::newRow("cut short keeps what was read")
        << exampleManifest().left(exampleManifest().indexOf("ServerB") - 10) << BetaCode
        << QStringList{"ServerA/Beta 2.2.0 guarded", "ServerA/Official 2.1.4"};
    QTest::newRow("well-formed error page") << "<html><body><h1>404 Not Found</h1></body></html>"
                                            << "" << QStringList{};
}

void ManifestTest::catalogue()
{
    QFETCH(QString, document);
    QFETCH(QString, accessCode);
    QFETCH(QStringList, expected);
    QCOMPARE(entries(readManifest(document, accessCode).catalogue), expected);
}

// Each row adds attributes to one client. Where `offered` is false, the size and digest columns
// are only fillers, since archiveFacts() looks at them just for a client that was accepted.
void ManifestTest::archiveFacts_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sha256");

    const QString digest = QStringLiteral("0123456789abcdef").repeated(4);
    // -1 stands for a size the manifest does not give, which keeps it apart from the real size 0
    // in the row after next.
    QTest::newRow("neither") << "" << true << qint64(-1) << "";
    QTest::newRow("size") << attribute("size", "1048576") << true << qint64(1048576) << "";
    QTest::newRow("size zero") << attribute("size", "0") << true << qint64(0) << "";
    // 5 GiB, so a size held in 32 bits would come out wrong.
    QTest::newRow("beyond 4 GiB") << attribute("size", "5368709120") << true << qint64(5368709120LL)
                                  << "";
    QTest::newRow("sha256") << attribute("sha256", digest) << true << qint64(-1) << digest;
    // The digest is stored in lower case however it was written, so later comparisons need not
    // mind the case.
    QTest::newRow("sha256 upper case kept lower")
        << attribute("sha256", digest.toUpper()) << true << qint64(-1) << digest;
    QTest::newRow("both") << attribute("size", "12") + attribute("sha256", digest) << true
                          << qint64(12) << digest;
    QTest::newRow("negative size") << attribute("size", "-1") << false << qint64(-1) << "";
    // A size is made of decimal digits and nothing else: "+12" and " 12" are refused, not read as
    // 12.
    QTest::newRow("size with a sign") << attribute("size", "+12") << false << qint64(-1) << "";
    QTest::newRow("size with blanks") << attribute("size", " 12") << false << qint64(-1) << "";
    QTest::newRow("size in hex") << attribute("size", "0x10") << false << qint64(-1) << "";
    QTest::newRow("empty size") << attribute("size", "") << false << qint64(-1) << "";
    // Twenty nines lie beyond the largest signed 64-bit number, about 9.2 * 10^18; the overflow
    // must be refused and not wrap round.
    QTest::newRow("size past 64 bits")
        << attribute("size", "99999999999999999999") << false << qint64(-1) << "";
    QTest::newRow("short digest") << attribute("sha256", digest.left(63)) << false << qint64(-1)
                                  << "";
    QTest::newRow("long digest") << attribute("sha256", digest + "0") << false << qint64(-1) << "";
    QTest::newRow("digest not hex")
        << attribute("sha256", digest.left(63) + "g") << false << qint64(-1) << "";
    // U+0661 is a digit as far as Unicode is concerned, so a check by QChar::isDigit() would let
    // it pass. Only the ASCII digits and letters count.
    QTest::newRow("digest with a non-Latin letter")
        << attribute("sha256", digest.left(63) + QChar(0x0661)) << false << qint64(-1) << "";
    // The entry list's digest: read as the archive's is, and kept apart from it.
    QTest::newRow("entry list") << attribute("sha256", digest) +
                                       attribute("files", digest.toUpper())
                                << true << qint64(-1) << digest;
    // The archive's own digest is fine here; a bad digest of the entry list alone is enough to
    // leave the client out.
    QTest::newRow("entry list digest too short")
        << attribute("sha256", digest) + attribute("files", digest.left(63)) << false << qint64(-1)
        << "";
}

void ManifestTest::archiveFacts()
{
    QFETCH(QString, extra);
    QFETCH(bool, offered);
    QFETCH(qint64, size);
    QFETCH(QString, sha256);
    const QString digest = QStringLiteral("0123456789abcdef").repeated(4);

    // The sound client stands after the one under test, so finding it proves that the reading went
    // on. A missing url, by contrast, would have ended it.
    const ManifestResult result =
        readManifest(inRoot(client("ServerA", "Official", "2.1.4", extra) +
                            client("ServerB", "Official", "1.0")),
                     QString());
    // A client that cannot be checked as its publisher asked is left out; the
    // rest of the manifest still reads.
    QVERIFY(result.catalogue.value("ServerB").contains("Official"));
    QCOMPARE(result.catalogue.value("ServerA").contains("Official"), offered);
    // A client left out for its size or digest is reported, and an accepted one leaves no error
    // line.
    QCOMPARE(result.errorLines.isEmpty(), offered);
    if (offered) {
        const ClientInfo info = result.catalogue.value("ServerA").value("Official");
        QCOMPARE(info.size, size);
        QCOMPARE(info.sha256, sha256);
        // The expected value is worked out from the row's own attributes: the digest when they
        // include files, otherwise empty. The row writes it in upper case, so this checks the
        // change to lower case as well.
        QCOMPARE(info.filesSha256, extra.contains("files=") ? digest : QString());
    }
}

void ManifestTest::exampleInFull()
{
    const ManifestResult result = readManifest(exampleManifest(), BetaCode);
    // The sixth tile is the ninth news element, so the limit is reached although only the closing
    // tag is left; the end of the document is never reported.
    QCOMPARE(result.stop, ManifestResult::Stop::NewsLimit);
    // The names list each element started, in order and with the root, up to and including the one
    // that ended the reading.
    QCOMPARE(result.elementNames,
             QStringList({"launcher", "client", "client", "client", "homenews", "homenews",
                          "homenews", "news", "news", "news", "news", "news", "news"}));
    QVERIFY(result.errorLines.isEmpty());
    QCOMPARE(result.launcherVersion, 1);

    const ClientInfo beta = result.catalogue.value("ServerA").value("Beta");
    QCOMPARE(beta.version, QStringLiteral("2.2.0"));
    QCOMPARE(beta.url, QStringLiteral("http://127.0.0.1/ServerA-Beta.zip"));
    QCOMPARE(beta.client, QStringLiteral("Beta"));
    QCOMPARE(beta.server, QStringLiteral("ServerA"));
    QCOMPARE(beta.auth, sha1Of(BetaCode));
    QVERIFY(result.catalogue.value("ServerB").value("Official").auth.isEmpty());

    QCOMPARE(titles(result.homeNews), QStringList({"slide1", "slide2", "slide3"}));
    QCOMPARE(titles(result.news),
             QStringList({"tile1", "tile2", "tile3", "tile4", "tile5", "tile6"}));
    // Index 2 is the third tile, and its addresses must carry its own title, not a neighbour's.
    const ManifestResult::NewsEntry& tile = result.news.at(2);
    QCOMPARE(tile.description, QStringLiteral("Text"));
    QCOMPARE(tile.imageUrl, QStringLiteral("http://127.0.0.1/tile3.png"));
    QCOMPARE(tile.clickUrl, QStringLiteral("https://www.kestrune.example/tile3"));
}

void ManifestTest::stopsAndDiagnostics_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<ManifestResult::Stop>("stop");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<int>("newsRead");

    using Stop = ManifestResult::Stop;
    QTest::newRow("end of document")
        << inRoot(client("A", "Official", "1") + newsElement("news", "t")) << Stop::EndOfDocument
        << QStringList{"manifest", "client", "news"} << "" << 1;
    // The broken client is still named in the list, but the news behind it is not, which shows
    // where the reading ended.
    QTest::newRow("broken client stops before later news")
        << inRoot("<client server=\"A\" version=\"1\"/>" + newsElement("news", "t"))
        << Stop::BrokenClient << QStringList{"manifest", "client"}
        << "ERROR: CLIENT: BROKEN XML FILE" << 0;
    // The entry before the fault counts and the one after it does not, hence one news entry out of
    // two.
    QTest::newRow("broken homenews")
        << inRoot(newsElement("news", "t") + "<homenews id=\"1\" title=\"x\"/>" +
                  newsElement("news", "u"))
        << Stop::BrokenHomeNews << QStringList{"manifest", "news", "homenews"}
        << "ERROR: HOMENEWS: BROKEN XML FILE" << 1;
    // The clickUrl is missing. A broken news element ends the reading as a broken client or
    // homenews does, but leaves no error line.
    QTest::newRow("broken news says nothing")
        << inRoot(newsElement("news", "t") +
                  "<news id=\"1\" title=\"x\" description=\"d\" imageUrl=\"i\"/>" +
                  newsElement("news", "u"))
        << Stop::BrokenNews << QStringList{"manifest", "news", "news"} << "" << 1;
    // "a" and "A" differ only in case and would share a folder. This is reported, but the reading
    // runs on to the end of the document.
    QTest::newRow("a folder clash is said, the reading goes on")
        << inRoot(client("A", "Official", "1") + client("a", "Official", "2") +
                  newsElement("news", "t"))
        << Stop::EndOfDocument << QStringList{"manifest", "client", "client", "news"}
        << "ERROR: CLIENT: a Official: shares its folder with A" << 1;
    // The closing body tag meets a br that is still open. The elements started before that point
    // are listed all the same.
    QTest::newRow("not XML") << "<html><body><p>Bad gateway<br></body></html>" << Stop::NotXml
                             << QStringList{"html", "body", "p", "br"}
                             << "ERROR: MANIFEST: NOT WELL-FORMED XML" << 0;
    QTest::newRow("plain text") << "502 Bad Gateway" << Stop::NotXml << QStringList{}
                                << "ERROR: MANIFEST: NOT WELL-FORMED XML" << 0;
    const QString twoTiles = inRoot(newsElement("news", "t") + newsElement("news", "u"));
    // Twelve characters into the last news element the text reads `<news id="1"`, a start tag that
    // never ends. That element is neither named nor counted, and the first one stays.
    QTest::newRow("cut short") << twoTiles.left(twoTiles.lastIndexOf("<news") + 12) << Stop::NotXml
                               << QStringList{"manifest", "news"}
                               << "ERROR: MANIFEST: NOT WELL-FORMED XML" << 1;
    // All nine elements are named, but only six tiles are kept. The client and launcher elements
    // after the ninth are not read.
    QTest::newRow("ninth element ends the reading")
        << inRoot(repeated("news", 9, "t") + client("A", "Official", "1") + "<launcher/>")
        << Stop::NewsLimit << QStringList{"manifest", "news", "news", "news", "news",
                                          "news",     "news", "news", "news", "news"}
        << "" << 6;
}

void ManifestTest::stopsAndDiagnostics()
{
    QFETCH(QString, document);
    QFETCH(ManifestResult::Stop, stop);
    QFETCH(QStringList, names);
    QFETCH(QString, errorLine);
    QFETCH(int, newsRead);

    const ManifestResult result = readManifest(document, QString());
    QCOMPARE(result.stop, stop);
    QCOMPARE(result.elementNames, names);
    if (errorLine.isEmpty()) {
        QVERIFY(result.errorLines.isEmpty());
    } else {
        QCOMPARE(result.errorLines.size(), 1);
        // Only the start of the line is compared, so a parser's own details may follow it.
        QVERIFY2(result.errorLines.first().startsWith(errorLine),
                 qPrintable(result.errorLines.first()));
    }
    QCOMPARE(result.news.size(), newsRead);
}

void ManifestTest::newsLimits_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("slides");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<bool>("trailingClientRead");

    const QString trailing = client("Late", "Official", "1");
    // Eight tiles and one slide make nine. The slide that reaches the limit is itself kept, while
    // two of the eight tiles fall to the limit of six.
    QTest::newRow("eight news and a slide")
        << inRoot(repeated("news", 8, "t") + newsElement("homenews", "s") + trailing)
        << QStringList{"s"} << QStringList{"t1", "t2", "t3", "t4", "t5", "t6"} << false;
    // Seven elements stay below nine, so the client behind them is read although only six tiles
    // are kept: the two limits are separate.
    QTest::newRow("seven news, then the end")
        << inRoot(repeated("news", 7, "t") + trailing) << QStringList{}
        << QStringList{"t1", "t2", "t3", "t4", "t5", "t6"} << true;
    // Only three of the five slides are kept, but the two surplus ones still count: 5 + 4 reach
    // nine, and the fourth tile is the last thing read.
    QTest::newRow("five slides count toward nine")
        << inRoot(repeated("homenews", 5, "s") + repeated("news", 4, "t") + trailing)
        << QStringList{"s1", "s2", "s3"} << QStringList{"t1", "t2", "t3", "t4"} << false;
    // Three slides and five tiles make eight. If the launcher or the clients counted as well, the
    // last client would be missed.
    QTest::newRow("launcher and clients do not count")
        << inRoot("<launcher version=\"1\"/>" + client("A", "Official", "1") +
                  repeated("homenews", 3, "s") + client("B", "Official", "1") +
                  repeated("news", 5, "t") + trailing)
        << QStringList{"s1", "s2", "s3"} << QStringList{"t1", "t2", "t3", "t4", "t5"} << true;
}

void ManifestTest::newsLimits()
{
    QFETCH(QString, document);
    QFETCH(QStringList, slides);
    QFETCH(QStringList, tiles);
    QFETCH(bool, trailingClientRead);

    const ManifestResult result = readManifest(document, QString());
    QCOMPARE(titles(result.homeNews), slides);
    QCOMPARE(titles(result.news), tiles);
    // A client at the very end serves as the probe: it is in the catalogue only if the reading got
    // past the news.
    QCOMPARE(result.catalogue.contains("Late"), trailingClientRead);
}

void ManifestTest::newsTexts_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString replacement(QChar(0xFFFD));
    // Both kinds of news drop one leading question mark and no more; a second one, or one further
    // on, belongs to the text.
    for (const char* element : {"homenews", "news"}) {
        const QString e = QString::fromLatin1(element);
        QTest::newRow(qPrintable(e + ": one question mark")) << e << "?Patch notes"
                                                             << "Patch notes";
        QTest::newRow(qPrintable(e + ": two question marks")) << e << "??Patch notes"
                                                              << "?Patch notes";
        QTest::newRow(qPrintable(e + ": question mark inside")) << e << "Ready?"
                                                                << "Ready?";
    }
    const QString cafe = QString::fromUtf8("Caf\xc3\xa9 opens");
    // The literal is split because a hexadecimal escape takes every hex digit that follows it:
    // "\xac5" would be read as a single, too large character.
    const QString euro = QString::fromUtf8("\xe2\x82\xac"
                                           "5 off");
    // A properly encoded manifest shows its accents on the slides too.
    QTest::newRow("homenews: Latin-1 letter") << "homenews" << cafe << cafe;
    QTest::newRow("news: Latin-1 letter") << "news" << cafe << cafe;
    QTest::newRow("homenews: beyond Latin-1 kept") << "homenews" << euro << euro;
    QTest::newRow("news: beyond Latin-1 kept") << "news" << euro << euro;
    QTest::newRow("homenews: letters beyond the Basic Plane kept")
        << "homenews" << QString::fromUtf8("Dragon \xf0\x9f\x90\x89")
        << QString::fromUtf8("Dragon \xf0\x9f\x90\x89");
    // Texts encoded twice, UTF-8 bytes stored as Latin-1 letters, come out right.
    QTest::newRow("homenews: UTF-8 read as Latin-1")
        << "homenews" << QString::fromUtf8("Caf\xc3\x83\xc2\xa9")
        << QString::fromUtf8("Caf\xc3\xa9");
    // The euro sign is the bytes E2 82 AC. Taken as Latin-1 they are three letters, and each of
    // those was encoded again; undoing one layer gives back the three bytes and so the sign.
    QTest::newRow("homenews: a sign encoded twice") << "homenews"
                                                    << QString::fromUtf8("\xc3\xa2\xc2\x82\xc2\xac"
                                                                         "5 off")
                                                    << euro;
    // The repair is made for slides only; the same text in a tile stays as it was read.
    QTest::newRow("news: encoded twice is shown as read")
        << "news" << QString::fromUtf8("Caf\xc3\x83\xc2\xa9")
        << QString::fromUtf8("Caf\xc3\x83\xc2\xa9");
    // Latin-1 letters whose bytes are no valid UTF-8 were encoded once.
    QTest::newRow("homenews: lead byte without its continuation")
        << "homenews" << QString::fromUtf8("\xc3\x83(") << QString::fromUtf8("\xc3\x83(");
    // The letters stand for the bytes C0 80, a two-byte form of the zero character that UTF-8
    // forbids. A lenient decoder would turn them into a zero; here the text has to stay.
    QTest::newRow("homenews: overlong form kept")
        << "homenews" << QString::fromUtf8("\xc3\x80\xc2\x80x")
        << QString::fromUtf8("\xc3\x80\xc2\x80x");
    // The euro sign has no Latin-1 byte, so the text as a whole cannot be UTF-8 bytes stored as
    // Latin-1. It is left alone entirely, even the part that looks encoded twice.
    QTest::newRow("homenews: encoded twice next to a letter beyond Latin-1 kept")
        << "homenews" << QString::fromUtf8("Caf\xc3\x83\xc2\xa9 \xe2\x82\xac")
        << QString::fromUtf8("Caf\xc3\x83\xc2\xa9 \xe2\x82\xac");
    // Undone, the bytes EF BB BF are U+FEFF at the very start, where a decoder may drop it as a
    // mark; it has to survive as a character.
    QTest::newRow("homenews: byte-order mark encoded twice stays a character")
        << "homenews" << QString::fromUtf8("\xc3\xaf\xc2\xbb\xc2\xbfHi")
        << QString(QChar(0xfeff)) + "Hi";
}

void ManifestTest::newsTexts()
{
    QFETCH(QString, element);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    // The same text goes into the title and the description, so one row checks that both are
    // treated alike.
    const ManifestResult result = readManifest(inRoot(newsElement(element, text, text)), QString());
    // Picks the list that belongs to the element; the size check after it also fails if the entry
    // landed in the other one.
    const QVector<ManifestResult::NewsEntry>& read =
        element == QLatin1String("news") ? result.news : result.homeNews;
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().title, shown);
    QCOMPARE(read.first().description, shown);
}

void ManifestTest::launcherVersion_data()
{
    QTest::addColumn<QString>("launchers");
    QTest::addColumn<int>("version");

    QTest::newRow("2") << "<launcher version=\"2\"/>" << 2;
    QTest::newRow("1") << "<launcher version=\"1\"/>" << 1;
    QTest::newRow("0") << "<launcher version=\"0\"/>" << 0;
    // A version that is no number counts as 0, the same as no version or no launcher element, so
    // callers cannot tell these cases apart.
    QTest::newRow("x") << "<launcher version=\"x\"/>" << 0;
    // The version is read as decimal only; 0x2 does not become 2.
    QTest::newRow("not decimal") << "<launcher version=\"0x2\"/>" << 0;
    QTest::newRow("no version") << "<launcher/>" << 0;
    QTest::newRow("no launcher element") << "" << 0;
    // The higher number wins, not the later element: 3 followed by 2 stays 3.
    QTest::newRow("the newest of two") << "<launcher version=\"3\"/><launcher version=\"2\"/>" << 3;
}

void ManifestTest::launcherVersion()
{
    QFETCH(QString, launchers);
    QFETCH(int, version);
    const ManifestResult result =
        readManifest(inRoot(launchers + client("A", "Official", "1")), QString());
    QCOMPARE(result.launcherVersion, version);
    // The reading goes on after the announcement.
    QVERIFY(result.catalogue.contains("A"));
}

void ManifestTest::decode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("UTF-8") << QByteArray("<a t=\"Caf\xc3\xa9\"/>")
                           << QString::fromUtf8("<a t=\"Caf\xc3\xa9\"/>");
    // The length is given because the constructor would otherwise stop at the zero byte itself: 4
    // + 1 + 4 = 9.
    QTest::newRow("up to the first zero byte") << QByteArray("<a/>\0<b/>", 9) << "<a/>";
    QTest::newRow("zero byte first") << QByteArray("\0<a/>", 5) << QString();
    // The encoding named in the document is ignored. Read as Latin-1, the bytes C3 A9 would be two
    // letters instead of one.
    QTest::newRow("declared Latin-1 is still read as UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\xc3\xa9\"/>")
        << QString::fromUtf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\xc3\xa9\"/>");
}

void ManifestTest::decode()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QCOMPARE(decodeManifest(data), text);
}

void ManifestTest::refusedWhole_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("reason");

    const QString aClient = client("ServerA", "Official", "1");
    // The name e20 is the last entity that entityDoubling(20, ...) declares; the two have to
    // change together.
    const QString entityClient =
        "<launcher><client server=\"&e20;\" name=\"Official\" version=\"1\" url=\"u\"/>"
        "</launcher>";
    QTest::newRow("an entity repeated a million times")
        << entityDoubling(20, "x") + entityClient << "declares entities";
    // The refusal does not depend on how large an entity grows: declaring a single short one is
    // enough.
    QTest::newRow("one internal entity")
        << "<!DOCTYPE launcher [<!ENTITY n \"ServerA\">]><launcher>"
           "<client server=\"&n;\" name=\"Official\" version=\"1\" url=\"u\"/></launcher>"
        << "declares entities";
    QTest::newRow("a parameter entity")
        << "<!DOCTYPE launcher [<!ENTITY % p \"x\">]><launcher>" + aClient + "</launcher>"
        << "declares entities";
    // A default declared here would add an auth attribute to client tags that do not show one. It
    // is refused with the same wording as an entity.
    QTest::newRow("attribute defaults from the document type")
        << "<!DOCTYPE launcher [<!ATTLIST client auth CDATA \"0\">]><launcher>" + aClient +
               "</launcher>"
        << "declares entities";
    // The quote sits in a comment. A scan that took it for the start of a quoted value would skip
    // over the declarations that follow.
    QTest::newRow("a subset behind a comment holding a quote")
        << "<!-- \" --><!DOCTYPE launcher [<!ENTITY n \"x\">]><launcher/>"
        << "declares entities";
    // 29 attributes plus the four from client() are 33, one over the bound; withinTheBounds_data()
    // has the 32 that pass.
    QTest::newRow("33 attributes")
        << inRoot(clientWithAttributes(29)) << "a tag with more than 32 attributes";
    QTest::newRow("200k attributes")
        << inRoot(clientWithAttributes(200000)) << "a tag with more than 32 attributes";
    // The ">" in the comment ends no tag, and the check must still find the overfull tag behind
    // it.
    QTest::newRow("many attributes after a comment holding a >")
        << inRoot("<!-- a > b -->" + clientWithAttributes(40)) << "a tag with more than 32";
    QTest::newRow("many attributes after a CDATA section holding a quote")
        << inRoot("<x><![CDATA[ \" ]]></x>" + clientWithAttributes(40))
        << "a tag with more than 32";
    // One character over the bound. The reason spells out 16384, so changing the constant means
    // changing this text too, as with the bounds in the next two rows.
    QTest::newRow("a value too long")
        << inRoot(aClient + client("ServerB", "Official", "1",
                                   attribute("note", QString(ManifestResult::MaxValueLength + 1,
                                                             QLatin1Char('v')))))
        << "a value longer than 16384 characters";
    // The filler elements reach the bound by themselves; the root and the client take the count
    // two past it.
    QTest::newRow("too many elements")
        << inRoot(aClient + QStringLiteral("<x/>").repeated(ManifestResult::MaxElements))
        << "more than 65536 elements";
    // The comment's contents alone are as long as the bound, so the markup around them puts the
    // document over it.
    QTest::newRow("too long") << inRoot(
                                     aClient + "<!--" +
                                     QString(ManifestResult::MaxDocumentLength, QLatin1Char('c')) +
                                     "-->")
                              << "longer than 8388608 characters";
}

// A manifest beyond a bound is no manifest: nothing of it counts, not even the
// clients before the fault, and the reading says why.
void ManifestTest::refusedWhole()
{
    QFETCH(QString, document);
    QFETCH(QString, reason);

    const ManifestResult result = readManifest(document, QString());
    // A refusal shares its stop value with malformed XML; only the wording of the error line tells
    // the two apart.
    QCOMPARE(result.stop, ManifestResult::Stop::NotXml);
    QVERIFY(result.catalogue.isEmpty());
    QVERIFY(result.news.isEmpty() && result.homeNews.isEmpty());
    QCOMPARE(result.errorLines.size(), 1);
    // A row may give just the beginning of the reason, since only the start of the line is
    // compared.
    QVERIFY2(result.errorLines.first().startsWith("ERROR: MANIFEST: REFUSED: " + reason),
             qPrintable(result.errorLines.first()));
}

void ManifestTest::withinTheBounds_data()
{
    QTest::addColumn<QString>("document");

    const QString body = "<launcher>" + client("ServerA", "Official", "1") + "</launcher>";
    // A document type without declarations is accepted: what gets a manifest refused is the part
    // in square brackets.
    QTest::newRow("a plain document type") << "<!DOCTYPE launcher>" + body;
    // The brackets here belong to the quoted address and must not be taken for a list of
    // declarations.
    QTest::newRow("an external document type, never loaded")
        << "<!DOCTYPE launcher SYSTEM \"http://127.0.0.1:9/a[b].dtd\">" + body;
    // 28 + 4 = 32 attributes, exactly at the bound.
    QTest::newRow("32 attributes") << inRoot(clientWithAttributes(28));
    // The 100 equal signs lie inside one value. A check that counted them as attributes would find
    // more than 32.
    QTest::newRow("equal signs inside a value")
        << inRoot(client("ServerA", "Official", "1", attribute("note", QString(100, '='))));
    // Outside tags, equal signs, brackets and ">" are plain text and must not upset the check.
    QTest::newRow("equal signs and brackets in comments, CDATA and instructions")
        << inRoot("<!-- = = [ = --><x><![CDATA[ = [ = > ]]></x><?pi a=1 b=2 [ ?>" +
                  client("ServerA", "Official", "1"));
    // Exactly at the bound; one more character is refused in refusedWhole_data().
    QTest::newRow("a value at the bound")
        << inRoot(client("ServerA", "Official", "1",
                         attribute("note", QString(ManifestResult::MaxValueLength, 'v'))));
    QTest::newRow("predefined entities and character references")
        << inRoot(client("ServerA", "Official", "1", attribute("note", "&amp;&#x41;&lt;")));
}

void ManifestTest::withinTheBounds()
{
    QFETCH(QString, document);
    const ManifestResult result = readManifest(document, QString());
    QCOMPARE(result.stop, ManifestResult::Stop::EndOfDocument);
    QVERIFY2(result.errorLines.isEmpty(), qPrintable(result.errorLines.join('\n')));
    QCOMPARE(entries(result.catalogue), QStringList{"ServerA/Official 1"});
}

// Past the entry bounds further entries are not offered, each bound is said
// once, and the rest of the manifest still reads.
void ManifestTest::serverAndClientBounds()
{
    QString body;
    // Two clients for each of 10000 servers make 20000, so both bounds are reached exactly at the
    // end of this loop and nothing has been refused yet.
    for (int i = 0; i < ManifestResult::MaxServers; ++i) {
        const QString server = QStringLiteral("S%1").arg(i);
        body += client(server, "Official", "1") + client(server, "Beta", "1");
    }
    body += client("S0", "Official", "2");   // a duplicate replaces, bounds or not
    body += client("S0", "Extra", "1");      // one client too many
    body += client("Late", "Official", "1"); // one server too many
    // A second server over the bound, which must not add a second error line.
    body += client("Later", "Official", "1");
    body += newsElement("news", "after");
    const ManifestResult result = readManifest(inRoot(body), QString());

    QCOMPARE(result.catalogue.size(), int(ManifestResult::MaxServers));
    int clients = 0;
    // The count over all servers must still be the bound: the duplicate replaced an entry, and
    // Extra was not added.
    for (const auto& server : result.catalogue)
        clients += server.size();
    QCOMPARE(clients, int(ManifestResult::MaxClients));
    QCOMPARE(result.catalogue.value("S0").value("Official").version, QStringLiteral("2"));
    QVERIFY(!result.catalogue.value("S0").contains("Extra"));
    QVERIFY(!result.catalogue.contains("Late"));
    // The lines follow the order of the first refusals: Extra, a client too many on a known
    // server, comes before Late, a new server.
    QCOMPARE(
        result.errorLines,
        QStringList({"ERROR: CLIENT: more than 20000 clients; the later ones are not offered",
                     "ERROR: CLIENT: more than 10000 servers; the later ones are not offered"}));
    QCOMPARE(titles(result.news), QStringList{"after"});
}

void ManifestTest::rememberedSelection_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("selection");

    // The selection joins server and client with a vertical bar.
    QTest::newRow("offered") << "ServerA"
                             << "Beta" << true << "ServerA|Beta";
    QTest::newRow("not remembered") << "ServerA"
                                    << "Beta" << false << "";
    QTest::newRow("server gone") << "ServerC"
                                 << "Official" << true << "";
    // Beta exists, but only under ServerA. The pair is looked up, not the client's name alone.
    QTest::newRow("client gone") << "ServerB"
                                 << "Beta" << true << "";
    QTest::newRow("no server") << ""
                               << "Official" << true << "";
    QTest::newRow("no client") << "ServerA"
                               << "" << true << "";
}

void ManifestTest::rememberedSelection()
{
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(bool, remember);
    QFETCH(QString, selection);

    // Read with the beta code; without it, the first row's client would not be in the catalogue
    // and could not be selected.
    const ClientCatalogue catalogue = readManifest(exampleManifest(), BetaCode).catalogue;
    // The leading colons reach the free function, which the test slot of the same name would
    // otherwise hide.
    QCOMPARE(::rememberedSelection(Settings(server, client, remember), catalogue), selection);
}

void ManifestTest::offlineCopy()
{
    TestWorkDir dir;
    // The old file is longer than the new copy, so writing over it without shortening it would
    // leave a tail of x behind.
    QVERIFY(dir.write("offline.txt", QByteArray(4000, 'x')));
    const QByteArray manifest = "<launcher version=\"1\">\r\n</launcher>\n";
    QVERIFY(saveOfflineCopy("offline.txt", manifest));
    // Replaced whole, line ends as they came, no byte-order mark.
    QCOMPARE(dir.read("offline.txt"), manifest);
    // The copy must be the only file afterwards, with no temporary one left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"offline.txt"});
}

void ManifestTest::offlineCopyKeepsTheServedBytes()
{
    // Read back, the copy must decode (and verify) as the served manifest
    // did, whatever the locale's encoding: UTF-8 text, a byte that is no
    // UTF-8, and what follows a zero byte all stay as they were.
    TestWorkDir dir;
    const char raw[] = "<news title=\"Caf\xc3\xa9 \xe2\x82\xac \xff\"/>\0tail";
    // The length is passed because of the zero byte in the middle; the 1 taken off is the zero
    // that ends the literal.
    const QByteArray manifest(raw, sizeof(raw) - 1);
    QVERIFY(saveOfflineCopy("offline.txt", manifest));
    QCOMPARE(dir.read("offline.txt"), manifest);
    QCOMPARE(::readOfflineCopy("offline.txt", 1024), manifest);
}

void ManifestTest::readOfflineCopy_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QByteArray>("read");
    // The text is 11 bytes long and the limit is 11: a copy exactly at the limit is still read.
    QTest::newRow("a copy") << QByteArray("<launcher/>") << true << qint64(11)
                            << QByteArray("<launcher/>");
    QTest::newRow("no copy") << QByteArray() << false << qint64(100) << QByteArray();
    // One byte too many gives an empty result, not the first 100 bytes. To the caller this looks
    // the same as having no copy.
    QTest::newRow("larger than any manifest kept")
        << QByteArray(101, 'x') << true << qint64(100) << QByteArray();
}

void ManifestTest::readOfflineCopy()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    QFETCH(qint64, maxBytes);
    QFETCH(QByteArray, read);
    TestWorkDir dir;
    if (present)
        QVERIFY(dir.write("offline.txt", content));
    QCOMPARE(::readOfflineCopy("offline.txt", maxBytes), read);
}

void ManifestTest::offlineCopyUnwritable()
{
    TestWorkDir dir;
    // A folder with the copy's name blocks the write even for a user whom file permissions would
    // not stop.
    QVERIFY(QDir(dir.path()).mkdir("offline.txt"));
    QVERIFY(!saveOfflineCopy("offline.txt", "<launcher/>"));
    // The failed save must leave what stood there untouched.
    QVERIFY(QFileInfo(dir.filePath("offline.txt")).isDir());
}

// The signed copy keeps the bytes the signature covers, whatever the locale.
// The signature lies beside the copy; the copy itself keeps the served bytes.
void ManifestTest::signedOfflineCopy()
{
    TestWorkDir dir;
    QVERIFY(saveOfflineCopy("offline.txt", "<launcher serial=\"2\"/>"));
    // Blanks and line ends around the signature are removed and a single line end is added,
    // whichever kind came with it.
    QVERIFY(saveOfflineSignature("offline.txt", "  c2lnbmF0dXJl\r\n"));
    QCOMPARE(offlineSignaturePath("offline.txt"), QStringLiteral("offline.txt.sig"));
    QCOMPARE(dir.read("offline.txt.sig"), QByteArray("c2lnbmF0dXJl\n"));
    // entryList() sorts by name, so the order of the two files is fixed. Saving the signature
    // leaves no further file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({"offline.txt", "offline.txt.sig"}));
    QVERIFY(QDir(dir.path()).mkdir("blocked"));
    // The same obstacle as in offlineCopyUnwritable(): a folder takes the place of the signature
    // file, so the save has to report failure.
    QVERIFY(QDir(dir.path()).mkdir("blocked/offline.txt.sig"));
    QVERIFY(!saveOfflineSignature("blocked/offline.txt", "x"));
}

// The test runs on QCoreApplication, so it needs no display.
QTEST_GUILESS_MAIN(ManifestTest)
#include "tst_manifest.moc"
