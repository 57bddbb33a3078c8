/*
 * Drives the news part of the launcher window: its two tabs, three slides, six tiles, their links
 * and their pictures. One local server serves nine generated pictures for the whole run, while
 * each test builds its own window in its own working directory. The tests change the window's
 * public state or click its buttons, then compare widget flags, the URLs caught on their way to
 * the desktop, and the pixels shown. The server's manifest is empty, so the records hold just what
 * a test puts in them. Pictures differ in colour and size, which tells which record a label really
 * shows.
 */
#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <iostream>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
// The Windows runtime spells these calls with a leading underscore; StdoutCapture uses the POSIX
// names on both platforms.
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

namespace {

// Wider than the web schemes a link may use, so that a refused link which got through after all
// would be caught and seen by refusedLinks().
const char* const capturedSchemes[] = {"http", "https", "file", "ftp", "kestrune"};

// Indexed like record(): entry r is the fill of the picture p<r>.png that the server offers for
// that record.
const Qt::GlobalColor recordColours[9] = {Qt::red,     Qt::green,    Qt::blue,
                                          Qt::cyan,    Qt::magenta,  Qt::yellow,
                                          Qt::darkRed, Qt::darkBlue, Qt::darkGreen};

QImage plain(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Converts to the format plain() uses, because images in different formats do not compare equal
// even when they look alike. A label without a picture gives a null image, which equals no filled
// one.
QImage shown(const QLabel* label)
{
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Record r of the nine: the three slides first, then the six tiles.
News& record(testform& w, int r)
{
    // For example, 2 is the last slide, 3 is news[0] (the big tile) and 8 is news[5] (the last
    // small one).
    return r < 3 ? w.homeNews[r] : w.news[r - 3];
}

// Whatever the window writes to standard output while one of these lives.
// Qt Test prints messages of Qt (from any thread) there too; those are left out.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        // Flushing first sends text that is already buffered to the real output; otherwise it
        // would land in the file and count as captured.
        std::cout.flush();
        std::fflush(stdout);
        m_file.open();
        // Keeps a second descriptor for the real output, because dup2() closes the old descriptor
        // 1. The redirection works below both cout and stdio, so it catches either.
        m_saved = dup(1);
        dup2(m_file.handle(), 1);
    }
    // Ends the capture and returns the text. Call it exactly once per object: the real output is
    // restored here and nowhere else, and the saved descriptor is closed.
    QByteArray finish()
    {
        // Has to come before the restore, or text still in the buffers would go to the real output
        // and be missing from the result.
        std::cout.flush();
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
        // Descriptor 1 shared its file position with m_file, so the captured writes have left that
        // position at the end.
        m_file.seek(0);
        QByteArray text;
        for (const QByteArray& line : m_file.readAll().split('\n')) {
            static const QRegularExpression testLog("^Q(WARN|DEBUG|INFO|SYSTEM|FATAL) +: ");
            // Empty lines are dropped along with the log lines, and each line kept ends in a
            // newline: "a\n\nb" comes back as "a\nb\n".
            if (!line.isEmpty() && !testLog.match(QString::fromLocal8Bit(line)).hasMatch())
                text += line + '\n';
        }
        return text;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class NewsWindowTest : public QObject
{
    Q_OBJECT

public slots:
    // Receives the links for all captured schemes. QDesktopServices looks it up by the string
    // "open", so it has to remain a slot with this name.
    void open(const QUrl& url) { m_opened << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void construction();
    void binding_data();
    void binding();
    void tabs_data();
    void tabs();
    void slides_data();
    void slides();
    void arrows_data();
    void arrows();
    void repeatedStateLeavesWidgetsAlone();
    void links_data();
    void links();
    void refusedLinks_data();
    void refusedLinks();
    void loadNewsFetchesAll();
    void loadNewsFromCache();

private:
    static void checkTab(testform& w, int current);
    static void checkSlide(testform& w, int current);
    static void click(testform& w, const QString& button);
    // Fills all nine records with numbered texts and with picture addresses on the server. It
    // loads nothing itself; that is left to loadNews().
    void pointAtPictures(testform& w, const QString& query);

    QTemporaryDir m_root;
    // Lives for the whole run, so its log gathers the requests of all tests. Those that care about
    // their own requests mark them with a query.
    std::unique_ptr<LauncherServer> m_server;
    QList<QUrl> m_opened;
    QSize m_pictureSizes[9];
};

void NewsWindowTest::initTestCase()
{
    initLauncherResources();
    QVERIFY(m_root.isValid());
    for (int r = 0; r < 9; ++r) {
        // From 20x10 for record 0 to 76x34 for record 8, so the size alone identifies a picture
        // whatever its colour.
        m_pictureSizes[r] = QSize(20 + 7 * r, 10 + 3 * r);
        QVERIFY(plain(m_pictureSizes[r], recordColours[r])
                    .save(m_root.filePath(QStringLiteral("p%1.png").arg(r)), "PNG"));
    }
    // An empty manifest is no manifest: the window's own fetch then leaves the
    // news records to these tests.
    QVERIFY(LauncherServer::writeManifest(m_root.path()));
    m_server = std::make_unique<LauncherServer>(m_root.path());
    QVERIFY(m_server->isRunning());
    // These variables are set before the first window is built; construction() checks that the two
    // link addresses arrive in the window unchanged.
    qputenv("KESTRUNE_BASE_URL", m_server->url().toString().toUtf8());
    qputenv("KESTRUNE_FACEBOOK_URL", "https://127.0.0.1:1/social/kestrune");
    qputenv("KESTRUNE_DISCORD_URL", "https://127.0.0.1:1/community/invite");
    for (const char* scheme : capturedSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

void NewsWindowTest::cleanupTestCase()
{
    for (const char* scheme : capturedSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // Work still running in the background may need the server, so it is waited for before the
    // server goes.
    ImageDownloader::waitForBackgroundWork();
    m_server.reset();
}

void NewsWindowTest::init()
{
    // Runs before each data row as well, so a link opened by one row is not counted in the next.
    m_opened.clear();
}

void NewsWindowTest::checkTab(testform& w, int current)
{
    // One row per tab: the button group shown while the tab is current, the one shown while it is
    // not, and the tab's content.
    QGroupBox* const boxes[2][3] = {
        {w.ui->btnHomeGroupActive, w.ui->btnHomeGroup, w.ui->contentHome},
        {w.ui->btnNewsGroupActive, w.ui->btnNewsGroup, w.ui->contentNews}};
    QCOMPARE(w.menuState, current);
    for (int tab = 0; tab < 2; ++tab) {
        const bool isCurrent = tab == current;
        // isHidden() reports the widget's own flag, whereas isVisible() also depends on the
        // parents and would be false throughout in a window that was never shown.
        QCOMPARE(boxes[tab][0]->isHidden(), !isCurrent);
        QCOMPARE(boxes[tab][1]->isHidden(), isCurrent);
        QCOMPARE(boxes[tab][2]->isHidden(), !isCurrent);
    }
}

void NewsWindowTest::checkSlide(testform& w, int current)
{
    // One row per slide: its marker when current, its marker when not, then title, description and
    // picture, which are shown only with the current slide.
    QLabel* const labels[3][5] = {{w.ui->slide1, w.ui->slidePassive1, w.ui->homeNewsTitle,
                                   w.ui->homeNewsDescription, w.ui->homeNewsImageBackground},
                                  {w.ui->slide2, w.ui->slidePassive2, w.ui->homeNewsTitle2,
                                   w.ui->homeNewsDescription2, w.ui->homeNewsImageBackground2},
                                  {w.ui->slide3, w.ui->slidePassive3, w.ui->homeNewsTitle3,
                                   w.ui->homeNewsDescription3, w.ui->homeNewsImageBackground3}};
    QCOMPARE(w.slideState, current);
    for (int slide = 0; slide < 3; ++slide) {
        const bool isCurrent = slide == current;
        QCOMPARE(labels[slide][0]->isHidden(), !isCurrent);
        QCOMPARE(labels[slide][1]->isHidden(), isCurrent);
        for (int l = 2; l < 5; ++l)
            QCOMPARE(labels[slide][l]->isHidden(), !isCurrent);
    }
}

void NewsWindowTest::click(testform& w, const QString& button)
{
    auto* target = w.findChild<QPushButton*>(button);
    // A failure here leaves only this helper. The calling test goes on, but is still reported as
    // failed.
    QVERIFY2(target, qPrintable(button));
    target->click();
}

void NewsWindowTest::construction()
{
    TestWorkDir dir;
    testform w;
    checkTab(w, 0);
    checkSlide(w, 0);
    QCOMPARE(w.numSlides, 3);
    QCOMPARE(w.numNews, 6);
    QCOMPARE(w.urlFacebook, QStringLiteral("https://127.0.0.1:1/social/kestrune"));
    QCOMPARE(w.urlDiscord, QStringLiteral("https://127.0.0.1:1/community/invite"));
    // The constructor has not loaded any news, and no event loop has run since, so the records
    // must be blank and own no downloader yet.
    for (int r = 0; r < 9; ++r) {
        const News& item = record(w, r);
        QVERIFY(item.title.isEmpty() && item.description.isEmpty());
        QVERIFY(item.imageUrl.isEmpty() && item.newsUrl.isEmpty());
        QVERIFY(!item.imageDownloader);
        QVERIFY(!item.fullyInitialized);
    }
}

void NewsWindowTest::binding_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("slide 1") << 0 << "homeNewsImageBackground"
                             << "homeNewsTitle"
                             << "homeNewsDescription";
    QTest::newRow("slide 2") << 1 << "homeNewsImageBackground2"
                             << "homeNewsTitle2"
                             << "homeNewsDescription2";
    QTest::newRow("slide 3") << 2 << "homeNewsImageBackground3"
                             << "homeNewsTitle3"
                             << "homeNewsDescription3";
    QTest::newRow("big") << 3 << "newsBigBackground"
                         << "titleNewsBig"
                         << "subtitleNewsBig";
    QTest::newRow("medium 1") << 4 << "newsMedium1Background"
                              << "titleNewsMedium1"
                              << "subtitleNewsMedium1";
    QTest::newRow("medium 2") << 5 << "newsMedium2Background"
                              << "titleNewsMedium2"
                              << "subtitleNewsMedium2";
    QTest::newRow("small 1") << 6 << "newsSmall1Background"
                             << "titleNewsSmall1"
                             << "subtitleNewsSmall1";
    QTest::newRow("small 2") << 7 << "newsSmall2Background"
                             << "titleNewsSmall2"
                             << "subtitleNewsSmall2";
    QTest::newRow("small 3") << 8 << "newsSmall3Background"
                             << "titleNewsSmall3"
                             << "subtitleNewsSmall3";
}

void NewsWindowTest::binding()
{
    QFETCH(int, index);
    QFETCH(QString, image);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    TestWorkDir dir;
    testform w;
    const News& item = record(w, index);
    QVERIFY(item.imageLabel && item.labelTitle && item.labelSubtitle);
    QCOMPARE(item.imageLabel->objectName(), image);
    QCOMPARE(item.labelTitle->objectName(), title);
    QCOMPARE(item.labelSubtitle->objectName(), subtitle);
    // Compares pointers: the record must hold the very label in the window, not another object
    // with the same name.
    QCOMPARE(item.imageLabel, w.findChild<QLabel*>(image));
}

void NewsWindowTest::tabs_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("tab");
    QTest::newRow("news") << QStringList{"btnNews_2"} << 1;
    QTest::newRow("news, then home") << QStringList{"btnNews_2", "btnHome_2"} << 0;
    // Clicking the button of the tab that is already current has to leave that tab in place, here
    // for home and in the next row for news.
    QTest::newRow("current tab's own button") << QStringList{"btnHome"} << 0;
    QTest::newRow("news, then its own button") << QStringList{"btnNews_2", "btnNews"} << 1;
}

void NewsWindowTest::tabs()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, tab);
    TestWorkDir dir;
    testform w;
    w.show();
    for (const QString& button : clicks)
        click(w, button);
    checkTab(w, tab);
    // Changing tabs leaves the slide alone.
    checkSlide(w, 0);
}

// The target is an absolute index wrapped into 0 to 2, negative values included: -1 gives 2, 3
// gives 0, and -4 gives 2 because -4 + 6 = 2. A plain % would leave -4 at -1. The starting slide
// must not matter: from slide 1, a relative step of -4 would end on 0 instead of 2. Likewise 3002
// is 3 * 1000 + 2, hence 2.
void NewsWindowTest::slides_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("slide");
    QTest::newRow("-1 from the first") << 0 << -1 << 2;
    QTest::newRow("3 from the last") << 2 << 3 << 0;
    QTest::newRow("-4") << 0 << -4 << 2;
    QTest::newRow("-4 from the middle") << 1 << -4 << 2;
    QTest::newRow("plain") << 0 << 1 << 1;
    QTest::newRow("far ahead") << 1 << 3002 << 2;
}

void NewsWindowTest::slides()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, slide);
    TestWorkDir dir;
    testform w;
    w.setSlideState(from);
    checkSlide(w, from);
    w.setSlideState(to);
    checkSlide(w, slide);
}

