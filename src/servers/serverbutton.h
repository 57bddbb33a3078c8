#ifndef SERVERBUTTON_H
#define SERVERBUTTON_H

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>

class ImageDownloader;

// One server of the panel: its logo button while a column shows it, and the
// downloader that fetches its logo (cached under the server's name).
//
// A panel may list thousands of servers, and only the columns near the view
// are built. So a server holds nothing heavy until a column asks for its
// button; when that column goes, the button, the downloader and the
// full-size logo go with it. The logo is fetched once in a run: a column
// built again later takes it from the cache file.
class ServerButton : public QObject
{
    Q_OBJECT
public:
    ServerButton(QString name, QString url, QSize size);
    ~ServerButton() override;

    // Fetches the logo from the network, or with `fromCache` fills it from
    // the cache file at once (nothing happens when there is none).
    void load(bool fromCache);
    // A new logo button for a column, which owns it. Its logo is fetched the
    // first time (offline: read from the cache file), and read from the
    // cache file once this run has fetched it.
    QPushButton* createButton(bool offline);
    // The logo button of the column built now, or null.
    QPushButton* getButton() const;
    // Fixes the logo button, placed in its column and styled, at the width it
    // takes with a logo and the height the column leaves it below its
    // margins and above the client buttons. A logo's arrival then changes
    // neither the column's width (the columns of a strip all keep the places
    // measured from one of them) nor anything inside it: the logo sits where
    // the column's layout puts it, and the client buttons keep their size.
    // Called again once a rescale has sized the column and its buttons.
    void fitLogoButton();
    // The full-size logo as of the last arrival, owned by this button; null
    // until a logo has arrived, and again once its column has gone.
    QPixmap* getPixmap() const;
    QString name() const { return serverName; }
    // Shows the logo at another size (the window was rescaled), drawn afresh
    // from its full picture; later arrivals take that size too.
    void setLogoSize(QSize size);

signals:
    // A logo arrived (from the network or the cache file).
    void logoChanged();

private:
    // How this run's fetch of the logo ended.
    enum class Fetch { NotYet, Picture, Nothing };

    void takeLogo();
    void showLogo();
    void columnGone();
    QSize logoButtonSize() const;

    ImageDownloader* logoDownloader = nullptr;
    // Owned by its column, which may go first.
    QPushButton* logoButton = nullptr;
    // Shares the downloader's pixels; held here so that what getPixmap()
    // hands out lives as long as this button.
    QPixmap logo;
    bool hasLogo = false;
    Fetch fetched = Fetch::NotYet;
    QIcon logoIcon;

    QSize logoSize;
    QString serverName;
    QString logoUrl;
};

#endif // SERVERBUTTON_H
