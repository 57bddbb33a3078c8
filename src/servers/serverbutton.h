#ifndef SERVERBUTTON_H
#define SERVERBUTTON_H

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QString>

class ImageDownloader;

// One server's logo button on the server panel, and the downloader that
// fetches its logo (cached under the server's name). The downloader is its
// own: it goes when the button does, when the panel is rebuilt from a newer
// manifest or the window closes.
class ServerButton : public QObject
{
    Q_OBJECT
public:
    ServerButton(QString name, QString url, QSize size);
    ~ServerButton() override;

    // Fetches the logo from the network, or with `fromCache` fills it from
    // the cache file at once (nothing happens when there is none).
    void load(bool fromCache);
    QPushButton* getButton() const;
    // The size the logo button takes with its logo, once it is styled.
    QSize logoButtonSize() const;
    // Keeps the logo button at that size, so that the logo's arrival does
    // not lay the panel out again: with thousands of columns, one layout per
    // arriving logo would take minutes.
    void holdLogoSize(const QSize& buttonSize);
    // The full-size logo as of the last arrival, owned by this button; null
    // until a logo has arrived.
    QPixmap* getPixmap() const;
    QString name() const { return serverName; }
    // Shows the logo at another size (the window was rescaled), drawn afresh
    // from its full picture; later arrivals take that size too.
    void setLogoSize(QSize size);

signals:
    // A logo arrived (from the network or the cache file).
    void logoChanged();

private:
    void takeLogo();
    void showLogo();

    ImageDownloader* logoDownloader = nullptr;
    // Guarded: once placed, the panel owns the button and may delete it first.
    QPointer<QPushButton> logoButton;
    // Shares the downloader's pixels; held here so that what getPixmap()
    // hands out lives as long as this button.
    QPixmap logo;
    bool hasLogo = false;
    QIcon logoIcon;
    bool sizeHeld = false;

    QSize logoSize;
    QString serverName;
    QString logoUrl;
};

#endif // SERVERBUTTON_H
