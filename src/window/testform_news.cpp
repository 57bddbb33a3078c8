#include "testform.h"

// News records, tabs, slides and links. Not built yet.
void testform::initNewsGui() {}
void testform::loadNews(bool) {}
void testform::setMenuState(int) {}
void testform::setSlideState(int) {}
void testform::on_btnHome_2_clicked() {}
void testform::on_btnNews_2_clicked() {}
void testform::on_btnRight_clicked() {}
void testform::on_btnLeft_clicked() {}
void testform::on_btnFacebook_clicked() {}
void testform::on_btnDiscord_clicked() {}
void testform::on_btnHomeNews_clicked() {}
void testform::on_btnNewsBig_clicked() {}
void testform::on_btnNewsMedium1_clicked() {}
void testform::on_btnNewsMedium2_clicked() {}
void testform::on_btnNewsSmall1_clicked() {}
void testform::on_btnNewsSmall2_clicked() {}
void testform::on_btnNewsSmall3_clicked() {}