void NewsWindowTest::arrows_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("slide");
    QTest::newRow("right") << QStringList{"btnRight"} << 1;
    QTest::newRow("right twice") << QStringList{"btnRight", "btnRight"} << 2;
    QTest::newRow("right past the last") << QStringList{"btnRight", "btnRight", "btnRight"} << 0;
    // Left from slide 0 asks for -1, which wraps to 2; a second click leads to 1.
    QTest::newRow("left before the first") << QStringList{"btnLeft"} << 2;
    QTest::newRow("left twice") << QStringList{"btnLeft", "btnLeft"} << 1;
    QTest::newRow("left, then right") << QStringList{"btnLeft", "btnRight"} << 0;
}

void NewsWindowTest::arrows()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, slide);
    TestWorkDir dir;
    testform w;
    w.show();
    for (const QString& button : clicks)
        click(w, button);
    checkSlide(w, slide);
    checkTab(w, 0);
}

void NewsWindowTest::repeatedStateLeavesWidgetsAlone()
{
    TestWorkDir dir;
    testform w;
    // Flip some widgets by hand: a state applied again would flip them back.
    w.ui->btnHomeGroupActive->hide();
    w.ui->btnNewsGroup->hide();
    w.ui->contentNews->show();
    w.ui->slide1->hide();
    w.ui->slidePassive2->hide();
    w.ui->homeNewsTitle->hide();
    w.ui->homeNewsImageBackground3->show();

    // The window starts on tab 0 and slide 0, so these calls and the click ask for what is already
    // set. Each must return without touching a widget, or the changes made by hand would be
    // undone.
    w.setMenuState(0);
    w.setSlideState(0);
    click(w, "btnHome");

    QVERIFY(w.ui->btnHomeGroupActive->isHidden());
    QVERIFY(w.ui->btnNewsGroup->isHidden());
    QVERIFY(!w.ui->contentNews->isHidden());
    QVERIFY(w.ui->slide1->isHidden());
    QVERIFY(w.ui->slidePassive2->isHidden());
    QVERIFY(w.ui->homeNewsTitle->isHidden());
    QVERIFY(!w.ui->homeNewsImageBackground3->isHidden());

    // A new state puts everything right again.
    w.setSlideState(1);
    // The picture of slide 3 was shown by hand although the move is from slide 1 to slide 2.
    // Passing therefore requires a change of slide to set the widgets of all three slides, not
    // just those of the old and the new one.
    checkSlide(w, 1);
    w.setMenuState(1);
    checkTab(w, 1);
}

