#include "backgroundwork.h"
#include "imagedownloader.h"
#include "launcherserver.h"
#include "testworkdir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <memory>

namespace {

// Two halves of different colours: a stretched copy keeps one colour on each
// side, so the picture on a label can be told apart from any other.
QImage halves(int width, int height, Qt::GlobalColor first, Qt::GlobalColor second,
              bool sideBySide = true)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(first);
    QPainter painter(&image);
    if (sideBySide)
        painter.fillRect(width / 2, 0, width - width / 2, height, second);
    else
        painter.fillRect(0, height / 2, width, height - height / 2, second);
    return image;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The picture a label shows now, or a null image when it shows none.
QImage shown(const QLabel& label)
{
    const QPixmap pixmap = label.pixmap(Qt::ReturnByValue);
    return pixmap.isNull() ? QImage() : argb(pixmap.toImage());
}

// Every file below folder with a digest of its content.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return files;
}

void waitForCacheWrites()
{
    ImageDownloader::waitForBackgroundWork();
}

} // namespace

class ImageDownloaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void labelledPicture();
    void reshowWithoutRequest();
    void noPicture_data();
    void noPicture();
    void nameWithoutLabel();
    void loadBuffer_data();
    void loadBuffer();
    void cacheLoadStillFetches();
    void unsafeName_data();
    void unsafeName();
    void saveOutlivesDownloader();
    void newImage();
    void newImageDuringFetch();
    void oneFetchAtATime();

private:
    // Each test case asks with a query of its own, so it counts only its own requests.
    QUrl url(const QString& path) const { return m_server->url(path + m_query); }
    int requests(const QString& path)
    {
        return m_server->log().count("\"GET /" + path + m_query + " ");
    }

    QString m_query;

    QTemporaryDir m_root;
    QImage m_wide = halves(64, 32, Qt::red, Qt::blue);
    QImage m_tall = halves(20, 40, Qt::green, Qt::yellow, false);
    std::unique_ptr<LauncherServer> m_server;
};

void ImageDownloaderTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    TestWorkDir root;
    QVERIFY(m_wide.save(m_root.filePath("wide.png"), "PNG"));
    QVERIFY(m_tall.save(m_root.filePath("tall.png"), "PNG"));
    QVERIFY(m_wide.save(m_root.filePath("again.png"), "PNG"));
    QFile text(m_root.filePath("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("These are no pixels.\n");
    text.close();
    m_server = std::make_unique<LauncherServer>(m_root.path());
    QVERIFY(m_server->isRunning());
}

void ImageDownloaderTest::cleanupTestCase()
{
    waitForCacheWrites();
    m_server.reset();
}

void ImageDownloaderTest::init()
{
    m_query = QStringLiteral("?case=%1-%2")
                  .arg(QString::fromLatin1(QTest::currentTestFunction()))
                  .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
}

void ImageDownloaderTest::labelledPicture()
{
    TestWorkDir dir;
    QLabel label;
    label.setObjectName("newsBigBackground");
    label.resize(40, 20);
    ImageDownloader downloader(url("wide.png"), &label);
    // The cache name was taken when the downloader was built.
    label.setObjectName("renamedLater");
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    QVERIFY(!downloader.isDownloaded);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.count(), 1);
    QVERIFY(downloader.isDownloaded);

    QVERIFY(downloader.getOriginalPixmap());
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_wide);
    const QImage onLabel = shown(label);
    QCOMPARE(onLabel.size(), QSize(40, 20));
    QCOMPARE(QColor(onLabel.pixel(0, 10)), QColor(Qt::red));
    QCOMPARE(QColor(onLabel.pixel(39, 10)), QColor(Qt::blue));

    waitForCacheWrites();
    QVERIFY(!QFile::exists(dir.filePath("renamedLater.png")));
    const QImage cached(dir.filePath("newsBigBackground.png"), "PNG");
    QCOMPARE(argb(cached), m_wide);
    // Beside it, what the server said to identify it, for the next request.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{"newsBigBackground.png", "newsBigBackground.png.validators"}));
}

void ImageDownloaderTest::reshowWithoutRequest()
{
    TestWorkDir dir;
    QLabel label;
    label.setObjectName("homeNewsImageBackground");
    label.resize(10, 10);
    ImageDownloader downloader(url("again.png"), &label);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(shown(label).size(), QSize(10, 10));

    // The label has grown since: the picture follows, from full size.
    label.resize(128, 50);
    downloader.downloadImage();
    const QImage onLabel = shown(label);
    QCOMPARE(onLabel.size(), QSize(128, 50));
    QCOMPARE(QColor(onLabel.pixel(0, 25)), QColor(Qt::red));
    QCOMPARE(QColor(onLabel.pixel(127, 25)), QColor(Qt::blue));
    QVERIFY(!loaded.wait(300));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(requests("again.png"), 1);
}

