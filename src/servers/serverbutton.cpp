#include "serverbutton.h"

#include "imagedownloader.h"

#include <QPixmap>
#include <QUrl>

ServerButton::ServerButton(QString name, QString url, QSize size)
    : logoSize(size), serverName(name), logoUrl(url)
{
    logoButton = new QPushButton;
    logoButton->setFlat(true);
    // Not a child: the logo handed out by getPixmap() belongs to the
    // downloader and must stay valid for whoever borrowed it.
    logoDownloader = new ImageDownloader(QUrl(logoUrl, QUrl::TolerantMode), serverName);
    connect(logoDownloader, &ImageDownloader::loadedImage, this, &ServerButton::takeLogo);
}

ServerButton::~ServerButton()
{
    delete logoButton;
}

void ServerButton::load(bool fromCache)
{
    if (fromCache)
        logoDownloader->loadBuffer();
    else
        logoDownloader->downloadImage();
}

QPushButton* ServerButton::getButton() const
{
    return logoButton;
}

QPixmap* ServerButton::getPixmap() const
{
    return logoPixmap;
}

void ServerButton::takeLogo()
{
    logoPixmap = logoDownloader->getOriginalPixmap();
    const QPixmap scaled =
        logoPixmap && !logoPixmap->isNull()
            ? logoPixmap->scaled(logoSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            : QPixmap();
    logoIcon.addPixmap(scaled, QIcon::Normal, QIcon::Off);
    if (!logoButton)
        return;
    logoButton->setIcon(logoIcon);
    logoButton->setIconSize(logoSize);
}

void ServerButton::setLogoSize(QSize size)
{
    if (size == logoSize || size.isEmpty())
        return;
    logoSize = size;
    // The icon's earlier pictures would be picked for the old size: one
    // picture of the new size replaces them.
    if (logoPixmap && !logoPixmap->isNull())
        logoIcon =
            QIcon(logoPixmap->scaled(logoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (!logoButton)
        return;
    logoButton->setIcon(logoIcon);
    logoButton->setIconSize(logoSize);
}