void NewsWindowTest::links_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("slide");
    QTest::addColumn<QString>("page");
    QTest::newRow("big") << "btnNewsBig" << 0 << "https://127.0.0.1:1/news/0";
    QTest::newRow("medium 1") << "btnNewsMedium1" << 0 << "https://127.0.0.1:1/news/1";
    QTest::newRow("medium 2") << "btnNewsMedium2" << 0 << "https://127.0.0.1:1/news/2";
    QTest::newRow("small 1") << "btnNewsSmall1" << 0 << "https://127.0.0.1:1/news/3";
    QTest::newRow("small 2") << "btnNewsSmall2" << 0 << "https://127.0.0.1:1/news/4";
    QTest::newRow("small 3") << "btnNewsSmall3" << 0 << "https://127.0.0.1:1/news/5";
    QTest::newRow("first slide") << "btnHomeNews" << 0 << "http://127.0.0.1:1/slide/0";
    QTest::newRow("second slide") << "btnHomeNews" << 1 << "http://127.0.0.1:1/slide/1";
    QTest::newRow("third slide") << "btnHomeNews" << 2 << "http://127.0.0.1:1/slide/2";
    // The link must follow the wrapped index: -1 shows slide 2, so the address of homeNews[2] is
    // expected.
    QTest::newRow("slide after wrapping") << "btnHomeNews" << -1 << "http://127.0.0.1:1/slide/2";
    QTest::newRow("social page") << "btnFacebook" << 0 << "https://127.0.0.1:1/social/kestrune";
    QTest::newRow("community") << "btnDiscord" << 0 << "https://127.0.0.1:1/community/invite";
}

