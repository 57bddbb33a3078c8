/*
 * Checks the launcher's layout and selection rules as plain function calls, with no window built:
 * server order, panel and strip sizes, scrolling, style sheets, and the "server|client" text. Qt
 * Test runs a slot once for each row its _data partner adds; the slot fetches the row's columns by
 * name and compares the results with them. The expected numbers are written out in the tables, so
 * a changed constant or rounding in the rules shows up here. Many rows sit on a limit: zero, a
 * negative count, one pixel beside a boundary, or INT_MAX.
 */
#include "clientselection.h"
#include "serverpanel.h"

#include <QtTest>

// QTest::addColumn and QFETCH need types known to Qt's meta-type system. The declarations stand at
// global scope, ahead of the first use as a column.
Q_DECLARE_METATYPE(Settings)
Q_DECLARE_METATYPE(PanelSpacing)
Q_DECLARE_METATYPE(StripGeometry)

namespace {

// Each name becomes both the hash key and the third ClientInfo argument; the other arguments stay
// the same. A repeated name replaces its earlier entry.
QHash<QString, ClientInfo> offering(const QStringList& clients)
{
    QHash<QString, ClientInfo> hash;
    for (const QString& client : clients)
        hash.insert(client, ClientInfo("1.0", "http://127.0.0.1:9/c.zip", client, "S"));
    return hash;
}

} // namespace

// Qt Test finds the tests through the meta-object and pairs X with X_data by name, so the two must
// be renamed together. Some slots share their name with the function under test; those calls need
// the leading "::", because the member would otherwise hide the free function.
class ServerRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void serverOrder_data();
    void serverOrder();
    void sizes_data();
    void sizes();
    void columnWidth_data();
    void columnWidth();
    void columnsFit_data();
    void columnsFit();
    void shownLogoSize_data();
    void shownLogoSize();
    void stripPlaces_data();
    void stripPlaces();
    void stripColumnsNear_data();
    void stripColumnsNear();
    void columnClientOrder_data();
    void columnClientOrder();
    void clientButtonStyleSheet_data();
    void clientButtonStyleSheet();
    void selectionText_data();
    void selectionText();
    void rememberSelection_data();
    void rememberSelection();
    void versionColour_data();
    void versionColour();
};

// Names sort by code unit, not by a locale's alphabet, so "Z" (90) comes before "a" (97). The
// exact name "Beta" is exempt and goes to the end.
void ServerRulesTest::serverOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("Beta goes last")
        << QStringList{"b", "a", "Beta"} << QStringList{"a", "b", "Beta"};
    QTest::newRow("upper case before lower case")
        << QStringList{"alpha", "Zeta"} << QStringList{"Zeta", "alpha"};
    QTest::newRow("only the exact name Beta moves")
        << QStringList{"beta", "BETA", "Alpha"} << QStringList{"Alpha", "BETA", "beta"};
    // By code units alone this would be Ab, Beta, aa, since "B" is 66 and "a" is 97.
    QTest::newRow("Beta would sort between")
        << QStringList{"aa", "Beta", "Ab"} << QStringList{"Ab", "aa", "Beta"};
    // "Ü" is code unit 220, above "z" at 122; a locale-aware sort would put it near U.
    QTest::newRow("code units beyond ASCII sort after ASCII")
        << QStringList{QString::fromUtf8("Ünter"), "zed", "Zed"}
        << QStringList{"Zed", "zed", QString::fromUtf8("Ünter")};
    QTest::newRow("Beta alone") << QStringList{"Beta"} << QStringList{"Beta"};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
}

void ServerRulesTest::serverOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, order);
    QCOMPARE(panelServerOrder(names), order);
}

