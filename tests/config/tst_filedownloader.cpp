#include "filedownloader.h"
#include "launcherserver.h"

#include <QByteArray>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Bytes that differ from position to position, so a shifted or partial body
// cannot pass for the whole one. Spans several of the server's 64 KiB pieces.
QByteArray patterned(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) % 251);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class FileDownloaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholeBody_data();
    void wholeBody();
    void errorPage_data();
    void errorPage();
    void failedTransfer_data();
    void failedTransfer();
    void sideBySide();

private:
    // One downloaded() within the wait, and no second one after it.
    static void expectOneSignal(QSignalSpy& spy);

    QTemporaryDir m_root;
    QByteArray m_big = patterned(200 * 1024, 7);
    QByteArray m_other = patterned(150 * 1024, 101);
    std::unique_ptr<LauncherServer> m_server;
};

void FileDownloaderTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(writeFile(m_root.filePath("big.bin"), m_big));
    QVERIFY(writeFile(m_root.filePath("other.bin"), m_other));
    QVERIFY(writeFile(m_root.filePath("note.txt"), "a short note\n"));
    m_server = std::make_unique<LauncherServer>(m_root.path(), true);
    QVERIFY(m_server->isRunning());
    QVERIFY(m_server->httpsPort() > 0);
}

void FileDownloaderTest::cleanupTestCase()
{
    m_server.reset();
}

void FileDownloaderTest::expectOneSignal(QSignalSpy& spy)
{
    QVERIFY(spy.isValid());
    QVERIFY(spy.count() == 1 || spy.wait(20000));
    QCOMPARE(spy.count(), 1);
    // Awaiting a second emission that must not come.
    QVERIFY(!spy.wait(250));
}

void FileDownloaderTest::wholeBody_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("file with length") << "big.bin" << m_big;
    QTest::newRow("small text") << "note.txt" << QByteArray("a short note\n");
    QTest::newRow("without length") << "_fault/nolength/big.bin" << m_big;
    QTest::newRow("in slow pieces") << "_fault/slow/20/big.bin" << m_big;
}

void FileDownloaderTest::wholeBody()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    FileDownloader fd(m_server->url(path));
    QSignalSpy spy(&fd, &FileDownloader::downloaded);
    // Nothing is there before the reply has finished.
    QVERIFY(fd.downloadedData().isEmpty());
    expectOneSignal(spy);
    QCOMPARE(fd.downloadedData().size(), body.size());
    QCOMPARE(fd.downloadedData(), body);
}

void FileDownloaderTest::errorPage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("mustContain");
    QTest::newRow("404 route") << "_fault/404"
                               << QByteArray("<html><body><h1>404 Not Found</h1></body></html>");
    QTest::newRow("missing file") << "nothing-here.png" << QByteArray("Error code: 404");
}

void FileDownloaderTest::errorPage()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, mustContain);
    FileDownloader fd(m_server->url(path));
    QSignalSpy spy(&fd, &FileDownloader::downloaded);
    expectOneSignal(spy);
    QVERIFY2(fd.downloadedData().contains(mustContain), fd.downloadedData().constData());
}

void FileDownloaderTest::failedTransfer_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("body");
    const quint16 port = closedLoopbackPort();
    QVERIFY(port > 0);
    QTest::newRow("nothing listens")
        << QUrl(QStringLiteral("http://127.0.0.1:%1/big.bin").arg(port)) << QByteArray();
    QTest::newRow("cut in the first piece")
        << m_server->url("_fault/cut/1000/big.bin") << m_big.left(1000);
    QTest::newRow("cut after two pieces")
        << m_server->url("_fault/cut/140000/big.bin") << m_big.left(140000);
    QTest::newRow("untrusted certificate") << m_server->httpsUrl("big.bin") << QByteArray();
    QTest::newRow("redirect not followed")
        << m_server->url("_fault/redirect/big.bin") << QByteArray();
}

void FileDownloaderTest::failedTransfer()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, body);
    FileDownloader fd(url);
    QSignalSpy spy(&fd, &FileDownloader::downloaded);
    expectOneSignal(spy);
    QCOMPARE(fd.downloadedData().size(), body.size());
    QCOMPARE(fd.downloadedData(), body);
}

void FileDownloaderTest::sideBySide()
{
    // Both bodies come in pieces, so the two transfers overlap.
    FileDownloader first(m_server->url("_fault/slow/30/big.bin"));
    FileDownloader second(m_server->url("_fault/slow/30/other.bin"));
    QSignalSpy firstSpy(&first, &FileDownloader::downloaded);
    QSignalSpy secondSpy(&second, &FileDownloader::downloaded);
    QTRY_VERIFY_WITH_TIMEOUT(firstSpy.count() >= 1 && secondSpy.count() >= 1, 20000);
    QVERIFY(!firstSpy.wait(250));
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(secondSpy.count(), 1);
    QCOMPARE(first.downloadedData(), m_big);
    QCOMPARE(second.downloadedData(), m_other);
}

QTEST_MAIN(FileDownloaderTest)
#include "tst_filedownloader.moc"