void NewsWindowTest::links()
{
    QFETCH(QString, button);
    QFETCH(int, slide);
    QFETCH(QString, page);
    TestWorkDir dir;
    testform w;
    // Every record gets an address of its own, so a button wired to the wrong record opens a page
    // that does not match.
    for (int i = 0; i < 3; ++i)
        w.homeNews[i].newsUrl = QStringLiteral("http://127.0.0.1:1/slide/%1").arg(i);
    for (int i = 0; i < 6; ++i)
        w.news[i].newsUrl = QStringLiteral("https://127.0.0.1:1/news/%1").arg(i);
    w.show();
    w.setSlideState(slide);
    // Tile buttons sit on the news tab, so that tab is opened first, as a player would have to do.
    if (button.startsWith("btnNews"))
        click(w, "btnNews_2");
    click(w, button);
    // Compares the whole list, so a click that opens the right page twice, or another one besides,
    // fails too.
    QCOMPARE(m_opened, QList<QUrl>{QUrl(page)});
}

void NewsWindowTest::refusedLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("local file") << "file:///usr/bin/xterm";
    QTest::newRow("file on a share") << "file://fileserver/share/setup.exe";
    QTest::newRow("custom scheme") << "kestrune://run?cmd=format";
    QTest::newRow("other protocol") << "ftp://127.0.0.1/client.zip";
    // The scheme alone is not enough to be accepted: this address has a path but an empty host.
    QTest::newRow("web scheme without host") << "https:///news";
    QTest::newRow("not filled") << "";
}

