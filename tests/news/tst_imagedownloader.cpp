/*
 * Runs ImageDownloader and decodePicture through real fetches from a local LauncherServer, which
 * serves pictures from a temporary folder shared by the whole run. A test gives a downloader an
 * address and a label or a name, starts it, waits on loadedImage, and then compares the original
 * pixmap, the scaled copy on the label and the cache file in its own TestWorkDir. Cache files are
 * written by background workers, so tests wait for those workers before looking at the disk. The
 * server's log shows how many requests a test really made, told apart by a query that init() sets.
 * Helpers build pictures with known colours and PNGs whose headers declare far more pixels than
 * they carry.
 */
#include "backgroundwork.h"
#include "imagedownloader.h"
#include "launcherserver.h"
#include "picturedecode.h"
#include "testworkdir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Two halves of different colours: a stretched copy keeps one colour on each
// side, so the picture on a label can be told apart from any other.
QImage halves(int width, int height, Qt::GlobalColor first, Qt::GlobalColor second,
              bool sideBySide = true)
{
    // For 64 x 32 side by side, columns 0 to 31 keep the first colour and 32 to 63 get the second.
    // Subtracting the integer half from the full width also covers the last column of an odd
    // width.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(first);
    QPainter painter(&image);
    if (sideBySide)
        painter.fillRect(width / 2, 0, width - width / 2, height, second);
    else
        painter.fillRect(0, height / 2, width, height - height / 2, second);
    return image;
}

// Encodes in memory, so a test can plant a cache file and later compare it byte for byte with what
// it wrote.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// QImage's comparison fails on differing pixel formats, even for equal colours. Both sides are
// therefore brought to the format halves() paints in.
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
    // Keyed by full path, so an added, a removed and a changed file each make two snapshots
    // differ. Hidden files must be listed, because names such as ".png" and "..png" count as
    // hidden on Unix. Empty folders leave no entry.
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

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. A reader that checks
// chunks would reject the hand-made headers if it were wrong.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended over the upper bits where
        // char is signed. In the loop below, 0u - 1u is a mask of all ones and 0u - 0u is zero, so
        // the polynomial is mixed in only when the lowest bit is set.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data but not the length. QDataStream writes big-endian by default, which is the
// order PNG wants.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    // Appends to the array behind the stream's back, which works only because nothing is streamed
    // into it afterwards.
    chunk += type + data;
    QByteArray crc;
    QDataStream(&crc, QIODevice::WriteOnly) << crc32(type + data);
    return chunk + crc;
}

// A PNG whose header declares width x height pixels, followed by a few
// rows of data: what a decompression bomb looks like before it is decoded.
QByteArray declaredPng(quint32 width, quint32 height, quint8 colourType)
{
    // The header comes to 13 bytes: two sizes of four bytes each, then bit depth 8, the colour
    // type and zeros for compression, filter and interlacing.
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly)
        << width << height << quint8(8) << colourType << quint8(0) << quint8(0) << quint8(0);
    // qCompress puts a four-byte length before the zlib stream, and a PNG reader expects the bare
    // stream, so those bytes are cut off. The 65536 zeros inside are enough for only five full
    // rows of a 4096 pixel wide RGB picture, at 12289 bytes a row.
    const QByteArray rows = qCompress(QByteArray(64 * 1024, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", rows) +
           pngChunk("IEND", QByteArray());
}

// JPEG loses detail, so callers can compare its pixels with the source by size at most.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// loadedImage may arrive before the cache file is on disk, so this has to come before a test reads
// the file or relies on its absence.
void waitForCacheWrites()
{
    ImageDownloader::waitForBackgroundWork();
}

} // namespace

// Slots ending in _data fill the table of the test with the same name, which then runs once per
// row. The served folder and the server live for the whole run, while the query changes with each
// test and row.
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
    void decoding_data();
    void decoding();
    void bombKeepsWhatWasThere_data();
    void bombKeepsWhatWasThere();
    void decodedOffTheGuiThread();
    void cacheFileFromReceivedBytes_data();
    void cacheFileFromReceivedBytes();
    void onlyWebAddresses_data();
    void onlyWebAddresses();
    void notModifiedShowsCacheFile();

