/*
 * Checks that the bundled fonts are registered once, answer to the family names asked for, cover
 * the intended characters and carry their licence text. Family matching is tested through Qt's
 * font database and QFontInfo, while coverage and licence are read from the raw faces that
 * bundledFace() returns. All of it relies on initTestCase having prepared the resources first.
 */
#include "appfonts.h"
#include "launcherresources.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QtTest>

// The bundled faces: Latin subsets of Lato under a name of their own, with
// the licence kept in their name tables.
class FontsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registeredOnce();
    void styleSheetFamiliesResolve_data();
    void styleSheetFamiliesResolve();
    void coverage_data();
    void coverage();
    void licenceKept_data();
    void licenceKept();
};

namespace {

// Font matching may answer with a substitute when nothing fits the request, so a valid result
// alone does not prove that the bundled face was found; coverage() checks the family name too.
QRawFont bundledFace(const QString& family, int weight = QFont::Normal)
{
    QFont font(family);
    font.setPixelSize(15);
    font.setWeight(weight);
    return QRawFont::fromFont(font);
}

} // namespace

void FontsTest::initTestCase()
{
    initLauncherResources();
}

void FontsTest::registeredOnce()
{
    registerBundledFonts(); // again: nothing more may be added
    const QFontDatabase database;
    const QStringList families = database.families();
    // count() compares whole names, so the Heavy family is not counted here.
    QCOMPARE(families.count(bundledFamily()), 1);
    QCOMPARE(families.count(bundledFamily() + QStringLiteral(" Heavy")), 1);
    QStringList styles = database.styles(bundledFamily());
    // Sorted so that the comparison does not depend on the database's order.
    styles.sort();
    // The heavy face names the family as its typographic family too, as Lato's does.
    QCOMPARE(styles, QStringList({QStringLiteral("Bold"), QStringLiteral("Heavy"),
                                  QStringLiteral("Regular")}));
}

void FontsTest::styleSheetFamiliesResolve_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("family");
    QTest::newRow("the form's texts") << "Lato" << bundledFamily();
    QTest::newRow("the slide titles") << "Lato Bold" << bundledFamily() + QStringLiteral(" Heavy");
}

void FontsTest::styleSheetFamiliesResolve()
{
    QFETCH(QString, asked);
    QFETCH(QString, family);
    // An installed Lato would match the request directly, and the fallback to the bundled family
    // could not be observed.
    if (QFontDatabase().families().contains(QStringLiteral("Lato")))
        QSKIP("this machine has Lato installed; it is used instead of the bundled faces");
    // QFontInfo gives the family that was matched, whereas QFont would only repeat the one asked
    // for.
    QCOMPARE(QFontInfo(QFont(asked)).family(), family);
}

void FontsTest::coverage_data()
{
    QTest::addColumn<uint>("character");
    QTest::addColumn<bool>("covered");
    // The cast matches the column's type; Qt Test does not convert a plain char.
    QTest::newRow("a") << uint('a') << true;
    QTest::newRow("e acute") << 0xE9u << true;
    QTest::newRow("sharp s") << 0xDFu << true;
    QTest::newRow("o double acute") << 0x151u << true;
    QTest::newRow("oe ligature") << 0x153u << true;
    QTest::newRow("z caron") << 0x17Eu << true;
    QTest::newRow("en dash") << 0x2013u << true;
    QTest::newRow("ellipsis") << 0x2026u << true;
    QTest::newRow("euro") << 0x20ACu << true;
    QTest::newRow("fi ligature") << 0xFB01u << true;
    // Left to a system font.
    QTest::newRow("Cyrillic zhe") << 0x416u << false;
    QTest::newRow("Greek alpha") << 0x3B1u << false;
    QTest::newRow("s comma below") << 0x219u << false;
}

void FontsTest::coverage()
{
    QFETCH(uint, character);
    QFETCH(bool, covered);
    for (const QRawFont& face :
         {bundledFace(bundledFamily()), bundledFace(bundledFamily(), QFont::Bold),
          bundledFace(bundledFamily() + QStringLiteral(" Heavy"))}) {
        QVERIFY(face.isValid());
        // Only the start is compared, as the third face adds " Heavy" to the name.
        QVERIFY2(face.familyName().startsWith(bundledFamily()), qPrintable(face.familyName()));
        QCOMPARE(face.supportsCharacter(character), covered);
    }
}

void FontsTest::licenceKept_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    QTest::newRow("regular") << bundledFamily() << int(QFont::Normal);
    QTest::newRow("bold") << bundledFamily() << int(QFont::Bold);
    // The heavy face is reached by its own family name, at normal weight.
    QTest::newRow("heavy") << bundledFamily() + QStringLiteral(" Heavy") << int(QFont::Normal);
}

void FontsTest::licenceKept()
{
    QFETCH(QString, family);
    QFETCH(int, weight);
    const QByteArray names = bundledFace(family, weight).fontTable("name");
    QVERIFY(!names.isEmpty());
    // The name table's Windows records are UTF-16, big-endian.
    const QString notice = QStringLiteral("SIL Open Font License");
    // Each character gives its high byte, then its low one: "S" becomes 00 53. The search needs
    // these zero bytes, so they are appended one at a time.
    QByteArray utf16;
    for (const QChar c : notice)
        utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    QVERIFY(names.contains(utf16));
}

QTEST_MAIN(FontsTest)
#include "tst_fonts.moc"
