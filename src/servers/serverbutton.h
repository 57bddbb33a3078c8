#ifndef SERVERBUTTON_H
#define SERVERBUTTON_H

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QString>

class ImageDownloader;
class QPixmap;

// One server's logo button on the server panel, and the downloader that
// fetches its logo (cached under the server's name).
class ServerButton : public QObject
{
public:
    ServerButton(QString name, QString url, QSize size);
    ~ServerButton() override;

    // Fetches the logo from the network, or with `fromCache` fills it from
    // the cache file at once (nothing happens when there is none).
    void load(bool fromCache);
    QPushButton* getButton() const;
    // The full-size logo as of the last arrival, owned by the downloader;
    // null until a logo has arrived.
    QPixmap* getPixmap() const;
    // Shows the logo at another size (the window was rescaled), drawn afresh
    // from its full picture; later arrivals take that size too.
    void setLogoSize(QSize size);

private:
    void takeLogo();

    ImageDownloader* logoDownloader = nullptr;
    // Guarded: once placed, the panel owns the button and may delete it first.
    QPointer<QPushButton> logoButton;
    QPixmap* logoPixmap = nullptr;
    QIcon logoIcon;
    QSize logoSize;
    QString serverName;
    QString logoUrl;
};

#endif // SERVERBUTTON_H