// The expected cell is 974 / (servers + 1). The logo is nine tenths of the cell wide and 15/32 of
// its own width high, and the column adds 162 to the logo's height. Each step rounds down before
// the next: for 3 servers, 974 / 4 gives 243, then 218, then 102, and 102 + 162 = 264.
void ServerRulesTest::sizes_data()
{
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<int>("column");
    QTest::newRow("1") << 1 << 487 << QSize(438, 205) << 367;
    QTest::newRow("2") << 2 << 324 << QSize(291, 136) << 298;
    QTest::newRow("3") << 3 << 243 << QSize(218, 102) << 264;
    QTest::newRow("4") << 4 << 194 << QSize(174, 81) << 243;
    QTest::newRow("5") << 5 << 162 << QSize(145, 67) << 229;
    // 9 * 0.9 must come out as 8, not as a float's 8.0000001 or 7.9999999.
    QTest::newRow("10") << 10 << 88 << QSize(79, 37) << 199;
    QTest::newRow("100") << 100 << 9 << QSize(8, 3) << 165;
    // Counts no panel has: kept in range instead of overflowing or dividing by zero.
    QTest::newRow("none") << 0 << 974 << QSize(876, 410) << 572;
    QTest::newRow("a negative count is none") << -5 << 974 << QSize(876, 410) << 572;
    // This count would make the divisor servers + 1 zero; taken as none, it gives 974 / 1.
    QTest::newRow("minus one is none") << -1 << 974 << QSize(876, 410) << 572;
    // Here servers + 1 does not fit in an int. The cell comes out as 0, which leaves the column
    // its fixed 162.
    QTest::newRow("the largest int") << INT_MAX << 0 << QSize(0, 0) << 162;
}

void ServerRulesTest::sizes()
{
    QFETCH(int, servers);
    QFETCH(int, cell);
    QFETCH(QSize, logo);
    QFETCH(int, column);
    QCOMPARE(panelCellWidth(servers), cell);
    QCOMPARE(panelLogoSize(servers), logo);
    // Takes the table's logo, so the height rule is checked by itself.
    QCOMPARE(panelColumnHeight(logo), column);
}

// A column takes the larger of the logo width plus 4 and the client button's 196, then adds the
// margins. 438 + 4 + 18 = 460, but 174 + 4 is below 196, so that row gives 196 + 18 = 214.
void ServerRulesTest::columnWidth_data()
{
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<int>("margins");
    QTest::addColumn<int>("width");
    QTest::newRow("wide logo") << QSize(438, 205) << 18 << 460;
    QTest::newRow("narrow logo: the client button decides") << QSize(174, 81) << 18 << 214;
    // 192 + 4 is exactly 196, the point where the logo takes over from the client button.
    QTest::newRow("logo button as wide as a client button") << QSize(192, 90) << 0 << 196;
    QTest::newRow("one pixel wider") << QSize(193, 90) << 0 << 197;
    // The additions would overflow here, so the width stops at INT_MAX.
    QTest::newRow("a logo as wide as an int") << QSize(INT_MAX, 1) << 18 << INT_MAX;
}

void ServerRulesTest::columnWidth()
{
    QFETCH(QSize, logo);
    QFETCH(int, margins);
    QFETCH(int, width);
    QCOMPARE(panelColumnWidth(logo, margins), width);
}

// The row is servers times the column width, plus one gap fewer than there are servers, plus the
// row margins. The column width depends on the server count through the logo: for 3 servers it is
// 218 + 4 + 18 = 240, and 3 * 240 + 2 * 6 + 18 = 750.
void ServerRulesTest::columnsFit_data()
{
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<PanelSpacing>("spacing");
    QTest::addColumn<int>("rowWidth");
    QTest::addColumn<bool>("fits");
    PanelSpacing usual;
    // Both margin values are added once, not doubled, so each stands for the two sides together.
    usual.rowMargins = 18;
    usual.columnSpacing = 6;
    usual.columnMargins = 18;
    // Without columns there are no gaps, so the margins remain, not 18 - 6.
    QTest::newRow("none") << 0 << 974 << usual << 18 << true;
    QTest::newRow("one") << 1 << 974 << usual << 478 << true;
    QTest::newRow("three") << 3 << 974 << usual << 750 << true;
    QTest::newRow("four") << 4 << 974 << usual << 892 << true;
    // Fitting includes equality; the next row takes one pixel away.
    QTest::newRow("four, exactly as wide") << 4 << 892 << usual << 892 << true;
    QTest::newRow("four, a pixel too narrow") << 4 << 891 << usual << 892 << false;
    // From four servers on, the client button decides the column width, so columns stop shrinking
    // and a further one adds 214 + 6 = 220.
    QTest::newRow("five") << 5 << 974 << usual << 1112 << false;
    QTest::newRow("a hundred") << 100 << 974 << usual << 22012 << false;
    // The panel width does not shrink the columns: they stay 291 + 4 + 18 = 313 wide, and 2 * 313
    // + 6 + 18 = 650.
    QTest::newRow("two in a window at half size") << 2 << 487 << usual << 650 << false;
    QTest::newRow("four without margins or spacing") << 4 << 784 << PanelSpacing() << 784 << true;
    // 9000000 * 220 + 12 is still below INT_MAX, 2147483647; ten million servers would need
    // 2200000012.
    QTest::newRow("nine million") << 9000000 << 974 << usual << 1980000012 << false;
    // Wider than an int can say: the widest there is, and it does not fit.
    QTest::newRow("ten million") << 10000000 << 974 << usual << INT_MAX << false;
    // The panel is one pixel short of INT_MAX, because a width held at INT_MAX would count as
    // fitting a panel that wide.
    QTest::newRow("the largest int") << INT_MAX << INT_MAX - 1 << usual << INT_MAX << false;
}

