#include "buildconfig.h"

#include <QtTest>

class BuildConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void besideProgram_data();
    void besideProgram();
};

void BuildConfigTest::besideProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("result");
    QTest::newRow("Windows default: beside the launcher")
        << "./unzip.exe"
        << "C:/Program Files/Kestrune Online Launcher"
        << "C:/Program Files/Kestrune Online Launcher/unzip.exe";
    QTest::newRow("a folder below the launcher's") << "tools/unzip"
                                                   << "/opt/k"
                                                   << "/opt/k/tools/unzip";
    QTest::newRow("bare name: looked up on PATH") << "unzip"
                                                  << "/opt/k"
                                                  << "unzip";
    QTest::newRow("absolute path kept") << "/usr/bin/unzip"
                                        << "/opt/k"
                                        << "/usr/bin/unzip";
    QTest::newRow("no program folder known") << "./unzip.exe"
                                             << ""
                                             << "./unzip.exe";
}

void BuildConfigTest::besideProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, result);
    QCOMPARE(BuildConfig::besideProgram(program, folder), result);
}

QTEST_APPLESS_MAIN(BuildConfigTest)
#include "tst_buildconfig.moc"
