#ifndef ACCESSCODE_H
#define ACCESSCODE_H

#include <QString>

// Where the player's access code may be kept between runs. The rules keep it
// from being lost when the credential store fails, and from being put into a
// file in clear text.
namespace AccessCode {

enum class StoreStep {
    Nothing,   // the store already holds the code
    Write,     // put the code into the store (an empty code removes the entry)
    LeaveAlone // the store's content is unknown and the player changed nothing
};

// What a settings write does with the store. storeKnown is false while the
// store has not answered a read or has failed a write; then it may still hold
// a code that the one in memory must not overwrite or remove, unless the
// player typed a new code in this run.
StoreStep storeStep(bool storeKnown, const QString& storedCode, const QString& code,
                    bool changedThisRun);

// The clear-text code a settings write leaves in the file's fourth field. A
// code that came from the file stays there until the store holds the code in
// force; a typed code is never put there, and a cleared code leaves nothing.
QString fourthField(const QString& fileCode, const QString& code, bool storeHoldsCode);

// The code in force once the store's read has answered, which it does after
// the window has appeared. A code the player typed in the meantime stays;
// else a code the store holds wins over the one read from the file, as the
// store has the last word on the code.
QString codeAfterRead(const QString& current, bool storeHasCode, const QString& storedCode,
                      bool changedThisRun);

} // namespace AccessCode

#endif // ACCESSCODE_H