void ServerRulesTest::columnsFit()
{
    QFETCH(int, servers);
    QFETCH(int, panelWidth);
    QFETCH(PanelSpacing, spacing);
    QFETCH(int, rowWidth);
    QFETCH(bool, fits);
    QCOMPARE(panelRowWidth(servers, spacing), rowWidth);
    QCOMPARE(panelColumnsFit(servers, panelWidth, spacing), fits);
}

// Without scrolling the logo has its panelLogoSize value. With scrolling it also has a least size:
// 81 plus the margins high, and as wide as that height needs, rounded up, but not below 196. For
// margins of 18, 99 * 32 / 15 = 211.2 gives 212.
void ServerRulesTest::shownLogoSize_data()
{
    QTest::addColumn<int>("servers");
    QTest::addColumn<bool>("scrolls");
    QTest::addColumn<int>("margins");
    QTest::addColumn<QSize>("logo");
    QTest::newRow("one, fitting") << 1 << false << 18 << QSize(438, 205);
    QTest::newRow("four, fitting") << 4 << false << 18 << QSize(174, 81);
    QTest::newRow("five, squeezed") << 5 << false << 18 << QSize(145, 67);
    // 99 = 81 + 18: the column's margins come out of the logo.
    QTest::newRow("five, scrolling") << 5 << true << 18 << QSize(212, 99);
    QTest::newRow("a hundred, scrolling") << 100 << true << 18 << QSize(212, 99);
    QTest::newRow("four, scrolling") << 4 << true << 18 << QSize(212, 99);
    // A height of 81 needs a width of 173, so the 196 decides, and 196 * 15 / 32 gives 91.
    QTest::newRow("without margins, as wide as a client button")
        << 5 << true << 0 << QSize(196, 91);
    // 81 + 40 = 121, and 121 * 32 / 15 rounds up to 259.
    QTest::newRow("wide margins") << 5 << true << 40 << QSize(259, 121);
    // 218 is already above the least width of 212, so the size stays as it is without scrolling.
    QTest::newRow("wider logos are kept when scrolling") << 3 << true << 18 << QSize(218, 102);
    QTest::newRow("two, scrolling") << 2 << true << 18 << QSize(291, 136);
    // 81 plus these margins exceeds an int, so the width is held at INT_MAX.
    QTest::newRow("margins beyond any style") << 5 << true << INT_MAX << QSize(INT_MAX, 1006632960);
}

void ServerRulesTest::shownLogoSize()
{
    QFETCH(int, servers);
    QFETCH(bool, scrolls);
    QFETCH(int, margins);
    QFETCH(QSize, logo);
    QCOMPARE(::shownLogoSize(servers, scrolls, margins), logo);
}

namespace {

// Columns 234 wide, 6 apart, inside margins of 9: as the panel's style gives
// them at the design size.
StripGeometry usualStrip(int count)
{
    // One column's start to the next is 234 + 6 = 240, the step behind the expected values below.
    return StripGeometry{count, QSize(234, 261), QMargins(9, 9, 9, 9), 6};
}

} // namespace

