/*
 * Checks three rules behind the news as plain functions: which texts may be opened as a web page,
 * which names may become a cache file, and how a slide index is folded into the number of slides.
 * The cases are table rows with the expected answer beside the input. For the links the test
 * object registers itself with QDesktopServices, so open() collects in m_opened what would
 * otherwise reach a browser. The handlers are in place before the first row and are taken away
 * after the last test.
 */
#include "cachename.h"
#include "slideindex.h"
#include "weblink.h"

#include <QDesktopServices>
#include <QList>
#include <QUrl>
#include <QtTest>

#include <climits>

class NewsRulesTest : public QObject
{
    Q_OBJECT

public slots:
    // Has to stay a slot with this name and a single QUrl, because QDesktopServices calls it by
    // the name given to setUrlHandler.
    void open(const QUrl& url) { m_opened << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void webLink_data();
    void webLink();
    void cacheName_data();
    void cacheName();
    void slideIndex_data();
    void slideIndex();

private:
    QList<QUrl> m_opened;
};

namespace {
// Holds refused schemes as well as http and https, so a wrongly accepted link is recorded and
// fails its row instead of starting a program. A new row with another scheme needs its entry here.
const char* const capturedSchemes[] = {"http", "https", "file", "ftp", "kestrune", "javascript"};
}

void NewsRulesTest::initTestCase()
{
    // Whatever is handed to the desktop lands here, never in a browser.
    for (const char* scheme : capturedSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

void NewsRulesTest::cleanupTestCase()
{
    for (const char* scheme : capturedSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void NewsRulesTest::webLink_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("web");
    QTest::newRow("https page") << "https://127.0.0.1:8443/news/42" << true;
    QTest::newRow("http page") << "http://localhost/news?id=7#top" << true;
    // QUrl turns the scheme into lower case, so the spelling makes no difference.
    QTest::newRow("upper-case scheme") << "HTTPS://127.0.0.1/news" << true;
    QTest::newRow("blanks around") << "  https://127.0.0.1/news  " << true;
    QTest::newRow("local file") << "file:///usr/bin/xterm" << false;
    // Has a host like a web address does, so the host alone cannot decide.
    QTest::newRow("file on a share") << "file://fileserver/share/setup.exe" << false;
    QTest::newRow("UNC path") << "\\\\fileserver\\share\\setup.exe" << false;
    // The drive letter before the colon reads like a scheme of one letter.
    QTest::newRow("drive path") << "C:\\Games\\setup.exe" << false;
    QTest::newRow("plain path") << "/usr/bin/xterm" << false;
    QTest::newRow("custom scheme") << "kestrune://run?cmd=format" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("other protocol") << "ftp://127.0.0.1/client.zip" << false;
    // The scheme fits but the host between the slashes is empty; both are needed.
    QTest::newRow("web scheme without host") << "https:///news" << false;
    QTest::newRow("web scheme alone") << "http:" << false;
    QTest::newRow("empty text") << "" << false;
    QTest::newRow("blanks") << "   " << false;
}

void NewsRulesTest::webLink()
{
    QFETCH(QString, text);
    QFETCH(bool, web);
    // isWebLink takes a finished QUrl, so the blanks are cut here. openWebLink gets the raw text
    // below and has to cut them itself.
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    QCOMPARE(isWebLink(url), web);

    // The list outlives a row, so it is emptied before the size is checked.
    m_opened.clear();
    QCOMPARE(openWebLink(text), web);
    if (web) {
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first(), url);
    } else {
        // value(0) gives an empty address when the list is empty, where first() would need an
        // element.
        QVERIFY2(m_opened.isEmpty(), qPrintable(m_opened.value(0).toString()));
    }
}

// An empty file name stands for a refused name; an accepted one gets ".png" added.
void NewsRulesTest::cacheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("picture label") << "newsBigBackground"
                                   << "newsBigBackground.png";
    QTest::newRow("server with blank") << "Kestrune EU"
                                       << "Kestrune EU.png";
    QTest::newRow("dots inside") << "eu.west..2"
                                 << "eu.west..2.png";
    // Only one or two dots mean a folder. Three are an ordinary name, and with ".png" they become
    // four dots and "png".
    QTest::newRow("three dots") << "..."
                                << "....png";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("two dots") << ".."
                              << "";
    QTest::newRow("parent folder") << "../escape"
                                   << "";
    QTest::newRow("sub folder") << "sub/escape"
                                << "";
    QTest::newRow("absolute") << "/tmp/escape"
                              << "";
    QTest::newRow("backslash") << "sub\\escape"
                               << "";
    QTest::newRow("UNC") << "\\\\fileserver\\share"
                         << "";
    // On Windows this means a file in the current folder of drive C, so it leaves the cache folder
    // without any slash.
    QTest::newRow("drive prefix") << "C:escape"
                                  << "";
    QTest::newRow("drive alone") << "c:"
                                 << "";
    // On NTFS a colon after a file name addresses a second stream of that file.
    QTest::newRow("stream of a file") << "name:stream"
                                      << "";
    QTest::newRow("device name") << "CON"
                                 << "";
    QTest::newRow("device name in lower case") << "nul"
                                               << "";
    QTest::newRow("numbered device") << "Com1"
                                     << "";
    // Windows looks at the part before the dot, so an extension does not free a device name.
    QTest::newRow("device with an extension") << "aux.eu"
                                              << "";
    QTest::newRow("a device name inside a word") << "CONSOLE"
                                                 << "CONSOLE.png";
}

void NewsRulesTest::cacheName()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    // The two functions must agree: a name is safe exactly when it gives a file name.
    QCOMPARE(isSafeCacheName(name), !fileName.isEmpty());
    QCOMPARE(cacheFileName(name), fileName);
}

void NewsRulesTest::slideIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("wrapped");
    QTest::newRow("inside") << 1 << 3 << 1;
    QTest::newRow("one before the first") << -1 << 3 << 2;
    QTest::newRow("one after the last") << 3 << 3 << 0;
    // In C++ -4 % 3 is -1, so the count has to be added once: -1 + 3 = 2.
    QTest::newRow("four before") << -4 << 3 << 2;
    QTest::newRow("whole rounds back") << -6 << 3 << 0;
    QTest::newRow("far ahead") << 3001 << 3 << 1;
    // -2147483648 % 3 is -2, which gives 1. Turning the index positive first would overflow, as
    // int has no 2147483648.
    QTest::newRow("lowest int") << INT_MIN << 3 << 1;
    QTest::newRow("highest int") << INT_MAX << 3 << 1;
    // A count below one gives 0 instead of a division by zero.
    QTest::newRow("no slides") << 5 << 0 << 0;
    QTest::newRow("fewer slides than none") << 5 << -3 << 0;
    // The sum of index and count would pass the largest int.
    QTest::newRow("more slides than half the int range") << 2000000000 << 2100000000 << 2000000000;
    // -1 + 2147483647 is 2147483646, the last index, and still fits an int.
    QTest::newRow("one before the first of the most slides") << -1 << INT_MAX << INT_MAX - 1;
}

void NewsRulesTest::slideIndex()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, wrapped);
    QCOMPARE(wrapSlideIndex(index, count), wrapped);
}

QTEST_MAIN(NewsRulesTest)
#include "tst_newsrules.moc"