void ImageDownloaderTest::noPicture_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("error page") << url("_fault/404");
    QTest::newRow("text file") << url("notes.txt");
    QTest::newRow("nothing arrives")
        << QUrl(QStringLiteral("http://127.0.0.1:%1/wide.png").arg(closedLoopbackPort()));
}

void ImageDownloaderTest::noPicture()
{
    QFETCH(QUrl, url);
    TestWorkDir dir;
    const QByteArray good = pngBytes(m_tall);
    QVERIFY(dir.write("newsSmall1Background.png", good));
    QLabel label;
    label.setObjectName("newsSmall1Background");
    label.resize(30, 30);
    label.setPixmap(QPixmap::fromImage(m_tall));
    ImageDownloader downloader(url, &label);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.count(), 1);
    QVERIFY(downloader.isDownloaded);
    QVERIFY(downloader.getOriginalPixmap());
    QVERIFY(downloader.getOriginalPixmap()->isNull());
    QVERIFY(shown(label).isNull());

    waitForCacheWrites();
    QCOMPARE(dir.read("newsSmall1Background.png"), good);
}

void ImageDownloaderTest::nameWithoutLabel()
{
    TestWorkDir dir;
    ImageDownloader downloader(url("tall.png"), QStringLiteral("Kestrune EU"));
    QVERIFY(!downloader.getOriginalPixmap());
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    QVERIFY(downloader.getOriginalPixmap());
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_tall);
    waitForCacheWrites();
    QCOMPARE(argb(QImage(dir.filePath("Kestrune EU.png"), "PNG")), m_tall);

    // Nothing to show again and nothing to fetch again.
    downloader.downloadImage();
    QVERIFY(!loaded.wait(300));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(requests("tall.png"), 1);
}

void ImageDownloaderTest::loadBuffer_data()
{
    QTest::addColumn<QString>("cache");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<bool>("picture");
    QTest::newRow("cache file") << "picture" << true << true << true;
    QTest::newRow("no cache file") << "none" << true << false << false;
    QTest::newRow("directory of that name") << "directory" << true << false << false;
    QTest::newRow("cache file that is no picture") << "text" << true << true << false;
    QTest::newRow("switched off") << "picture" << false << false << false;
}

void ImageDownloaderTest::loadBuffer()
{
    QFETCH(QString, cache);
    QFETCH(bool, enabled);
    QFETCH(bool, signalled);
    QFETCH(bool, picture);
    TestWorkDir dir;
    const QString fileName = "newsMedium1Background.png";
    if (cache == "picture")
        QVERIFY(dir.write(fileName, pngBytes(m_tall)));
    else if (cache == "text")
        QVERIFY(dir.write(fileName, "not a picture"));
    else if (cache == "directory")
        QVERIFY(QDir(dir.path()).mkdir(fileName));

    QLabel label;
    label.setObjectName("newsMedium1Background");
    label.resize(50, 25);
    ImageDownloader downloader(url("wide.png"), &label);
    QCOMPARE(downloader.getEnableLoadBuffer(), true);
    downloader.setEnableLoadBuffer(enabled);
    QCOMPARE(downloader.getEnableLoadBuffer(), enabled);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.loadBuffer();

    // A cache load happens at once, on the spot.
    QCOMPARE(loaded.count(), signalled ? 1 : 0);
    QCOMPARE(downloader.getOriginalPixmap() != nullptr, signalled);
    QVERIFY(!downloader.isDownloaded);
    if (picture) {
        QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_tall);
        const QImage onLabel = shown(label);
        QCOMPARE(onLabel.size(), QSize(50, 25));
        QCOMPARE(QColor(onLabel.pixel(25, 0)), QColor(Qt::green));
        QCOMPARE(QColor(onLabel.pixel(25, 24)), QColor(Qt::yellow));
    } else {
        QVERIFY(!downloader.getOriginalPixmap() || downloader.getOriginalPixmap()->isNull());
        QVERIFY(shown(label).isNull());
    }
    QCOMPARE(requests("wide.png"), 0);
}

void ImageDownloaderTest::cacheLoadStillFetches()
{
    TestWorkDir dir;
    QVERIFY(dir.write("Kestrune US.png", pngBytes(m_tall)));
    ImageDownloader downloader(url("_fault/nolength/wide.png"), QStringLiteral("Kestrune US"));
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.loadBuffer();
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_tall);

    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(requests("_fault/nolength/wide.png"), 1);
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_wide);
    waitForCacheWrites();
    QCOMPARE(argb(QImage(dir.filePath("Kestrune US.png"), "PNG")), m_wide);
}