private:
    // Each test case asks with a query of its own, so it counts only its own requests.
    QUrl url(const QString& path) const { return m_server->url(path + m_query); }
    // The space after the query ends the match. Without it, the loadBuffer row "cache file" would
    // also count requests of the row "cache file that is no picture", whose query starts with the
    // same words.
    int requests(const QString& path)
    {
        return m_server->log().count("\"GET /" + path + m_query + " ");
    }

    QString m_query;

    // Declared before m_server, so that it is destroyed after it and the server does not outlive
    // its folder.
    QTemporaryDir m_root;
    // The two pictures differ in size, colours and direction of the split, so a test that caches
    // one and serves the other can tell which it got.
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
    // The same pixels as wide.png under another path, which is why tests fetching again.png
    // compare with m_wide.
    QVERIFY(m_wide.save(m_root.filePath("again.png"), "PNG"));
    // Served without an error but impossible to decode, for the noPicture() row where the transfer
    // itself succeeds.
    QFile text(m_root.filePath("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("These are no pixels.\n");
    text.close();
    // Started once the common files exist. Some tests add further files to the same folder later,
    // and the running server delivers those too.
    m_server = std::make_unique<LauncherServer>(m_root.path());
    QVERIFY(m_server->isRunning());
}

void ImageDownloaderTest::cleanupTestCase()
{
    // Cache writes still under way are finished first, and only then is the server stopped.
    waitForCacheWrites();
    m_server.reset();
}

// Runs before each test and each data row. The row "cache file" of loadBuffer gives
// "?case=loadBuffer-cache-file"; a test without a table has no tag and ends in the bare hyphen.
// Spaces are replaced because requests() relies on a space to mark the end of the address in the
// log.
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
    // The spy must exist before the download starts, or an early signal would go uncounted.
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    QVERIFY(!downloader.isDownloaded);
    // wait() notices only signals emitted while it runs. The download therefore has to report
    // through the event loop and not from within downloadImage().
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.count(), 1);
    QVERIFY(downloader.isDownloaded);

    // The original keeps its full 64 x 32 pixels, while the label gets a copy stretched to its own
    // 40 x 20. Columns 0 and 39 are the outer edges, so red on one and blue on the other shows
    // that the whole picture was scaled, not cropped.
    QVERIFY(downloader.getOriginalPixmap());
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_wide);
    const QImage onLabel = shown(label);
    QCOMPARE(onLabel.size(), QSize(40, 20));
    QCOMPARE(QColor(onLabel.pixel(0, 10)), QColor(Qt::red));
    QCOMPARE(QColor(onLabel.pixel(39, 10)), QColor(Qt::blue));

    waitForCacheWrites();
    QVERIFY(!QFile::exists(dir.filePath("renamedLater.png")));
    // Naming the format makes the read fail if the file holds anything other than a PNG.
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
    // The picture is already there, so this call only scales it again, and does so before
    // returning: the label is read straight afterwards without an event loop.
    downloader.downloadImage();
    const QImage onLabel = shown(label);
    QCOMPARE(onLabel.size(), QSize(128, 50));
    QCOMPARE(QColor(onLabel.pixel(0, 25)), QColor(Qt::red));
    QCOMPARE(QColor(onLabel.pixel(127, 25)), QColor(Qt::blue));
    // Here the wait is meant to time out: 300 ms without a signal show that the second call
    // neither fetched nor reported anything.
    QVERIFY(!loaded.wait(300));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(requests("again.png"), 1);
}

// Tables are filled before init() runs for their first row, so url() still uses the query an
// earlier test left behind. noPicture() therefore does not count requests.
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
    // Put on the label directly, not through the downloader, so the check that the label ends up
    // empty proves the failed fetch cleared it.
    label.setPixmap(QPixmap::fromImage(m_tall));
    ImageDownloader downloader(url, &label);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.count(), 1);
    QVERIFY(downloader.isDownloaded);
    // A pixmap that exists but is null means a fetch ended without a picture, whereas a null
    // pointer means nothing has come in yet. Callers have to check both.
    QVERIFY(downloader.getOriginalPixmap());
    QVERIFY(downloader.getOriginalPixmap()->isNull());
    QVERIFY(shown(label).isNull());

    waitForCacheWrites();
    // A failed fetch must leave an earlier cache file alone, down to the byte.
    QCOMPARE(dir.read("newsSmall1Background.png"), good);
}

