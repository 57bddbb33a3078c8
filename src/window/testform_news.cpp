/*
 * Binds the news labels of the form to `News` records and handles the clicks that switch pages,
 * turn slides or open links. `initNewsGui` fills `homeNews` and `news`; the load and reload passes
 * then run over both arrays, and the click handlers read `newsUrl` from the same records. Pages
 * and slides work alike: a stored index decides which widget of each parallel array is shown.
 * `initNewsGui` has to come before `setSlideState`, which dereferences the labels bound there.
 */
#include "testform.h"

#include "slideindex.h"
#include "ui_testform.h"
#include "weblink.h"

#include <QGroupBox>
#include <QLabel>

#include <iostream>

namespace {

// Tile order of the news array, as the manifest fills it.
enum NewsTile {
    // These values index `news`, so they must match the order of `tiles` in `initNewsGui`: entry 3
    // holds the `newsSmall1` labels, and `IMAGE_NEWS_SMALL_1` opens that entry's link.
    IMAGE_NEWS_BIG = 0,
    IMAGE_NEWS_MEDIUM_1 = 1,
    IMAGE_NEWS_MEDIUM_2 = 2,
    IMAGE_NEWS_SMALL_1 = 3,
    IMAGE_NEWS_SMALL_2 = 4,
    IMAGE_NEWS_SMALL_3 = 5,
};

// Sets just the three label pointers; the labels themselves still belong to the form.
News boundNews(QLabel* image, QLabel* title, QLabel* subtitle)
{
    News item;
    item.imageLabel = image;
    item.labelTitle = title;
    item.labelSubtitle = subtitle;
    return item;
}

void setNewsLabelsVisible(const News& item, bool visible)
{
    item.labelTitle->setVisible(visible);
    item.labelSubtitle->setVisible(visible);
    item.imageLabel->setVisible(visible);
}

} // namespace

void testform::initNewsGui()
{
    const News slides[3] = {
        boundNews(ui->homeNewsImageBackground, ui->homeNewsTitle, ui->homeNewsDescription),
        boundNews(ui->homeNewsImageBackground2, ui->homeNewsTitle2, ui->homeNewsDescription2),
        boundNews(ui->homeNewsImageBackground3, ui->homeNewsTitle3, ui->homeNewsDescription3)};
    for (int i = 0; i < numSlides; ++i) {
        // The slides have separate labels, so all but the first set start hidden. The slide
        // markers and `slideState` are not touched here.
        setNewsLabelsVisible(slides[i], i == 0);
        homeNews[i] = slides[i];
    }

    const News tiles[6] = {
        boundNews(ui->newsBigBackground, ui->titleNewsBig, ui->subtitleNewsBig),
        boundNews(ui->newsMedium1Background, ui->titleNewsMedium1, ui->subtitleNewsMedium1),
        boundNews(ui->newsMedium2Background, ui->titleNewsMedium2, ui->subtitleNewsMedium2),
        boundNews(ui->newsSmall1Background, ui->titleNewsSmall1, ui->subtitleNewsSmall1),
        boundNews(ui->newsSmall2Background, ui->titleNewsSmall2, ui->subtitleNewsSmall2),
        boundNews(ui->newsSmall3Background, ui->titleNewsSmall3, ui->subtitleNewsSmall3)};
    for (int i = 0; i < numNews; ++i)
        news[i] = tiles[i];
}

void testform::loadNews(bool isBuffer)
{
    std::cout << "loading news. with buffer:" << (isBuffer ? 1 : 0) << std::endl;
    for (int i = 0; i < numSlides; ++i)
        homeNews[i].loadNews(isBuffer);
    for (int i = 0; i < numNews; ++i)
        news[i].loadNews(isBuffer);
}

void testform::reloadNews(bool isBuffer)
{
    std::cout << "loading news. with buffer:" << (isBuffer ? 1 : 0) << std::endl;
    for (int i = 0; i < numSlides; ++i)
        homeNews[i].reload(isBuffer);
    for (int i = 0; i < numNews; ++i)
        news[i].reload(isBuffer);
}

void testform::setMenuState(int ms)
{
    // A repeated click on the current page costs nothing. An index outside the button range would
    // hide every page, since no `i` equals it.
    if (ms == menuState)
        return;
    menuState = ms;
    for (int i = 0; i < numButtons; ++i) {
        const bool current = i == ms;
        activeButtons[i]->setVisible(current);
        passiveButtons[i]->setVisible(!current);
        contents[i]->setVisible(current);
    }
}

void testform::setSlideState(int s)
{
    // Compares the index as passed, before wrapping. The arrows pass a neighbour that may lie past
    // either end: right from slide 2 passes 3, which differs from 2 and goes on to
    // `wrapSlideIndex`.
    if (s == slideState)
        return;
    slideState = wrapSlideIndex(s, numSlides);
    for (int i = 0; i < numSlides; ++i) {
        const bool current = i == slideState;
        activeSlides[i]->setVisible(current);
        passiveSlides[i]->setVisible(!current);
        setNewsLabelsVisible(homeNews[i], current);
    }
}

void testform::on_btnHome_2_clicked()
{
    // Also called by `serverSelectCallback`, to return to the home page after a server is chosen.
    setMenuState(0);
}

void testform::on_btnNews_2_clicked()
{
    setMenuState(1);
}

void testform::on_btnRight_clicked()
{
    setSlideState(slideState + 1);
}

void testform::on_btnLeft_clicked()
{
    setSlideState(slideState - 1);
}

void testform::on_btnFacebook_clicked()
{
    openWebLink(urlFacebook);
}

void testform::on_btnDiscord_clicked()
{
    openWebLink(urlDiscord);
}

void testform::on_btnHomeNews_clicked()
{
    // With an index outside `homeNews`, the click opens nothing instead of reading past the array.
    if (slideState >= 0 && slideState < numSlides)
        openWebLink(homeNews[slideState].newsUrl);
}

void testform::on_btnNewsBig_clicked()
{
    openWebLink(news[IMAGE_NEWS_BIG].newsUrl);
}

void testform::on_btnNewsMedium1_clicked()
{
    openWebLink(news[IMAGE_NEWS_MEDIUM_1].newsUrl);
}

void testform::on_btnNewsMedium2_clicked()
{
    openWebLink(news[IMAGE_NEWS_MEDIUM_2].newsUrl);
}

void testform::on_btnNewsSmall1_clicked()
{
    openWebLink(news[IMAGE_NEWS_SMALL_1].newsUrl);
}

void testform::on_btnNewsSmall2_clicked()
{
    openWebLink(news[IMAGE_NEWS_SMALL_2].newsUrl);
}

void testform::on_btnNewsSmall3_clicked()
{
    openWebLink(news[IMAGE_NEWS_SMALL_3].newsUrl);
}
