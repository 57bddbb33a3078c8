#include "appfonts.h"
#include "backgroundwork.h"
#include "commandline.h"
#include "consoleoutput.h"
#include "formwarnings.h"
#include "glintegration.h"
#include "launcherfolder.h"
#include "singleinstance.h"
#include "testform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

void nameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune Online Launcher"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
}

// Reads the command line before the window system is touched, so that
// --help and --version need no display. Returns the exit code when the
// launcher is to end at once, else -1.
int readCommandLine(int argc, char* argv[])
{
    int count = argc;
    const QCoreApplication reader(count, argv);
    nameTheApplication();
    const CommandLine line = CommandLine::parse(QCoreApplication::arguments());
    switch (line.action) {
    case CommandLine::Action::Run:
        LauncherFolder::setHomeOption(line.home);
        return -1;
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        ConsoleOutput::print(line.text);
        return 0;
    case CommandLine::Action::Refuse:
        ConsoleOutput::print(line.text, ConsoleOutput::Stream::Error);
        return 2;
    }
    return -1;
}

void bringToFront(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

int main(int argc, char* argv[])
{
    const int early = readCommandLine(argc, argv);
    if (early >= 0)
        return early;

    installFormWarningFilter();
    GlIntegration::applyBeforeStart();
    // Same window size on a scaled screen as on a plain one.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    QApplication app(argc, argv);
    BackgroundWork::shortenSharedPoolExpiry();
    Q_INIT_RESOURCE(resources);
    nameTheApplication();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/clienticon.ico")));

    QString error;
    if (!LauncherFolder::enter(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SingleInstance instance(QDir::currentPath());
    switch (instance.claim(&error)) {
    case SingleInstance::Claim::AnotherRuns:
        return 0;
    case SingleInstance::Claim::Failed:
        // The player can still play; only the guard is missing.
        std::fprintf(stderr, "%s\n", qPrintable(error));
        break;
    case SingleInstance::Claim::First:
        break;
    }

    registerBundledFonts();
    // Texts without a family of their own (the connecting notice, the check
    // box) match the rest of the form.
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("Lato"));
    QApplication::setFont(font);

    int code = 0;
    {
        testform window;
        QObject::connect(&instance, &SingleInstance::shown, &window,
                         [&window] { bringToFront(&window); });
        window.show();
        code = app.exec();
    }
    return code;
}