void NewsWindowTest::refusedLinks()
{
    QFETCH(QString, link);
    TestWorkDir dir;
    testform w;
    // The window stays on its first slide here, so the home button uses only this record; the
    // tiles and the two community links are all filled.
    w.homeNews[0].newsUrl = link;
    for (News& tile : w.news)
        tile.newsUrl = link;
    w.urlFacebook = link;
    w.urlDiscord = link;
    w.show();
    // btnNews_2 in the middle of the list only changes the tab, so that the tile buttons after it
    // are clicked with their tab open.
    for (const char* button :
         {"btnHomeNews", "btnFacebook", "btnDiscord", "btnNews_2", "btnNewsBig", "btnNewsMedium1",
          "btnNewsMedium2", "btnNewsSmall1", "btnNewsSmall2", "btnNewsSmall3"})
        click(w, QString::fromLatin1(button));
    // value(0) yields an empty URL for an empty list, so building the message is harmless when
    // nothing was opened.
    QVERIFY2(m_opened.isEmpty(), qPrintable(m_opened.value(0).toString()));
}

void NewsWindowTest::pointAtPictures(testform& w, const QString& query)
{
    for (int r = 0; r < 9; ++r) {
        News& item = record(w, r);
        item.title = QStringLiteral("title %1").arg(r);
        item.description = QStringLiteral("description %1").arg(r);
        // The query marks the requests of one test in the shared log: record 4 with "?load=cache"
        // asks for p4.png?load=cache.
        item.imageUrl = m_server->url(QStringLiteral("p%1.png%2").arg(r).arg(query)).toString();
    }
}

