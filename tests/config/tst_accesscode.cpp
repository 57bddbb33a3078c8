/*
 * Checks the decisions about where an access code is kept, passing plain values instead of a real
 * store or file. codeAfterRead chooses the code in use once the store has answered, storeStep
 * whether the store must be written, and fourthField what stays in the settings file. Each test
 * runs once per row of its _data slot, fetching the columns by name.
 */
#include "accesscode.h"

#include <QtTest>

// Lets the enum travel in a QVariant, which addColumn and QFETCH need; it has to stand at global
// scope, before the first use.
Q_DECLARE_METATYPE(AccessCode::StoreStep)

class AccessCodeTest : public QObject
{
    Q_OBJECT

private slots:
    void storeStep_data();
    void storeStep();
    void fourthField_data();
    void fourthField();
    void codeAfterRead_data();
    void codeAfterRead();
};

void AccessCodeTest::storeStep_data()
{
    using AccessCode::StoreStep;
    QTest::addColumn<bool>("storeKnown");
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("changedThisRun");
    QTest::addColumn<StoreStep>("step");

    QTest::newRow("already stored") << true << "abc"
                                    << "abc" << false << StoreStep::Nothing;
    QTest::newRow("no code anywhere") << true << ""
                                      << "" << false << StoreStep::Nothing;
    // Nothing was typed, but "legacy" differs from the empty store, so the file's code is moved
    // over.
    QTest::newRow("code from the file, store empty") << true << ""
                                                     << "legacy" << false << StoreStep::Write;
    QTest::newRow("typed code") << true << "old"
                                << "new" << true << StoreStep::Write;
    // An empty code is written too when the user changed it; otherwise "old" would stay in the
    // store.
    QTest::newRow("typed empty code clears") << true << "old"
                                             << "" << true << StoreStep::Write;
    // The store did not answer at start: it may hold a code this run never saw.
    QTest::newRow("unknown store, nothing typed") << false << ""
                                                  << "" << false << StoreStep::LeaveAlone;
    // Same codes as in the row with the empty store; only storeKnown differs, and that alone turns
    // Write into LeaveAlone.
    QTest::newRow("unknown store, code from the file")
        << false << ""
        << "legacy" << false << StoreStep::LeaveAlone;
    // A code typed in this run is written even over a store whose content is unknown.
    QTest::newRow("unknown store, typed code") << false << ""
                                               << "new" << true << StoreStep::Write;
}

void AccessCodeTest::storeStep()
{
    QFETCH(bool, storeKnown);
    QFETCH(QString, storedCode);
    QFETCH(QString, code);
    QFETCH(bool, changedThisRun);
    QFETCH(AccessCode::StoreStep, step);
    QCOMPARE(AccessCode::storeStep(storeKnown, storedCode, code, changedThisRun), step);
}

void AccessCodeTest::fourthField_data()
{
    QTest::addColumn<QString>("fileCode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("storeHoldsCode");
    QTest::addColumn<QString>("field");

    // The file gives up its code only when the store holds one.
    QTest::newRow("moved into the store") << "legacy"
                                          << "legacy" << true << "";
    QTest::newRow("store failed, code from the file") << "legacy"
                                                      << "legacy" << false << "legacy";
    // A typed code does not go into the file, even when the store failed to take it.
    QTest::newRow("typed code, store failed") << ""
                                              << "typed" << false << "";
    // The field keeps the file's earlier code here, not the typed one.
    QTest::newRow("typed over a file code, store failed") << "legacy"
                                                          << "typed" << false << "legacy";
    QTest::newRow("typed over a file code, stored") << "legacy"
                                                    << "typed" << true << "";
    // storeHoldsCode is false as in the row above that keeps "legacy", but the empty code means it
    // was cleared, so the old one must not come back.
    QTest::newRow("cleared, store failed") << "legacy"
                                           << "" << false << "";
}

void AccessCodeTest::fourthField()
{
    QFETCH(QString, fileCode);
    QFETCH(QString, code);
    QFETCH(bool, storeHoldsCode);
    QFETCH(QString, field);
    QCOMPARE(AccessCode::fourthField(fileCode, code, storeHoldsCode), field);
}

void AccessCodeTest::codeAfterRead_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("storeHasCode");
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<bool>("changedThisRun");
    QTest::addColumn<QString>("result");

    QTest::newRow("store holds one, no file code") << "" << true << "stored" << false << "stored";
    QTest::newRow("store wins over the file") << "file" << true << "stored" << false << "stored";
    QTest::newRow("store empty, file code stays") << "file" << false << "" << false << "file";
    QTest::newRow("nothing anywhere") << "" << false << "" << false << "";
    // The answer came after the user had typed, so changedThisRun makes the current code win over
    // the store's.
    QTest::newRow("typed before the answer") << "typed" << true << "stored" << true << "typed";
    // The first three values match the first row, which gives "stored"; only changedThisRun tells
    // a cleared code from one not yet read.
    QTest::newRow("cleared before the answer") << "" << true << "stored" << true << "";
}

void AccessCodeTest::codeAfterRead()
{
    QFETCH(QString, current);
    QFETCH(bool, storeHasCode);
    QFETCH(QString, storedCode);
    QFETCH(bool, changedThisRun);
    QFETCH(QString, result);
    QCOMPARE(AccessCode::codeAfterRead(current, storeHasCode, storedCode, changedThisRun), result);
}

QTEST_APPLESS_MAIN(AccessCodeTest)
#include "tst_accesscode.moc"
