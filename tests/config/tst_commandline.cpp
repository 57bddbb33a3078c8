/*
 * Runs CommandLine::parse() over a table of argument lists and checks the action, the home folder
 * and the text to print that come back. The rows hold only what follows the program name; parse()
 * of the test puts a name in front before the call. The application's name and version are set
 * once before the rows run, because the version text is built from them.
 */
#include "commandline.h"

#include <QCoreApplication>
#include <QtTest>

// Makes the enum storable in a QVariant, which addColumn() and QFETCH use to carry it from a row
// to the test.
Q_DECLARE_METATYPE(CommandLine::Action)

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
};

void CommandLineTest::initTestCase()
{
    // The "--version" row spells out this name and version, so the two places have to change
    // together.
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune Online Launcher"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
}

void CommandLineTest::parse_data()
{
    using Action = CommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("text"); // a part of what is printed

    QTest::newRow("nothing") << QStringList() << Action::Run << ""
                             << "";
    QTest::newRow("--help") << QStringList{"--help"} << Action::ShowHelp << ""
                            << "--home <folder>";
    QTest::newRow("-h") << QStringList{"-h"} << Action::ShowHelp << ""
                        << "--version";
    QTest::newRow("--help-all") << QStringList{"--help-all"} << Action::ShowHelp << ""
                                << "--help";
    QTest::newRow("--version") << QStringList{"--version"} << Action::ShowVersion << ""
                               << "Kestrune Online Launcher 1.0.0\n";
    // The folder is given first and is still dropped: with help asked for, home comes back empty.
    QTest::newRow("help wins over a folder")
        << QStringList{"--home", "/data/k", "--help"} << Action::ShowHelp << ""
        << "Usage:";
    QTest::newRow("--home DIR") << QStringList{"--home", "/data/k"} << Action::Run << "/data/k"
                                << "";
    QTest::newRow("--home=DIR") << QStringList{"--home=/data/k"} << Action::Run << "/data/k"
                                << "";
    QTest::newRow("--home without a folder") << QStringList{"--home"} << Action::Refuse << ""
                                             << "Missing value after '--home'";
    // A value that is there but empty is a case of its own, with another message than the missing
    // value above.
    QTest::newRow("--home with an empty folder") << QStringList{"--home="} << Action::Refuse << ""
                                                 << "--home needs a folder";
    // Options meant for Qt stand before and after --home, each with its own value. They must
    // neither be refused nor have their values taken for the folder.
    QTest::newRow("the toolkit's options pass")
        << QStringList{"-platform", "offscreen", "--home", "/data/k", "-style", "fusion"}
        << Action::Run << "/data/k"
        << "";
    QTest::newRow("a restart's own arguments pass")
        << QStringList{"--restart-marker"} << Action::Run << ""
        << "";
}

void CommandLineTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, home);
    // An empty text is compared exactly below, since contains() is true for an empty string and
    // would let a row pass whatever was printed.
    QFETCH(QString, text);
    const CommandLine line =
        CommandLine::parse(QStringList{QStringLiteral("kestrune-launcher")} + arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.home, home);
    if (text.isEmpty())
        QCOMPARE(line.text, QString());
    else
        QVERIFY2(line.text.contains(text), qPrintable(line.text));
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
