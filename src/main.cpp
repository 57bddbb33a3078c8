#include "appfonts.h"
#include "formwarnings.h"
#include "glintegration.h"
#include "launcherfolder.h"
#include "testform.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

#include <cstdio>

int main(int argc, char* argv[])
{
    installFormWarningFilter();
    GlIntegration::applyBeforeStart();
    // Same window size on a scaled screen as on a plain one.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QApplication::setApplicationName(QStringLiteral("Kestrune Online Launcher"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/clienticon.ico")));

    QString error;
    if (!LauncherFolder::enter(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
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
        window.show();
        code = app.exec();
    }
    return code;
}
