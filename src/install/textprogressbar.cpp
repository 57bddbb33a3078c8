/*
 * Formats a download's state as console and window text: the setters only store values, update()
 * advances the marker and prints, and the getters build their text from what is stored.
 */
#include "textprogressbar.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

void TextProgressBar::clear()
{
    std::fputs("\n", stdout);
    std::fflush(stdout);
    iteration = 0;
    value = 0;
    maximum = -1;
}

void TextProgressBar::update()
{
    ++iteration;
    // Not flushed: a download notifies thousands of times, and the line is
    // rewritten in place anyway; clear() flushes.
    std::fputs(getLine().toLocal8Bit().constData(), stdout);
}

void TextProgressBar::setMessage(const QString& text)
{
    message = text;
}

void TextProgressBar::setStatus(qint64 bytes, qint64 total)
{
    value = bytes;
    maximum = total;
}

QString TextProgressBar::getMessage() const
{
    if (!hasTotal())
        return movingMarker();
    return QStringLiteral("%1% %2     ").arg(percent(), 3).arg(message);
}

QString TextProgressBar::getLine() const
{
    if (!hasTotal())
        return movingMarker();
    const int p = percent();
    // One '#' stands for two percent and '>' for an odd one: 45 gives 22 '#' and a '>', padded to
    // 50 places.
    QString bar(p / 2, QLatin1Char('#'));
    if (p % 2)
        bar += QLatin1Char('>');
    // The message is filled in last, so that a "%1" inside it is not taken for a place marker.
    return QStringLiteral("\r[%1] %2% %3     ").arg(bar, -50).arg(p, 3).arg(message);
}

int TextProgressBar::getProgress() const
{
    return hasTotal() ? percent() : 0;
}

int TextProgressBar::percent() const
{
    // Rounds down, so 399 of 400 gives 99. Callers check hasTotal() first, which rules out a
    // division by zero.
    return int(value * 100 / maximum);
}

QString TextProgressBar::movingMarker() const
{
    // The marker walks one place per update and starts over after 48.
    const int c = iteration % 48 + 1;
    const QString before(std::max(c - 2, 0), QLatin1Char(' '));
    const QString after(std::min(c + 2, 50), QLatin1Char(' '));
    return QStringLiteral("\r[%1###%2]      %3      ").arg(before, after, message);
}
