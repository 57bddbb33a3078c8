/*
 * Checks a News record by itself and with its labels: what construction leaves in it, and where
 * loadNews takes the picture from. A LauncherServer hands out one magenta picture of 60 by 20 from
 * m_root, and the load tests look at what reaches the labels and the cache folder. The server and
 * its request log last for the whole run, so the tests that search the log use a query of their
 * own in the picture address. Fetching and saving run in the background, so a test waits before it
 * looks at their outcome.
 */
#include "imagedownloader.h"
#include "launcherserver.h"
#include "news.h"
#include "testworkdir.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QImage plain(int width, int height, Qt::GlobalColor colour)
{
    // One flat colour stays the same when scaled, so a scaled picture can be compared exactly with
    // a fresh one.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QImage shown(const QLabel& label)
{
    const QPixmap pixmap = label.pixmap(Qt::ReturnByValue);
    // Comparing two QImages also compares their formats, so this converts to the ARGB32 that
    // plain() uses. A label without a picture gives a null image, which loadWithoutPictureUrl
    // relies on.
    return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The three labels of one news item, named as the form names them.
struct NewsLabels
{
    explicit NewsLabels(const QString& imageName)
    {
        // The object name also names the cache file: "newsSmall1Background" goes with
        // newsSmall1Background.png in the work folder.
        image.setObjectName(imageName);
        // The label is 2:1 and the served picture 3:1. The tests expect the full 30 by 15, so a
        // picture scaled with its own ratio, 30 by 10, would fail them.
        image.resize(30, 15);
    }
    QLabel image;
    QLabel title;
    QLabel subtitle;
};

} // namespace

class NewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void toString_data();
    void toString();
    void records();
    void loadFetches();
    void loadFromCache();
    void loadWithoutPictureUrl();

private:
    QTemporaryDir m_root;
    QImage m_picture = plain(60, 20, Qt::magenta);
    std::unique_ptr<LauncherServer> m_server;
};

void NewsTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(m_picture.save(m_root.filePath("slide.png"), "PNG"));
    m_server = std::make_unique<LauncherServer>(m_root.path());
    QVERIFY(m_server->isRunning());
}

void NewsTest::cleanupTestCase()
{
    // Lets work started by the tests end while the server is still there to answer it.
    ImageDownloader::waitForBackgroundWork();
    m_server.reset();
}

void NewsTest::toString_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("imageUrl");
    QTest::addColumn<QString>("newsUrl");
    QTest::addColumn<QString>("text");
    // The texts are joined by a comma and a blank in the order title, description, picture
    // address, news address.
    QTest::newRow("all four") << "Patch 2.1"
                              << "New maps"
                              << "https://h/p.png"
                              << "https://h/n"
                              << "Patch 2.1, New maps, https://h/p.png, https://h/n";
    QTest::newRow("only a title") << "Patch 2.1"
                                  << ""
                                  << ""
                                  << ""
                                  << "Patch 2.1, , , ";
    // Empty texts keep their place, so four of them still give three separators.
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << ""
                             << ", , , ";
    // Nothing is escaped: a comma inside the title looks like a separator, so the joined text
    // cannot be split back reliably.
    QTest::newRow("separator inside a text") << "a, b"
                                             << "c"
                                             << ""
                                             << "d"
                                             << "a, b, c, , d";
}

void NewsTest::toString()
{
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QString, imageUrl);
    QFETCH(QString, newsUrl);
    QFETCH(QString, text);
    News item(title, description, imageUrl);
    // The three-argument constructor takes no news address, so it is set afterwards.
    item.newsUrl = newsUrl;
    QCOMPARE(item.toString(), text);
}

void NewsTest::records()
{
    const News empty;
    QVERIFY(empty.title.isEmpty() && empty.description.isEmpty());
    QVERIFY(empty.imageUrl.isEmpty() && empty.newsUrl.isEmpty());
    // A default record points at no label and no downloader, so code that gets one has to test
    // these pointers first.
    QVERIFY(!empty.imageLabel && !empty.labelTitle && !empty.labelSubtitle);
    QVERIFY(!empty.imageDownloader);
    QVERIFY(!empty.fullyInitialized);
    QVERIFY(!empty.getOriginalPixmap());

    const News texts("t", "d", "i");
    QCOMPARE(texts.title, QStringLiteral("t"));
    QCOMPARE(texts.description, QStringLiteral("d"));
    QCOMPARE(texts.imageUrl, QStringLiteral("i"));
    // Texts alone make no downloader; a record built this way gets one in loadNews.
    QVERIFY(!texts.imageDownloader);
    QVERIFY(!texts.fullyInitialized);

    NewsLabels labels("homeNewsImageBackground2");
    const News full("t", "d", m_server->url("slide.png").toString(), "https://127.0.0.1/n",
                    &labels.image, &labels.title, &labels.subtitle);
    // With its labels given, the record counts as initialized and has its downloader at once,
    // though no picture yet.
    QVERIFY(full.fullyInitialized);
    QVERIFY(full.imageDownloader);
    QVERIFY(!full.imageDownloader->isDownloaded);
    QVERIFY(!full.getOriginalPixmap());
    // A copy shares the labels and the downloader.
    const News copy = full;
    QCOMPARE(copy.imageDownloader, full.imageDownloader);
    QCOMPARE(copy.imageLabel, &labels.image);
    // Building the record starts nothing: no text, no fetch.
    QVERIFY(labels.title.text().isEmpty());
    // wait() runs the event loop for 300 ms, so a fetch begun by the constructor has time to
    // report. Its false result means that no signal came.
    QSignalSpy loaded(full.imageDownloader, &ImageDownloader::loadedImage);
    QVERIFY(!loaded.wait(300));
    QVERIFY(!full.imageDownloader->isDownloaded);
}

