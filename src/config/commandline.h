#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>
#include <QStringList>

// The launcher's command line: --help, --version and --home DIR. It is read
// before the window system is touched, so --help and --version work without
// a display.
struct CommandLine
{
    enum class Action {
        Run,         // start the launcher
        ShowHelp,    // print text and end with 0
        ShowVersion, // print text and end with 0
        Refuse       // print text on standard error and end with 2
    };

    Action action = Action::Run;
    QString home; // --home, empty when not given
    QString text; // what ShowHelp, ShowVersion and Refuse print

    // arguments as main() receives them, the program first. Options the
    // toolkit reads itself (-platform, -style, ...) are left to it. Needs an
    // application object (a QCoreApplication will do) for the program name.
    static CommandLine parse(const QStringList& arguments);
};

#endif // COMMANDLINE_H