void ImageDownloaderTest::unsafeName_data()
{
    QTest::addColumn<QString>("name");
    // Where a careless downloader would read and write, seen from "inner".
    QTest::addColumn<QString>("reachable");
    QTest::newRow("parent folder") << "../escape"
                                   << "escape.png";
    QTest::newRow("sub folder") << "sub/escape"
                                << "inner/sub/escape.png";
    QTest::newRow("backslash") << "sub\\escape"
                               << "inner/sub\\escape.png";
    QTest::newRow("drive prefix") << "C:escape"
                                  << "inner/C:escape.png";
    QTest::newRow("dot") << "."
                         << "inner/..png";
    QTest::newRow("two dots") << ".."
                              << "inner/...png";
    QTest::newRow("empty") << ""
                           << "inner/.png";
}

void ImageDownloaderTest::unsafeName()
{
    QFETCH(QString, name);
    QFETCH(QString, reachable);
    TestWorkDir dir;
    QVERIFY(dir.write(reachable, pngBytes(m_tall)));
    QVERIFY(QDir(dir.path()).mkpath("inner/sub"));
    QVERIFY(QDir::setCurrent(dir.filePath("inner")));
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    ImageDownloader downloader(url("wide.png"), name);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.loadBuffer();
    QCOMPARE(loaded.count(), 0);
    QVERIFY(!downloader.getOriginalPixmap());

    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_wide);
    downloader.saveBuffer();
    waitForCacheWrites();
    QCOMPARE(snapshot(dir.path()), before);
}

void ImageDownloaderTest::saveOutlivesDownloader()
{
    TestWorkDir dir;
    QThreadPool* pool = BackgroundWork::pool();
    QLabel label;
    label.setObjectName("newsMedium2Background");
    label.resize(16, 16);
    auto* downloader = new ImageDownloader(url("wide.png"), &label);
    // Once the picture is there, hold every worker, so that its cache write
    // can only start after the downloader is gone.
    QSemaphore gate;
    const int workers = pool->maxThreadCount();
    connect(downloader, &ImageDownloader::loadedImage, this, [&] {
        for (int i = 0; i < workers; ++i)
            QtConcurrent::run(pool, [&gate] { gate.acquire(); });
    });
    QSignalSpy loaded(downloader, &ImageDownloader::loadedImage);
    downloader->downloadImage();
    const bool arrived = loaded.wait(20000);
    QTRY_COMPARE(pool->activeThreadCount(), workers);
    delete downloader;
    QVERIFY(!QFile::exists(dir.filePath("newsMedium2Background.png")));
    gate.release(workers);
    QVERIFY(arrived);

    waitForCacheWrites();
    QCOMPARE(argb(QImage(dir.filePath("newsMedium2Background.png"), "PNG")), m_wide);
}

void ImageDownloaderTest::newImage()
{
    TestWorkDir dir;
    QLabel first;
    first.setObjectName("newsSmall2Background");
    first.resize(40, 20);
    QLabel second;
    second.setObjectName("otherLabel");
    second.resize(30, 60);
    ImageDownloader downloader(url("wide.png"), &first);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));

    downloader.downloadNewImage(url("tall.png"), &second);
    QVERIFY(!downloader.isDownloaded);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(requests("tall.png"), 1);
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_tall);
    const QImage onSecond = shown(second);
    QCOMPARE(onSecond.size(), QSize(30, 60));
    QCOMPARE(QColor(onSecond.pixel(15, 0)), QColor(Qt::green));
    QCOMPARE(QColor(onSecond.pixel(15, 59)), QColor(Qt::yellow));
    // The cache name stays the one given at construction.
    waitForCacheWrites();
    QCOMPARE(argb(QImage(dir.filePath("newsSmall2Background.png"), "PNG")), m_tall);
    QVERIFY(!QFile::exists(dir.filePath("otherLabel.png")));
}

void ImageDownloaderTest::newImageDuringFetch()
{
    TestWorkDir dir;
    QLabel label;
    label.setObjectName("newsSmall3Background");
    label.resize(20, 20);
    ImageDownloader downloader(url("_fault/stall/10/wide.png"), &label);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    QTRY_COMPARE_WITH_TIMEOUT(requests("_fault/stall/10/wide.png"), 1, 20000);

    // The stalled fetch is dropped: only the new picture arrives, once.
    downloader.downloadNewImage(url("tall.png"), &label);
    QVERIFY(loaded.wait(20000));
    QVERIFY(!loaded.wait(300));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_tall);
}

void ImageDownloaderTest::oneFetchAtATime()
{
    TestWorkDir dir;
    ImageDownloader downloader(url("_fault/slow/50/again.png"), QStringLiteral("Kestrune Beta"));
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    QVERIFY(!loaded.wait(300));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(requests("_fault/slow/50/again.png"), 1);
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_wide);
}

QTEST_MAIN(ImageDownloaderTest)
#include "tst_imagedownloader.moc"
