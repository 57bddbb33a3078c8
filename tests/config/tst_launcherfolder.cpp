/*
 * Checks the order in which LauncherFolder::choose() settles on the launcher's folder: the option,
 * then the environment, then the portable marker, and last the per-user folder. Each row fills an
 * Inputs value and names the expected source and path. choose() gets everything from that value,
 * so the folders named here need not exist.
 */
#include "launcherfolder.h"

#include <QtTest>

Q_DECLARE_METATYPE(LauncherFolder::Source)

class LauncherFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void choose_data();
    void choose();
};

void LauncherFolderTest::choose_data()
{
    using LauncherFolder::Source;
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("perUser");
    // The source is checked beside the path, so the right folder chosen for the wrong reason still
    // fails.
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("path");

    const QString program = QStringLiteral("/opt/Kestrune");
    const QString perUser = QStringLiteral("/home/p/.local/share/Kestrune Online Launcher");
    QTest::newRow("installed: the per-user folder")
        << ""
        << "" << false << program << perUser << Source::PerUser << perUser;
    QTest::newRow("portable copy: beside the program")
        << ""
        << "" << true << program << perUser << Source::Portable << program;
    // The marker is set as well and loses to the variable.
    QTest::newRow("environment before the marker")
        << ""
        << "/srv/k" << true << program << perUser << Source::Environment << "/srv/k";
    QTest::newRow("option before everything")
        << "/data/k"
        << "/srv/k" << true << program << perUser << Source::HomeOption << "/data/k";
    // The "." goes, "k/.." cancels out and the last slash is dropped, which leaves "/data/k".
    QTest::newRow("option made clean")
        << "/data/./k/../k/"
        << "" << false << program << perUser << Source::HomeOption << "/data/k";
    // The expected path is worked out at run time, because it depends on the folder the test is
    // started from.
    QTest::newRow("relative option, from the start folder")
        << "k"
        << "" << false << program << perUser << Source::HomeOption
        << QDir::cleanPath(QDir::current().absoluteFilePath("k"));
    // With nothing to choose from, the source is still PerUser and the path is empty; the
    // program's folder is not used instead.
    QTest::newRow("no per-user folder known")
        << ""
        << "" << false << program << "" << Source::PerUser << "";
}

void LauncherFolderTest::choose()
{
    QFETCH(QString, option);
    QFETCH(QString, environment);
    QFETCH(bool, marker);
    QFETCH(QString, program);
    QFETCH(QString, perUser);
    QFETCH(LauncherFolder::Source, source);
    QFETCH(QString, path);

    LauncherFolder::Inputs inputs;
    inputs.homeOption = option;
    inputs.homeEnvironment = environment;
    inputs.portableMarker = marker;
    inputs.programFolder = program;
    inputs.perUserFolder = perUser;
    const LauncherFolder::Choice choice = LauncherFolder::choose(inputs);
    QCOMPARE(choice.source, source);
    QCOMPARE(choice.path, path);
}

QTEST_APPLESS_MAIN(LauncherFolderTest)
#include "tst_launcherfolder.moc"
