#include "markupscan.h"

#include <QLatin1String>

namespace {

// The index just past `terminator` from `from` on, or the text's end.
int skipPast(const QString& text, int from, QLatin1String terminator)
{
    const int at = text.indexOf(terminator, from);
    return at < 0 ? text.size() : at + terminator.size();
}

// A tag or declaration from `from` to its closing ">", quoted values skipped.
struct TagExtent
{
    int end = 0;        // just past the ">", or the text's end
    int equalSigns = 0; // outside quotes: one per attribute
    bool opensSubset = false;
};

TagExtent scanTag(const QString& text, int from)
{
    TagExtent tag;
    QChar quote;
    const QChar* const characters = text.constData();
    const int size = text.size();
    for (int i = from; i < size; ++i) {
        const QChar c = characters[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('=')) {
            ++tag.equalSigns;
        } else if (c == QLatin1Char('[')) {
            tag.opensSubset = true;
        } else if (c == QLatin1Char('>')) {
            tag.end = i + 1;
            return tag;
        }
    }
    tag.end = size;
    return tag;
}

} // namespace

MarkupScan MarkupScan::of(const QString& text, int maxLength, int maxAttributesPerTag)
{
    MarkupScan scan;
    if (text.size() > maxLength) {
        scan.verdict = Verdict::TooLong;
        scan.position = maxLength;
        return scan;
    }
    int i = 0;
    for (;;) {
        const int open = text.indexOf(QLatin1Char('<'), i);
        if (open < 0)
            return scan;
        const QStringRef rest = text.midRef(open);
        if (rest.startsWith(QLatin1String("<!--"))) {
            i = skipPast(text, open + 4, QLatin1String("-->"));
        } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
            i = skipPast(text, open + 9, QLatin1String("]]>"));
        } else if (rest.startsWith(QLatin1String("<?"))) {
            i = skipPast(text, open + 2, QLatin1String("?>"));
        } else {
            const TagExtent tag = scanTag(text, open + 1);
            // Only a declaration's internal subset declares anything; a plain
            // <!DOCTYPE launcher> or an external one the reader never loads
            // is harmless.
            if (rest.startsWith(QLatin1String("<!")) && tag.opensSubset) {
                scan.verdict = Verdict::DeclaresDocumentType;
                scan.position = open;
                return scan;
            }
            if (tag.equalSigns > maxAttributesPerTag) {
                scan.verdict = Verdict::TooManyAttributes;
                scan.position = open;
                return scan;
            }
            i = tag.end;
        }
    }
}