void NewsTest::loadFetches()
{
    TestWorkDir dir;
    NewsLabels labels("newsMedium2Background");
    News item("Season two", "Starts tonight", m_server->url("slide.png?item=fetch").toString());
    // Labels set by hand on a three-argument record: loadNews has to finish the set-up that the
    // long constructor would have done.
    item.imageLabel = &labels.image;
    item.labelTitle = &labels.title;
    item.labelSubtitle = &labels.subtitle;

    item.loadNews();
    // The texts are there at once; the picture follows.
    QCOMPARE(labels.title.text(), QStringLiteral("Season two"));
    QCOMPARE(labels.subtitle.text(), QStringLiteral("Starts tonight"));
    QVERIFY(item.fullyInitialized);
    ImageDownloader* downloader = item.imageDownloader;
    QVERIFY(downloader);
    // wait() counts a signal that arrives while it runs, so the picture must come after loadNews
    // has returned, not inside it.
    QSignalSpy loaded(downloader, &ImageDownloader::loadedImage);
    QVERIFY(loaded.wait(20000));
    QVERIFY(item.getOriginalPixmap());
    // The record keeps the picture in its own size, while the label gets a copy scaled to 30 by
    // 15.
    QCOMPARE(item.getOriginalPixmap()->size(), QSize(60, 20));
    QCOMPARE(shown(labels.image), plain(30, 15, Qt::magenta));
    // The cache file is written in the background; reading it before this wait could find it
    // missing or half written. It holds the 60 by 20 original, not the scaled copy.
    ImageDownloader::waitForBackgroundWork();
    QCOMPARE(QImage(dir.filePath("newsMedium2Background.png"), "PNG").size(), QSize(60, 20));

    // Loading again keeps the downloader and its picture: no second fetch.
    item.title = "Season two, now";
    item.loadNews();
    QCOMPARE(item.imageDownloader, downloader);
    QCOMPARE(labels.title.text(), QStringLiteral("Season two, now"));
    QVERIFY(!loaded.wait(300));
    // The blank at the end closes the address in the request line, so a longer address starting
    // the same way is not counted.
    QCOMPARE(m_server->log().count("GET /slide.png?item=fetch "), 1);
}

void NewsTest::loadFromCache()
{
    TestWorkDir dir;
    // The cached picture differs from the served one in size and colour, so the checks below show
    // which of the two was used.
    QVERIFY(plain(8, 8, Qt::cyan).save(dir.filePath("newsSmall1Background.png"), "PNG"));
    NewsLabels labels("newsSmall1Background");
    News item("Cached", "From disk", m_server->url("slide.png?item=cache").toString());
    item.imageLabel = &labels.image;
    item.labelTitle = &labels.title;
    item.labelSubtitle = &labels.subtitle;

    // With true the cached file is used, and the picture is there when the call returns, without
    // any wait.
    item.loadNews(true);
    QCOMPARE(labels.title.text(), QStringLiteral("Cached"));
    QVERIFY(item.getOriginalPixmap());
    QCOMPARE(item.getOriginalPixmap()->size(), QSize(8, 8));
    QCOMPARE(shown(labels.image), plain(30, 15, Qt::cyan));
    // isDownloaded speaks of the fetch, not of having a picture: it stays false although the label
    // shows one.
    QVERIFY(!item.imageDownloader->isDownloaded);
    QVERIFY(!m_server->log().contains("GET /slide.png?item=cache "));
}

void NewsTest::loadWithoutPictureUrl()
{
    TestWorkDir dir;
    NewsLabels labels("newsSmall3Background");
    // Old texts in the labels show whether an item with empty texts clears them or leaves them
    // standing.
    labels.title.setText("left over");
    labels.subtitle.setText("left over");
    News item;
    item.imageLabel = &labels.image;
    item.labelTitle = &labels.title;
    item.labelSubtitle = &labels.subtitle;

    item.loadNews();
    QVERIFY(item.fullyInitialized);
    QVERIFY(item.imageDownloader);
    QVERIFY(labels.title.text().isEmpty());
    QVERIFY(labels.subtitle.text().isEmpty());
    // The fetch of nothing fails, and the label shows no picture.
    QSignalSpy loaded(item.imageDownloader, &ImageDownloader::loadedImage);
    // The signal comes after a failed fetch too, and isDownloaded then turns true. Code that needs
    // a picture must therefore ask getOriginalPixmap().
    QVERIFY(loaded.wait(20000));
    QVERIFY(item.imageDownloader->isDownloaded);
    QVERIFY(shown(labels.image).isNull());
    ImageDownloader::waitForBackgroundWork();
    // A failed fetch must leave no file behind, or a later load from the cache would find a broken
    // picture.
    QVERIFY(!QFile::exists(dir.filePath("newsSmall3Background.png")));
}

QTEST_MAIN(NewsTest)
#include "tst_news.moc"