// Column i starts at the left margin plus i steps, so the second is at 9 + 240 = 249. The content
// is the margins, the columns and the gaps between them: for five, 18 + 5 * 234 + 4 * 6 = 1212.
// Its height is 261 + 18 = 279 whatever the count.
void ServerRulesTest::stripPlaces_data()
{
    QTest::addColumn<StripGeometry>("strip");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QSize>("content");
    QTest::newRow("first") << usualStrip(5) << 0 << QRect(9, 9, 234, 261) << QSize(1212, 279);
    QTest::newRow("second") << usualStrip(5) << 1 << QRect(249, 9, 234, 261) << QSize(1212, 279);
    QTest::newRow("last of ten thousand")
        << usualStrip(10000) << 9999 << QRect(2399769, 9, 234, 261) << QSize(2400012, 279);
    // A negative index gets the place of index 0.
    QTest::newRow("no column before the first")
        << usualStrip(5) << -3 << QRect(9, 9, 234, 261) << QSize(1212, 279);
    QTest::newRow("one column") << usualStrip(1) << 0 << QRect(9, 9, 234, 261) << QSize(252, 279);
    QTest::newRow("no columns: the margins")
        << usualStrip(0) << 0 << QRect(9, 9, 234, 261) << QSize(18, 279);
    // Four different margins show which side goes where: the place starts at 1 + 2 * 100 = 201 and
    // 2, and the content is 1 + 300 + 3 by 2 + 50 + 4.
    QTest::newRow("uneven margins") << StripGeometry{3, QSize(100, 50), QMargins(1, 2, 3, 4), 0}
                                    << 2 << QRect(201, 2, 100, 50) << QSize(304, 56);
    // Far past anything a window shows: the lengths, and the far edge of the
    // place, stay within int.
    QTest::newRow("a row wider than an int")
        << usualStrip(INT_MAX) << INT_MAX - 1 << QRect(INT_MAX - 234, 9, 234, 261)
        << QSize(INT_MAX, 279);
}

void ServerRulesTest::stripPlaces()
{
    QFETCH(StripGeometry, strip);
    QFETCH(int, index);
    QFETCH(QRect, place);
    QFETCH(QSize, content);
    const QRect placed = stripColumnRect(strip, index);
    QCOMPARE(placed.topLeft(), place.topLeft());
    QCOMPARE(placed.size(), place.size());
    QCOMPARE(stripContentSize(strip), content);
}

// The range is half open: last is one past the final column. A column counts when it starts before
// scroll + width + reach and ends after scroll - reach. With scroll 0 and width 974, column 4
// starts at 969 and is in, column 5 starts at 1209 and is out, so last is 5.
void ServerRulesTest::stripColumnsNear_data()
{
    QTest::addColumn<StripGeometry>("strip");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("reach");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Columns start at 9 + 240 i and end 234 further.
    QTest::newRow("at the start: four whole columns and a part")
        << usualStrip(10000) << 0 << 974 << 0 << 0 << 5;
    // The view reaches to 1948: column 8 starts at 1929, column 9 at 2169.
    QTest::newRow("a view's width either side") << usualStrip(10000) << 0 << 974 << 974 << 0 << 9;
    QTest::newRow("the fifth column starts at the view's last pixel")
        << usualStrip(10000) << 0 << 970 << 0 << 0 << 5;
    QTest::newRow("and is out one pixel earlier") << usualStrip(10000) << 0 << 969 << 0 << 0 << 4;
    // Column 0 covers pixels 9 to 242, so a view that starts at 243 no longer shows it.
    QTest::newRow("scrolled past the first column's right edge")
        << usualStrip(10000) << 243 << 974 << 0 << 1 << 6;
    QTest::newRow("one pixel of the first column still in view")
        << usualStrip(10000) << 242 << 974 << 0 << 0 << 6;
    // The view covers 243 to 248 and column 1 starts at 249. Equal first and last mean an empty
    // range.
    QTest::newRow("only the spacing between two in view")
        << usualStrip(10000) << 243 << 6 << 0 << 1 << 1;
    // The view with its reach runs from 1199026 to 1201948. Column 4994 ends at 1198803, before
    // it, and column 5009 starts at 1202169, after it.
    QTest::newRow("in the middle") << usualStrip(10000) << 1200000 << 974 << 974 << 4995 << 5009;
    QTest::newRow("at the end") << usualStrip(10000) << 2400012 - 974 << 974 << 974 << 9991
                                << 10000;
    // Both ends stop at the column count, which again makes an empty range.
    QTest::newRow("scrolled beyond the end") << usualStrip(10) << 100000 << 974 << 0 << 10 << 10;
    QTest::newRow("fewer columns than the view holds")
        << usualStrip(3) << 0 << 974 << 974 << 0 << 3;
    QTest::newRow("no columns") << usualStrip(0) << 0 << 974 << 974 << 0 << 0;
    QTest::newRow("a negative reach reaches nothing more")
        << usualStrip(10000) << 0 << 974 << -500 << 0 << 5;
    // Width and step count as at least 1 here, so column i takes pixel i and a view of pixels 3
    // and 4 gives 3 to 5.
    QTest::newRow("columns of no width")
        << StripGeometry{10, QSize(0, 0), QMargins(), 0} << 3 << 2 << 0 << 3 << 5;
    // The step would be 10 - 20 = -10 and counts as 1, so column i runs from i to i + 10. Column
    // 41 is the first to end after 50, column 59 the last to start before 60.
    QTest::newRow("spacing that overlaps the columns")
        << StripGeometry{100, QSize(10, 10), QMargins(), -20} << 50 << 10 << 0 << 41 << 60;
    // The reach spans back to the start, and on past the end of an int.
    QTest::newRow("the largest of everything")
        << usualStrip(INT_MAX) << INT_MAX << INT_MAX << INT_MAX << 0 << 26843546;
}

