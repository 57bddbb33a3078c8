#ifndef CONSOLEOUTPUT_H
#define CONSOLEOUTPUT_H

#include <QString>

// Text for the terminal the launcher was started from (--help, --version,
// a refused option). A Windows program built for the desktop has no console
// of its own, so there it writes to the console of the parent process when
// it has one; started from the desktop, the text goes nowhere.
namespace ConsoleOutput {

enum class Stream { Out, Error };

void print(const QString& text, Stream stream = Stream::Out);

} // namespace ConsoleOutput

#endif // CONSOLEOUTPUT_H
