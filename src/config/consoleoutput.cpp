/*
 * Writes one text to the terminal, or to wherever the chosen stream was redirected. On Windows a
 * character device gets UTF-16 and a file or pipe gets UTF-8; elsewhere stdio takes the local
 * 8-bit encoding.
 */
#include "consoleoutput.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace ConsoleOutput {

#ifdef Q_OS_WIN

void print(const QString& text, Stream stream)
{
    // Once per process; a console that is already attached stays.
    static const bool attached =
        AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetLastError() == ERROR_ACCESS_DENIED;
    if (!attached)
        return;
    const HANDLE handle =
        GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    // WriteConsoleW works only on a console handle, so redirected output needs the other branch.
    if (GetFileType(handle) == FILE_TYPE_CHAR) {
        WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()),
                      &written, nullptr);
    } else {
        // Redirected to a file or a pipe.
        const QByteArray bytes = text.toUtf8();
        WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
    }
}

#else

void print(const QString& text, Stream stream)
{
    std::FILE* out = stream == Stream::Out ? stdout : stderr;
    std::fputs(text.toLocal8Bit().constData(), out);
    // A redirected stdout is buffered; the flush hands the text over now.
    std::fflush(out);
}

#endif

} // namespace ConsoleOutput
