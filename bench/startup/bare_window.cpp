// The peer of the launcher's start-up: a plain Qt widgets program that shows
// one 974 x 571 window with a background picture and nothing else.

#include <QApplication>
#include <QLabel>
#include <QPixmap>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window;
    window.setPixmap(QPixmap(QStringLiteral(":/background.png")));
    window.resize(974, 571);
    window.setWindowTitle(QStringLiteral("bare window"));
    window.show();
    return app.exec();
}
