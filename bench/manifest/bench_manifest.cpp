// Times readManifest on documents at its bounds and on hostile ones past
// them, each against a bare pass of Qt's XML reader over the same text (every
// token read, attributes taken, nothing kept): the peer shows what the text
// costs Qt alone. Prints milliseconds (the median of a few runs) and the ratio.

#include "manifest.h"
#include "manifestresult.h"

#include <QElapsedTimer>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One complete client entry. Each arg() call replaces every occurrence of its marker, so server 7
// appears in the server name, the version "1.7.0" and the file name. The digest is 64 letters "a",
// the length of a SHA-256 in hex.
QString client(int server, const char* name)
{
    return QStringLiteral("<client server=\"Server%1\" name=\"%2\" version=\"1.%1.0\" "
                          "url=\"https://cdn.example/clients/Server%1-%2.zip\" size=\"1048576\" "
                          "sha256=\"%3\"/>")
        .arg(server)
        .arg(QLatin1String(name))
        .arg(QString(64, QLatin1Char('a')));
}

// The element's name is a parameter because the same attributes serve both homenews and news. The
// number goes into the id, title and both addresses, so no two items of a list are alike.
QString news(const char* element, int i)
{
    return QStringLiteral("<%1 id=\"%2\" title=\"Title %2\" description=\"A few words\" "
                          "imageUrl=\"https://cdn.example/n%2.png\" "
                          "clickUrl=\"https://www.example/n%2\"/>")
        .arg(QLatin1String(element))
        .arg(i);
}

// The fullest regular document: the highest number of servers with two clients each, then three
// homenews and six news items, the nine of the row's label.
QString largestCatalogue()
{
    QString text = QStringLiteral("<launcher version=\"1\" serial=\"7\">");
    for (int i = 0; i < ManifestResult::MaxServers; ++i)
        text += client(i, "Official") + client(i, "Beta");
    for (int i = 0; i < 3; ++i)
        text += news("homenews", i);
    for (int i = 0; i < 6; ++i)
        text += news("news", i);
    return text + QStringLiteral("</launcher>");
}

// As many elements as the bounds let through, each with the most attributes.
QString widestElements()
{
    // The attributes are numbered because XML forbids the same name twice in a tag.
    QString element = QStringLiteral("<x");
    for (int i = 0; i < ManifestResult::MaxAttributesPerElement; ++i)
        element += QStringLiteral(" a%1=\"v\"").arg(i);
    element += QStringLiteral("/>");
    // Whichever bound is reached first sets the count. The 2 leaves room for the root element, and
    // the 32 characters for its opening and closing tags, which take 10 and 11.
    const int count = std::min(ManifestResult::MaxElements - 2,
                               (ManifestResult::MaxDocumentLength - 32) / int(element.size()));
    return QStringLiteral("<launcher>") + element.repeated(count) + QStringLiteral("</launcher>");
}

QString longestValues()
{
    const QString element = QStringLiteral("<x note=\"%1\"/>")
                                .arg(QString(ManifestResult::MaxValueLength, QLatin1Char('v')));
    // Each element is its value plus 12 characters of markup. The division rounds down, so the
    // text stays within the length bound.
    const int count = (ManifestResult::MaxDocumentLength - 32) / int(element.size());
    return QStringLiteral("<launcher>") + element.repeated(count) + QStringLiteral("</launcher>");
}

// One client tag with `count` empty attributes ahead of the four real ones. The names differ, so
// the text is well-formed and its size is the only unusual thing about it.
QString manyAttributes(int count)
{
    QString text = QStringLiteral("<launcher><client");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" a%1=\"\"").arg(i);
    return text +
           QStringLiteral(" server=\"S\" name=\"Official\" version=\"1\" url=\"u\"/></launcher>");
}

// Each entity names the one before it twice, so a short text unfolds to 10 * 2^times characters:
// 40 for 2 and 2621440 for 18. The declarations are filled in before the number, and hold no
// marker that the second arg() could replace.
QString entityDoubling(int times)
{
    QString declarations = QStringLiteral("<!ENTITY e0 \"xxxxxxxxxx\">");
    for (int i = 1; i <= times; ++i)
        declarations += QStringLiteral("<!ENTITY e%1 \"&e%2;&e%2;\">").arg(i).arg(i - 1);
    return QStringLiteral("<!DOCTYPE launcher [%1]><launcher><client server=\"&e%2;\" "
                          "name=\"Official\" version=\"1\" url=\"u\"/></launcher>")
        .arg(declarations)
        .arg(times);
}

// atEnd() also turns true after an error, so the loop ends on text that Qt refuses. The attribute
// count is used once after the loop, so that the work has a visible result.
void bareReader(const QString& text)
{
    QXmlStreamReader xml(text);
    int attributes = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            attributes += xml.attributes().size();
    }
    if (attributes < 0)
        std::puts("");
}

// Sorts the times and takes the one at index runs / 2: the third of five, or the only one of one.
// `runs` must be at least 1.
double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Times both readers on the same text and keeps the result of readManifest's last run, from which
// the clients are counted. Only a stop of NotXml is printed as "refused"; any other outcome shows
// as "read".
void row(const char* name, const QString& text, int runs)
{
    ManifestResult result;
    const double reader = medianMs(runs, [&] { result = readManifest(text, QString()); });
    const double bare = medianMs(runs, [&] { bareReader(text); });
    int clients = 0;
    for (const auto& server : result.catalogue)
        clients += server.size();
    std::printf("%-44s %9d chars  readManifest %8.1f ms  bare Qt reader %9.1f ms  ratio %6.3f  "
                "clients %5d  %s\n",
                name, int(text.size()), reader, bare, reader / bare, clients,
                result.stop == ManifestResult::Stop::NotXml ? "refused" : "read");
}

} // namespace

// The rows are printed for a person to judge: no figure is held against a target, and the exit
// code is 0 whatever they show.
int main()
{
    std::printf("Within the bounds:\n");
    row("10k servers, 2 clients each, 9 news", largestCatalogue(), 5);
    row("widest elements up to the length bound", widestElements(), 5);
    row("longest values up to the length bound", longestValues(), 5);
    std::printf("Past them (refused by readManifest):\n");
    row("one tag with 10k attributes", manyAttributes(10000), 3);
    row("one tag with 20k attributes", manyAttributes(20000), 1);
    row("an entity doubled 18 times", entityDoubling(18), 3);
    return 0;
}
