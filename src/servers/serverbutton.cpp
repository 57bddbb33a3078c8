#include "serverbutton.h"

#include "imagedownloader.h"

#include <QLayout>
#include <QUrl>

#include <algorithm>

ServerButton::ServerButton(QString name, QString url, QSize size)
    : logoSize(size), serverName(name), logoUrl(url)
{
}

ServerButton::~ServerButton()
{
    delete logoButton;
}

void ServerButton::load(bool fromCache)
{
    if (!logoDownloader) {
        logoDownloader = new ImageDownloader(QUrl(logoUrl, QUrl::TolerantMode), serverName);
        logoDownloader->setParent(this);
        connect(logoDownloader, &ImageDownloader::loadedImage, this, &ServerButton::takeLogo);
    }
    if (fromCache)
        logoDownloader->loadBuffer();
    else
        logoDownloader->downloadImage();
}

QPushButton* ServerButton::createButton(bool offline)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    logoButton = button;
    connect(button, &QObject::destroyed, this, [this, button] {
        if (logoButton == button)
            columnGone();
    });
    if (fetched == Fetch::Nothing) {
        // The fetch found no logo: the button stays without one, as it did.
        hasLogo = true;
        return button;
    }
    if (!hasLogo && (offline || fetched == Fetch::Picture))
        load(true);
    showLogo();
    // Fetched once a run; again only when the cache file has gone or is not
    // written yet.
    if (!offline && (fetched == Fetch::NotYet || !hasLogo))
        load(false);
    return button;
}

QPushButton* ServerButton::getButton() const
{
    return logoButton;
}

QSize ServerButton::logoButtonSize() const
{
    if (!logoButton)
        return QSize();
    const QIcon shown = logoButton->icon();
    QPixmap placeholder(logoSize);
    placeholder.fill(Qt::transparent);
    logoButton->setIcon(QIcon(placeholder));
    logoButton->setIconSize(logoSize);
    const QSize size = logoButton->sizeHint();
    logoButton->setIcon(shown);
    return size;
}

void ServerButton::fitLogoButton()
{
    QWidget* column = logoButton ? logoButton->parentWidget() : nullptr;
    QLayout* layout = column ? column->layout() : nullptr;
    if (!layout)
        return;
    // The layout squeezes the logo button when the column is shorter than
    // its wish; the height it would give is what is left of the column.
    int left = column->height();
    const QMargins frame = column->contentsMargins();
    const QMargins inner = layout->contentsMargins();
    left -= frame.top() + frame.bottom() + inner.top() + inner.bottom();
    int shown = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->isEmpty())
            continue;
        ++shown;
        if (item->widget() != logoButton)
            left -= item->sizeHint().height();
    }
    left -= std::max(layout->spacing(), 0) * std::max(shown - 1, 0);
    const QSize wish = logoButtonSize();
    logoButton->setFixedSize(wish.width(), std::clamp(left, 0, wish.height()));
}

QPixmap* ServerButton::getPixmap() const
{
    return hasLogo ? const_cast<QPixmap*>(&logo) : nullptr;
}

void ServerButton::takeLogo()
{
    const QPixmap* arrived = logoDownloader->getOriginalPixmap();
    logo = arrived ? *arrived : QPixmap();
    hasLogo = true;
    // Only a fetch sets this; a cache load leaves it as it was.
    if (logoDownloader->isDownloaded)
        fetched = logo.isNull() ? Fetch::Nothing : Fetch::Picture;
    const QPixmap scaled =
        logo.isNull() ? QPixmap()
                      : logo.scaled(logoSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The newest logo replaces the one shown: a cached logo shown at once
    // gives way to the fetched one.
    logoIcon = QIcon(scaled);
    showLogo();
    emit logoChanged();
}

void ServerButton::showLogo()
{
    if (!logoButton)
        return;
    logoButton->setIcon(logoIcon);
    logoButton->setIconSize(logoSize);
}

// What the column showed stays in the cache file; a fetch still under way
// ends, and is made again if the column comes back.
void ServerButton::columnGone()
{
    logoButton = nullptr;
    delete logoDownloader;
    logoDownloader = nullptr;
    logo = QPixmap();
    logoIcon = QIcon();
    hasLogo = false;
}

void ServerButton::setLogoSize(QSize size)
{
    if (size == logoSize || size.isEmpty())
        return;
    logoSize = size;
    // The icon's earlier pictures would be picked for the old size: one
    // picture of the new size replaces them.
    if (hasLogo && !logo.isNull())
        logoIcon = QIcon(logo.scaled(logoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (!logoButton)
        return;
    logoButton->setIcon(logoIcon);
    logoButton->setIconSize(logoSize);
}
