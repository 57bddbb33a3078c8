/*
 * Checks that GlIntegration::wanted() passes on an integration named in the environment unchanged
 * and answers "none" when nothing is named.
 */
#include "glintegration.h"

#include <QtTest>

class GlIntegrationTest : public QObject
{
    Q_OBJECT

private slots:
    void wanted_data();
    void wanted();
};

void GlIntegrationTest::wanted_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nothing chosen") << QByteArray() << QByteArray("none");
    // A value of blanks alone counts as nothing chosen; it must not be passed on as a name.
    QTest::newRow("only blanks") << QByteArray("  ") << QByteArray("none");
    QTest::newRow("GLX chosen") << QByteArray("xcb_glx") << QByteArray("xcb_glx");
    QTest::newRow("EGL chosen") << QByteArray("xcb_egl") << QByteArray("xcb_egl");
    QTest::newRow("none chosen") << QByteArray("none") << QByteArray("none");
}

void GlIntegrationTest::wanted()
{
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, expected);
    QCOMPARE(GlIntegration::wanted(environment), expected);
}

QTEST_APPLESS_MAIN(GlIntegrationTest)
#include "tst_glintegration.moc"
