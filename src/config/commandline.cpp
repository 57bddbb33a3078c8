/*
 * Turns the argument list into one action with its text or folder, without printing or exiting
 * itself. The options are declared first, then parsed, and errors are looked at before help,
 * version and home, in that order.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

CommandLine CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine",
        "Reads the game's news, installs and updates its clients, and starts them."));
    // Qt's own options are written with one dash (-platform xcb).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption home(
        QStringLiteral("home"),
        QCoreApplication::translate(
            "CommandLine", "Keep the launcher's settings, pictures and clients in <folder> "
                           "(as KESTRUNE_HOME does)."),
        QCoreApplication::translate("CommandLine", "folder"));
    parser.addOption(home);

    CommandLine line;
    // Unknown options are the toolkit's; only a malformed one of ours stops.
    parser.parse(arguments);
    // The error text decides: a last "--home" with no value after it gives one and is refused,
    // while an unknown option's is passed over.
    const QString error = parser.errorText();
    if (!error.isEmpty() && !error.startsWith(QLatin1String("Unknown option"))) {
        line.action = Action::Refuse;
        line.text = error + QLatin1Char('\n');
        return line;
    }
    // The first match wins: with --help and --home together, help is shown and home stays empty.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = Action::ShowHelp;
        line.text = parser.helpText();
    } else if (parser.isSet(version)) {
        line.action = Action::ShowVersion;
        line.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                    QCoreApplication::applicationVersion() + QLatin1Char('\n');
    } else if (parser.isSet(home)) {
        line.home = parser.value(home);
        // "--home=" counts as set with an empty value, which the parser does not report as an
        // error.
        if (line.home.isEmpty()) {
            line.action = Action::Refuse;
            line.text = QCoreApplication::translate("CommandLine", "--home needs a folder\n");
        }
    }
    return line;
}