void ServerRulesTest::stripColumnsNear()
{
    QFETCH(StripGeometry, strip);
    QFETCH(int, scroll);
    QFETCH(int, width);
    QFETCH(int, reach);
    QFETCH(int, first);
    QFETCH(int, last);
    const ColumnRange near = ::stripColumnsNear(strip, scroll, width, reach);
    QCOMPARE(near.first, first);
    QCOMPARE(near.last, last);
}

// Official leads when it is offered; otherwise Beta does, even if neither is offered. Both names
// come back in these rows, offered or not.
void ServerRulesTest::columnClientOrder_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("both") << QStringList{"Beta", "Official"} << QStringList{"Official", "Beta"};
    QTest::newRow("Official only") << QStringList{"Official"} << QStringList{"Official", "Beta"};
    QTest::newRow("Beta only") << QStringList{"Beta"} << QStringList{"Beta", "Official"};
    QTest::newRow("neither") << QStringList{"Gamma"} << QStringList{"Beta", "Official"};
    QTest::newRow("case matters") << QStringList{"official"} << QStringList{"Beta", "Official"};
}

void ServerRulesTest::columnClientOrder()
{
    QFETCH(QStringList, offered);
    QFETCH(QStringList, order);
    QCOMPARE(::columnClientOrder(offering(offered)), order);
}

void ServerRulesTest::clientButtonStyleSheet_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("Official") << "Official" << true
                              << "QPushButton {width:196; height: 81; border-image: "
                                 "url(\":/images/new_buttons/official.png\");}"
                                 "QPushButton:hover {width:196; height: 81; border-image: "
                                 "url(\":/images/new_buttons/official-hover.png\");}";
    QTest::newRow("Beta") << "Beta" << true
                          << "QPushButton {width:196; height: 81; border-image: "
                             "url(\":/images/new_buttons/beta.png\");}"
                             "QPushButton:hover {width:196; height: 81; border-image: "
                             "url(\":/images/new_buttons/beta-hover.png\");}";
    // The sheet for a client not offered keeps the 196 by 81 size but has no image and a
    // transparent border. It is the same for both names.
    const QString none = "QPushButton {width:196; height: 81; border-color: rgba(0,0,0,0)}";
    QTest::newRow("Official not offered") << "Official" << false << none;
    QTest::newRow("Beta not offered") << "Beta" << false << none;
}