void ImageDownloaderTest::nameWithoutLabel()
{
    TestWorkDir dir;
    ImageDownloader downloader(url("tall.png"), QStringLiteral("Kestrune EU"));
    // The pointer stays null until the first result, even when a name was given instead of a
    // label.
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
    // Something by that name exists but is not a file, so it is treated like a missing cache.
    QTest::newRow("directory of that name") << "directory" << true << false << false;
    // A file that is there but does not decode is still reported: the signal comes, with a null
    // pixmap behind it.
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
    // A cache load does not count as a download, which is what lets a later downloadImage() still
    // ask the server.
    QVERIFY(!downloader.isDownloaded);
    if (picture) {
        QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_tall);
        const QImage onLabel = shown(label);
        QCOMPARE(onLabel.size(), QSize(50, 25));
        // Rows 0 and 24 are the top and bottom of the 50 x 25 copy, one in each half of the tall
        // picture.
        QCOMPARE(QColor(onLabel.pixel(25, 0)), QColor(Qt::green));
        QCOMPARE(QColor(onLabel.pixel(25, 24)), QColor(Qt::yellow));
    } else {
        QVERIFY(!downloader.getOriginalPixmap() || downloader.getOriginalPixmap()->isNull());
        QVERIFY(shown(label).isNull());
    }
    // The address names the wide picture and the cache holds the tall one, so a fetch in place of
    // a cache read would show both in the log and in the pixels.
    QCOMPARE(requests("wide.png"), 0);
}

void ImageDownloaderTest::cacheLoadStillFetches()
{
    TestWorkDir dir;
    // The cached picture differs from the served one, so the pixels show at each step which source
    // they came from, and the cache file at the end shows that it was replaced.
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
    // The second column is the name with ".png" added, resolved from "inner": "../escape" leads to
    // "escape.png" one folder up, and "." to "inner/..png".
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
    // A readable picture waits exactly where the name would lead. Reading it would raise
    // loadedImage, and overwriting it would change its digest in the snapshot.
    QVERIFY(dir.write(reachable, pngBytes(m_tall)));
    // The sub folder is made sure of, so that a write into it could not fail merely for want of a
    // folder and pass the test by accident.
    QVERIFY(QDir(dir.path()).mkpath("inner/sub"));
    // Cache names are resolved against the current folder. Standing one level down keeps the
    // target of "../escape" inside the folder the snapshot covers.
    QVERIFY(QDir::setCurrent(dir.filePath("inner")));
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    ImageDownloader downloader(url("wide.png"), name);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.loadBuffer();
    QCOMPARE(loaded.count(), 0);
    QVERIFY(!downloader.getOriginalPixmap());

    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    // An unusable name costs only the cache: the picture is still fetched and kept in memory.
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_wide);
    // An explicit save has to refuse the name as well, not only the one that follows a download.
    downloader.saveBuffer();
    waitForCacheWrites();
    QCOMPARE(snapshot(dir.path()), before);
}

void ImageDownloaderTest::saveOutlivesDownloader()
{
    TestWorkDir dir;
    // The test depends on cache writes running in this very pool; filling another one would not
    // hold them back.
    QThreadPool* pool = BackgroundWork::pool();
    QLabel label;
    label.setObjectName("newsMedium2Background");
    label.resize(16, 16);
    auto* downloader = new ImageDownloader(url("wide.png"), &label);
    // Once the picture is there, hold every worker, so that its cache write
    // can only start after the downloader is gone.
    QSemaphore gate;
    const int workers = pool->maxThreadCount();
    // Connected with a context in the same thread, so the tasks are queued while the signal is
    // being emitted. Each one takes a worker and keeps it until the gate opens.
    connect(downloader, &ImageDownloader::loadedImage, this, [&] {
        for (int i = 0; i < workers; ++i)
            QtConcurrent::run(pool, [&gate] { gate.acquire(); });
    });
    QSignalSpy loaded(downloader, &ImageDownloader::loadedImage);
    downloader->downloadImage();
    // Kept for later instead of checked here, because a failing QVERIFY leaves the function at
    // once, while the workers may still be waiting on the gate.
    const bool arrived = loaded.wait(20000);
    QTRY_COMPARE(pool->activeThreadCount(), workers);
    delete downloader;
    // The file must still be missing, otherwise the write finished before the deletion and the
    // test would prove nothing.
    QVERIFY(!QFile::exists(dir.filePath("newsMedium2Background.png")));
    // One permit for each blocked task; with fewer, some workers would never come free and waiting
    // for the cache writes would not end.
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
    // Asking for another address takes the mark back at once, before the new picture has arrived.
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
    // The file first held the wide picture, so finding the tall one also shows that the second
    // download overwrote it.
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
    // Waits until the server has logged the request, so the fetch is truly under way when it is
    // replaced and not merely queued.
    QTRY_COMPARE_WITH_TIMEOUT(requests("_fault/stall/10/wide.png"), 1, 20000);

    // The stalled fetch is dropped: only the new picture arrives, once.
    downloader.downloadNewImage(url("tall.png"), &label);
    QVERIFY(loaded.wait(20000));
    // Leaves time for a late signal from the dropped fetch, which would raise the count to two.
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
    // No event loop runs between the two calls, so the second one surely meets a fetch that has
    // not finished, and must not start another.
    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    QVERIFY(!loaded.wait(300));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(requests("_fault/slow/50/again.png"), 1);
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_wide);
}