void NewsWindowTest::loadNewsFetchesAll()
{
    TestWorkDir dir;
    testform w;
    pointAtPictures(w, "?load=fetch");
    // Started right before the call and finished right after it, so the comparison covers
    // loadNews() alone, with the flag printed as 0 or 1.
    StdoutCapture console;
    w.loadNews(false);
    QCOMPARE(console.finish(), QByteArray("loading news. with buffer:0\n"));

    for (int r = 0; r < 9; ++r) {
        const News& item = record(w, r);
        // The texts are checked before any event loop runs, so loadNews() must set them itself
        // without waiting for the pictures.
        QCOMPARE(item.labelTitle->text(), QStringLiteral("title %1").arg(r));
        QCOMPARE(item.labelSubtitle->text(), QStringLiteral("description %1").arg(r));
    }
    for (int r = 0; r < 9; ++r) {
        News& item = record(w, r);
        QTRY_VERIFY_WITH_TIMEOUT(item.imageDownloader->isDownloaded, 20000);
        // The label shows the picture scaled to its own size, while the original keeps the size it
        // was served in, 34x16 for record 2.
        QCOMPARE(shown(item.imageLabel), plain(item.imageLabel->size(), recordColours[r]));
        QCOMPARE(item.getOriginalPixmap()->size(), m_pictureSizes[r]);
    }
    // The cache files are read back from disk, so writes still in the background have to finish
    // first. Each file is named after its picture label, such as newsBigBackground.png, and holds
    // the unscaled picture.
    ImageDownloader::waitForBackgroundWork();
    for (int r = 0; r < 9; ++r) {
        const QString name = record(w, r).imageLabel->objectName() + ".png";
        const QImage cached(dir.filePath(name), "PNG");
        QCOMPARE(cached.convertToFormat(QImage::Format_ARGB32),
                 plain(m_pictureSizes[r], recordColours[r]));
    }
}

void NewsWindowTest::loadNewsFromCache()
{
    TestWorkDir dir;
    testform w;
    // Cached pictures of other colours than those on the server.
    for (int r = 0; r < 9; ++r) {
        // The files must be in place before loadNews(true) and bear the names under which the
        // window caches its pictures, here too the label's object name plus ".png".
        const QString name = record(w, r).imageLabel->objectName() + ".png";
        QVERIFY(plain(QSize(5, 5), recordColours[8 - r]).save(dir.filePath(name), "PNG"));
    }
    pointAtPictures(w, "?load=cache");
    StdoutCapture console;
    w.loadNews(true);
    QCOMPARE(console.finish(), QByteArray("loading news. with buffer:1\n"));

    for (int r = 0; r < 9; ++r) {
        const News& item = record(w, r);
        QCOMPARE(item.labelTitle->text(), QStringLiteral("title %1").arg(r));
        // No event loop has run since loadNews(), so cached pictures must already be on the labels
        // when it returns.
        QCOMPARE(shown(item.imageLabel), plain(item.imageLabel->size(), recordColours[8 - r]));
        QVERIFY(!item.imageDownloader->isDownloaded);
    }
    // The wait is expected to time out: for 300 ms it runs the event loop, which gives a late
    // download the chance to show itself.
    QSignalSpy loaded(record(w, 0).imageDownloader, &ImageDownloader::loadedImage);
    QVERIFY(!loaded.wait(300));
    // The spy watches only the first record; the log covers all nine, since each of their
    // addresses carries this query.
    QVERIFY(!m_server->log().contains("?load=cache"));
}

QTEST_MAIN(NewsWindowTest)
#include "tst_news.moc"
