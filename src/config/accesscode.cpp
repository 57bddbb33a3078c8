/*
 * Decides, from flags and strings alone, what happens to an access code in the credential store,
 * the settings file and memory.
 */
#include "accesscode.h"

namespace AccessCode {

StoreStep storeStep(bool storeKnown, const QString& storedCode, const QString& code,
                    bool changedThisRun)
{
    // storedCode says nothing until storeKnown is true, so equal strings alone do not prove the
    // store is current.
    if (storeKnown && storedCode == code)
        return StoreStep::Nothing;
    if (!storeKnown && !changedThisRun)
        return StoreStep::LeaveAlone;
    return StoreStep::Write;
}

QString fourthField(const QString& fileCode, const QString& code, bool storeHoldsCode)
{
    if (storeHoldsCode || code.isEmpty())
        return QString();
    return fileCode;
}

QString codeAfterRead(const QString& current, bool storeHasCode, const QString& storedCode,
                      bool changedThisRun)
{
    if (changedThisRun || !storeHasCode)
        return current;
    return storedCode;
}

} // namespace AccessCode