// A picture's size is read from its header and checked before a pixel is
// decoded; within the bounds it is decoded once.
void ImageDownloaderTest::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    // The outcomes travel through the table as plain integers, so the enum needs no registration
    // as a meta type.
    const int ok = int(DecodedPicture::Outcome::Ok);
    const int tooLarge = int(DecodedPicture::Outcome::TooLarge);
    const int none = int(DecodedPicture::Outcome::NotAPicture);
    QTest::newRow("PNG") << pngBytes(m_wide) << ok << "";
    QTest::newRow("JPEG") << encoded(m_wide, "JPG") << ok << "";
    QTest::newRow("30000 x 30000 RGB") << declaredPng(30000, 30000, 2) << tooLarge
                                       << "30000 x 30000 pixels, more than the launcher shows (at "
                                          "most 8192 on a side and 16777216 pixels)";
    QTest::newRow("16000 x 16000 grey") << declaredPng(16000, 16000, 0) << tooLarge
                                        << "16000 x 16000 pixels, more than the launcher shows "
                                           "(at most 8192 on a side and 16777216 pixels)";
    // Only 8193 pixels in all, so the limit on a side is what refuses it, by one pixel.
    QTest::newRow("one side too long") << declaredPng(8193, 1, 2) << tooLarge
                                       << "8193 x 1 pixels, more than the launcher shows (at "
                                          "most 8192 on a side and 16777216 pixels)";
    // Both sides are within 8192, but 4096 x 4097 is 16781312, one row of 4096 over the limit on
    // the total, so that limit alone decides.
    QTest::newRow("one pixel too many") << declaredPng(4096, 4097, 2) << tooLarge
                                        << "4096 x 4097 pixels, more than the launcher shows (at "
                                           "most 8192 on a side and 16777216 pixels)";
    // 4096 x 4096 is exactly 16777216, so this row also pins the limit as inclusive: the size
    // passes, and the decoder then runs out of rows.
    QTest::newRow("within the bounds, broken data")
        << declaredPng(4096, 4096, 2) << none << "the picture does not decode";
    QTest::newRow("text") << QByteArray("These are no pixels.\n") << none
                          << "not a picture in a format the launcher reads";
    QTest::newRow("nothing") << QByteArray() << none
                             << "not a picture in a format the launcher reads";
}

void ImageDownloaderTest::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    const DecodedPicture picture = decodePicture(bytes, true);
    QCOMPARE(int(picture.outcome), outcome);
    // Only the beginning is compared, so a reason may go on with further detail. An expected empty
    // reason is checked separately, because any text starts with an empty string.
    QVERIFY2(reason.isEmpty() ? picture.reason.isEmpty() : picture.reason.startsWith(reason),
             qPrintable(picture.reason));
    QCOMPARE(picture.image.isNull(), outcome != int(DecodedPicture::Outcome::Ok));
    if (picture.isOk()) {
        QCOMPARE(picture.image.size(), m_wide.size());
        // Opaque pictures need no alpha channel on screen.
        QCOMPARE(picture.image.format(), QImage::Format_RGB32);
        // Holds for the JPEG row too: whatever format came in, the bytes meant for the cache are
        // PNG.
        QVERIFY(isPngData(picture.cacheBytes));
    } else {
        QVERIFY(picture.cacheBytes.isEmpty());
    }
}

void ImageDownloaderTest::bombKeepsWhatWasThere_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("30000 x 30000 RGB") << "bomb-rgb.png";
    QTest::newRow("16000 x 16000 grey") << "bomb-grey.png";
}