void ServerRulesTest::clientButtonStyleSheet()
{
    QFETCH(QString, client);
    QFETCH(bool, offered);
    QFETCH(QString, sheet);
    QCOMPARE(::clientButtonStyleSheet(client, offered), sheet);
}

// The text is split at "|": the first part is the server, the second the client. A missing part is
// empty, and spaces are not trimmed.
void ServerRulesTest::selectionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::newRow("button text") << "Alpha|Official"
                                 << "Alpha"
                                 << "Official";
    QTest::newRow("spaces kept") << " A b |Beta"
                                 << " A b "
                                 << "Beta";
    QTest::newRow("no separator") << "Alpha"
                                  << "Alpha"
                                  << "";
    QTest::newRow("extra parts ignored") << "Al|pha|Beta"
                                         << "Al"
                                         << "pha";
    QTest::newRow("empty server") << "|Official"
                                  << ""
                                  << "Official";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void ServerRulesTest::selectionText()
{
    QFETCH(QString, text);
    QFETCH(QString, server);
    QFETCH(QString, client);
    QCOMPARE(selectionServer(text), server);
    QCOMPARE(selectionClient(text), client);
    // Joining is checked where splitting loses nothing. "Al|pha|Beta" has dropped its third part
    // by now and could not be rebuilt.
    if (!server.contains('|') && !client.contains('|') && text.count('|') == 1)
        QCOMPARE(::selectionText(server, client), text);
}

// Ticked stores the new server and client; unticked keeps the old pair and clears the flag. The
// access code passes through unchanged in both.
void ServerRulesTest::rememberSelection_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<Settings>("after");
    QTest::newRow("ticked") << true << Settings("Alpha", "Official", true, "code");
    QTest::newRow("unticked keeps the earlier choice")
        << false << Settings("Old", "Beta", false, "code");
}

void ServerRulesTest::rememberSelection()
{
    QFETCH(bool, remember);
    QFETCH(Settings, after);
    // The earlier flag must not influence the result, so both starting values expect the same
    // outcome.
    for (bool rememberedBefore : {true, false}) {
        const Settings before("Old", "Beta", rememberedBefore, "code");
        const Settings result = ::rememberSelection(before, "Alpha", "Official", remember);
        QCOMPARE(result.server, after.server);
        QCOMPARE(result.client, after.client);
        QCOMPARE(result.rememberSettings, after.rememberSettings);
        QCOMPARE(result.auth, after.auth);
    }
}

// Red means nothing installed, green the same text as the catalogue, orange a different one. The
// installed version is shown unless it is empty, when the catalogue's takes its place.
void ServerRulesTest::versionColour_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sheet");
    const QString red = "color: red; background-color: rgba(0,0,0,0);";
    const QString green = "color: green; background-color: rgba(0,0,0,0);";
    const QString orange = "color: orange; background-color: rgba(0,0,0,0);";
    QTest::newRow("nothing installed") << ""
                                       << "2.1.4"
                                       << "red"
                                       << "2.1.4" << red;
    QTest::newRow("catalogue version installed") << "2.1.4"
                                                 << "2.1.4"
                                                 << "green"
                                                 << "2.1.4" << green;
    QTest::newRow("older installed") << "2.0.0"
                                     << "2.1.4"
                                     << "orange"
                                     << "2.0.0" << orange;
    // Orange does not mean older: versions are compared for equality, not ranked.
    QTest::newRow("newer installed") << "3.0"
                                     << "2.1.4"
                                     << "orange"
                                     << "3.0" << orange;
    QTest::newRow("compared with case") << "2.0-RC"
                                        << "2.0-rc"
                                        << "orange"
                                        << "2.0-RC" << orange;
}

void ServerRulesTest::versionColour()
{
    QFETCH(QString, installed);
    QFETCH(QString, catalogue);
    QFETCH(QString, colour);
    QFETCH(QString, shown);
    QCOMPARE(::versionColour(installed, catalogue), colour);
    QCOMPARE(shownVersion(installed, catalogue), shown);
    QFETCH(QString, sheet);
    QCOMPARE(versionLabelStyleSheet(colour), sheet);
}

// The .moc include after this is needed because a Q_OBJECT class is declared in a source file.
QTEST_MAIN(ServerRulesTest)
#include "tst_serverrules.moc"
