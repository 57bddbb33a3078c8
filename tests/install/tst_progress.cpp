/*
 * Checks the speed text and the console line that a running download shows. The progress bar is
 * driven in the order status, message, update, and its texts are read afterwards. With a total it
 * draws a bar and a percentage, without one a marker that moves at each update. Each test makes
 * its own bar, so none depends on another.
 */
#include "downloadmanager.h"
#include "textprogressbar.h"

#include <QtTest>

// The progress texts a download shows in the window and on the console.
class ProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void speedText_data();
    void speedText();
    void withTotal_data();
    void withTotal();
    void withoutTotal_data();
    void withoutTotal();
    void clearStartsOver();
};

// The rate is bytes per second in units of 1024 with one decimal, worked out from milliseconds.
void ProgressTest::speedText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet") << qint64(0) << qint64(250) << "0.0 bytes/sec";
    QTest::newRow("bytes") << qint64(500) << qint64(1000) << "500.0 bytes/sec";
    QTest::newRow("just under a kB") << qint64(1023) << qint64(1000) << "1023.0 bytes/sec";
    QTest::newRow("one kB") << qint64(1024) << qint64(1000) << "1.0 kB/s";
    QTest::newRow("512 kB/s") << qint64(512 * 1024) << qint64(1000) << "512.0 kB/s";
    // 1000 bytes in 3 ms are 333333 bytes per second, and divided by 1024 that is 325.52.
    QTest::newRow("rounded to one decimal") << qint64(1000) << qint64(3) << "325.5 kB/s";
    // The unit is chosen before rounding, so 1023.999 stays in kB/s and prints as 1024.0.
    QTest::newRow("just under a MB") << qint64(1048575) << qint64(1000) << "1024.0 kB/s";
    QTest::newRow("one MB") << qint64(1048576) << qint64(1000) << "1.0 MB/s";
    // MB/s is the largest unit, so 3 GB per second is shown as 3072. The first factor is 64-bit,
    // which keeps the product from overflowing.
    QTest::newRow("beyond 32 bits")
        << qint64(6) * 1024 * 1024 * 1024 << qint64(2000) << "3072.0 MB/s";
    // Floating-point division by zero gives infinity, and zero by zero gives NaN. Neither is below
    // a unit's limit, so both end up in the largest unit.
    QTest::newRow("no time elapsed") << qint64(4096) << qint64(0) << "inf MB/s";
    QTest::newRow("nothing in no time") << qint64(0) << qint64(0) << "nan MB/s";
}

void ProgressTest::speedText()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    QCOMPARE(DownloadManager::speedText(bytes, elapsedMs), text);
}

// The bar is 50 places wide, one '#' for two percent, and an odd percentage adds a '>' for the
// half step: 45 gives 22 and a '>'.
void ProgressTest::withTotal_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("bar");
    QTest::newRow("45 %: odd, a half step")
        << qint64(45) << qint64(100) << 45 << QString(22, '#') + '>';
    QTest::newRow("44 %: even") << qint64(44) << qint64(100) << 44 << QString(22, '#');
    QTest::newRow("start") << qint64(0) << qint64(1000) << 0 << QString();
    QTest::newRow("1 %") << qint64(10) << qint64(1000) << 1 << QString(">");
    QTest::newRow("truncated, not rounded")
        << qint64(999) << qint64(1000) << 99 << QString(49, '#') + '>';
    QTest::newRow("done") << qint64(1000) << qint64(1000) << 100 << QString(50, '#');
    QTest::newRow("counts past 2 GiB")
        << qint64(3) * 1024 * 1024 * 1024 << qint64(4) * 1024 * 1024 * 1024 << 75
        << QString(37, '#') + '>';
}

void ProgressTest::withTotal()
{
    QFETCH(qint64, value);
    QFETCH(qint64, maximum);
    QFETCH(int, percent);
    QFETCH(QString, bar);

    TextProgressBar progress;
    progress.setStatus(value, maximum);
    progress.setMessage(QStringLiteral("512.0 kB/s"));
    progress.update();

    // The number is padded to three places, so the text behind it does not shift between 9% and
    // 100%.
    const QString number = QString::number(percent).rightJustified(3, ' ');
    QCOMPARE(progress.getProgress(), percent);
    QCOMPARE(progress.getMessage(), number + "% 512.0 kB/s     ");
    // The carriage return moves back to the start of the line, so the new text is written over the
    // old one. The trailing spaces cover what a longer speed text left behind.
    QCOMPARE(progress.getLine(),
             "\r[" + bar.leftJustified(50, ' ') + "] " + number + "% 512.0 kB/s     ");
}

// Both margins grow with each update n, to n - 1 spaces before the marker and n + 3 after it, so
// the 47th has 46 and 50. The 48th sets the count back to 0, which gives no space before and three
// after.
void ProgressTest::withoutTotal_data()
{
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<int>("updates");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("first update") << qint64(-1) << 1 << 0 << 4;
    QTest::newRow("second update") << qint64(-1) << 2 << 1 << 5;
    QTest::newRow("third: one place right") << qint64(-1) << 3 << 2 << 6;
    QTest::newRow("widest before it starts over") << qint64(-1) << 47 << 46 << 50;
    QTest::newRow("48 updates: back at the left") << qint64(-1) << 48 << 0 << 3;
    // A percentage of 0 would be a division by zero, so this total is treated like -1.
    QTest::newRow("a total of 0 is no total") << qint64(0) << 1 << 0 << 4;
}

void ProgressTest::withoutTotal()
{
    QFETCH(qint64, maximum);
    QFETCH(int, updates);
    QFETCH(int, before);
    QFETCH(int, after);

    TextProgressBar progress;
    progress.setMessage(QStringLiteral("3.5 MB/s"));
    // The value changes along with the updates, but the position follows the number of updates
    // alone.
    for (int i = 0; i < updates; ++i) {
        progress.setStatus(qint64(i) * 1000, maximum);
        progress.update();
    }
    const QString expected =
        "\r[" + QString(before, ' ') + "###" + QString(after, ' ') + "]      3.5 MB/s      ";
    QCOMPARE(progress.getMessage(), expected);
    QCOMPARE(progress.getLine(), expected);
    QCOMPARE(progress.getProgress(), 0);
}

// Five updates move the marker away from the left, so its place after clear() shows that the count
// really was reset.
void ProgressTest::clearStartsOver()
{
    TextProgressBar progress;
    progress.setStatus(10, -1);
    for (int i = 0; i < 5; ++i)
        progress.update();
    progress.clear();
    QCOMPARE(progress.iteration, 0);
    QCOMPARE(progress.value, qint64(0));
    QCOMPARE(progress.maximum, qint64(-1));
    // No new status is set, so this also shows that the cleared maximum of -1 selects the marker
    // form.
    progress.update();
    QVERIFY(progress.getMessage().startsWith("\r[###    ]"));
}

// Runs without an application object, so nothing tested here may rely on an event loop.
QTEST_APPLESS_MAIN(ProgressTest)
#include "tst_progress.moc"