void ImageDownloaderTest::bombKeepsWhatWasThere()
{
    QFETCH(QString, file);
    // Written into the served folder while the server is running, so the declared size reaches the
    // downloader over HTTP like any other picture.
    QFile bomb(m_root.filePath(file));
    QVERIFY(bomb.open(QIODevice::WriteOnly));
    bomb.write(file.contains("rgb") ? declaredPng(30000, 30000, 2) : declaredPng(16000, 16000, 0));
    bomb.close();
    TestWorkDir dir;
    const QByteArray good = pngBytes(m_tall);
    QVERIFY(dir.write("homeNewsImageBackground2.png", good));
    QLabel label;
    label.setObjectName("homeNewsImageBackground2");
    label.resize(20, 40);
    ImageDownloader downloader(url(file), &label);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    // Gives the downloader a picture of its own to keep. The fetch that follows still raises
    // loadedImage although its result is refused, so the signal alone does not mean a new picture.
    downloader.loadBuffer();
    QCOMPARE(loaded.count(), 1);
    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(requests(file), 1);
    // The picture from before stays, and so does its cache file.
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_tall);
    // The label has the picture's own 20 x 40 size, so row 0 lies in the green upper half.
    QCOMPARE(shown(label).pixelColor(10, 0), QColor(Qt::green));
    waitForCacheWrites();
    QCOMPARE(dir.read("homeNewsImageBackground2.png"), good);
}

void ImageDownloaderTest::decodedOffTheGuiThread()
{
    TestWorkDir dir;
    QThreadPool* pool = BackgroundWork::pool();
    QSemaphore gate;
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        QtConcurrent::run(pool, [&gate] { gate.acquire(); });
    // The download starts only once each worker is blocked, otherwise a free one could decode the
    // picture straight away.
    QTRY_COMPARE(pool->activeThreadCount(), workers);

    ImageDownloader downloader(url("wide.png"), QStringLiteral("Kestrune Off"));
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    // This check keeps the event loop running, which the request needs to get out at all.
    QTRY_COMPARE_WITH_TIMEOUT(requests("wide.png"), 1, 20000);
    // The bytes are in; their decoding waits for a worker while the GUI
    // thread's events go on.
    QVERIFY(!loaded.wait(300));
    // Still a null pointer, so decoding neither happened on this thread nor left an empty result.
    QVERIFY(!downloader.getOriginalPixmap());
    gate.release(workers);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(argb(downloader.getOriginalPixmap()->toImage()), m_wide);
    waitForCacheWrites();
}

// The cache file is the received PNG itself, byte for byte; other formats
// are converted to PNG once, on a worker.
void ImageDownloaderTest::cacheFileFromReceivedBytes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("verbatim");
    // A copy, so the shared m_tall stays without the text and other tests are not affected.
    QImage noted = m_tall;
    // A text chunk that Qt's own encoder would not write back.
    noted.setText("Comment", "made by the artists");
    QTest::newRow("PNG") << "noted.png" << encoded(noted, "PNG") << true;
    QTest::newRow("BMP") << "picture.bmp" << encoded(m_tall, "BMP") << false;
    QTest::newRow("JPEG") << "picture.jpg" << encoded(m_tall, "JPG") << false;
}

void ImageDownloaderTest::cacheFileFromReceivedBytes()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, verbatim);
    QFile served(m_root.filePath(file));
    QVERIFY(served.open(QIODevice::WriteOnly));
    served.write(bytes);
    served.close();

    TestWorkDir dir;
    ImageDownloader downloader(url(file), QStringLiteral("Kestrune Cache"));
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    downloader.downloadImage();
    QVERIFY(loaded.wait(20000));
    waitForCacheWrites();
    const QByteArray cached = dir.read("Kestrune Cache.png");
    QVERIFY(isPngData(cached));
    // Equal bytes show that a PNG was not encoded anew, which would have lost the text chunk. For
    // BMP and JPEG the bytes have to differ, since the file must have become a PNG.
    if (verbatim)
        QCOMPARE(cached, bytes);
    else
        QVERIFY(cached != bytes);
    // Size is the one thing all three rows can promise, because JPEG changes the colours.
    QCOMPARE(QImage::fromData(cached).size(), m_tall.size());
}

// Only http and https with a host are fetched: never a local file, a pipe,
// a share or a resource, and each refusal is one line on standard error.
void ImageDownloaderTest::onlyWebAddresses_data()
{
    // The table holds a kind and not an address, because two of the addresses depend on the
    // TestWorkDir that the test creates for each row.
    QTest::addColumn<QString>("kind");
    QTest::newRow("local file") << "file";
#ifdef Q_OS_UNIX
    QTest::newRow("named pipe") << "fifo";
#endif
    QTest::newRow("resource") << "qrc";
    QTest::newRow("share") << "share";
}

void ImageDownloaderTest::onlyWebAddresses()
{
    QFETCH(QString, kind);
    TestWorkDir dir;
    // A real picture that would decode, so an empty result comes from refusing the address and not
    // from bad data.
    QVERIFY(dir.write("local.png", pngBytes(m_wide)));
    QUrl address;
    if (kind == "file") {
        address = QUrl::fromLocalFile(dir.filePath("local.png"));
    } else if (kind == "fifo") {
        QProcess mkfifo;
        mkfifo.start("mkfifo", {dir.filePath("pipe.png")});
        QVERIFY(mkfifo.waitForFinished(10000));
        QCOMPARE(mkfifo.exitCode(), 0);
        address = QUrl::fromLocalFile(dir.filePath("pipe.png"));
    } else if (kind == "qrc") {
        address = QUrl("qrc:/images/new_buttons/official.png");
    } else {
        address = QUrl("file://fileserver/share/a.png");
    }
    QLabel label;
    label.setObjectName("newsSmall2Background");
    label.resize(10, 10);
    ImageDownloader downloader(address, &label);
    QSignalSpy loaded(&downloader, &ImageDownloader::loadedImage);
    // Has to be registered before the call. The text must match exactly, and the test fails if the
    // warning never comes.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Not fetched: " + address.toString() +
                                                  " (only http and https addresses with a host)"));
    downloader.downloadImage();
    // A refusal ends like a failed fetch: the signal comes through the event loop, with a null
    // pixmap and no cache file.
    QVERIFY(loaded.wait(20000));
    QVERIFY(downloader.getOriginalPixmap()->isNull());
    QVERIFY(shown(label).isNull());
    waitForCacheWrites();
    QVERIFY(!QFile::exists(dir.filePath("newsSmall2Background.png")));
#ifdef Q_OS_UNIX
    if (kind == "fifo") {
        // Nobody holds the pipe open for reading: a writer finds no reader.
        const int writer =
            ::open(QFile::encodeName(dir.filePath("pipe.png")).constData(), O_WRONLY | O_NONBLOCK);
        // Saved at once, because close() and the comparisons may change errno. Opening a pipe for
        // writing without blocking fails with ENXIO while no one reads it; without O_NONBLOCK the
        // call would hang instead.
        const int error = errno;
        if (writer >= 0)
            ::close(writer);
        QCOMPARE(writer, -1);
        QCOMPARE(error, ENXIO);
    }
#endif
}

void ImageDownloaderTest::notModifiedShowsCacheFile()
{
    TestWorkDir dir;
    QLabel label;
    label.setObjectName("newsSmall1Background");
    label.resize(32, 16);
    {
        ImageDownloader first(url("wide.png"), &label);
        QSignalSpy loaded(&first, &ImageDownloader::loadedImage);
        first.downloadImage();
        QVERIFY(loaded.wait(20000));
        // Picture and validators must both be on disk before the next downloader starts, or it
        // would have nothing to ask with.
        waitForCacheWrites();
    }
    QVERIFY(QFile::exists(dir.filePath("newsSmall1Background.png.validators")));
    // Emptied so that the red pixel checked later can only come from the second downloader.
    label.clear();
    // A later start asks only if it changed: the 304 shows the cache file.
    ImageDownloader again(url("wide.png"), &label);
    QSignalSpy loaded(&again, &ImageDownloader::loadedImage);
    again.downloadImage();
    QVERIFY(loaded.wait(20000));
    // The query is part of the match, so only a 304 given to this test counts.
    QVERIFY(m_server->log().contains("GET /wide.png" + m_query + " HTTP/1.1\" 304"));
    QCOMPARE(argb(again.getOriginalPixmap()->toImage()), m_wide);
    QCOMPARE(shown(label).pixelColor(0, 8), QColor(Qt::red));

    // A cache file that no longer reads is fetched whole again.
    QVERIFY(dir.write("newsSmall1Background.png", "garbage"));
    ImageDownloader third(url("wide.png"), &label);
    QSignalSpy thirdLoaded(&third, &ImageDownloader::loadedImage);
    third.downloadImage();
    QVERIFY(thirdLoaded.wait(20000));
    QCOMPARE(argb(third.getOriginalPixmap()->toImage()), m_wide);
    waitForCacheWrites();
    QCOMPARE(argb(QImage(dir.filePath("newsSmall1Background.png"), "PNG")), m_wide);
    // One request from the first downloader, one from the second, and two from the third, which
    // has to ask again because its cache file gives no picture.
    QCOMPARE(requests("wide.png"), 4);
}

// Supplies main() with the application object that QLabel and QPixmap need. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(ImageDownloaderTest)
#include "tst_imagedownloader.moc"
