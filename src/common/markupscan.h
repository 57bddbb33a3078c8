#ifndef MARKUPSCAN_H
#define MARKUPSCAN_H

#include <QString>

// A linear look at a document's raw markup before Qt's XML reader sees it.
// The reader's own cost is not linear in every input (one start tag costs the
// square of its attributes), and it expands entities declared in the document
// itself, so what it must never be given is found here first.
//
// This is no parser: it only tells comments, CDATA sections, processing
// instructions and the document type declaration from tags, tracking quoted
// values, which is how XML itself tells them apart. A text that is not
// well-formed is left to the reader to refuse.
class MarkupScan
{
public:
    enum class Verdict {
        Fits,
        TooLong,              // more characters than the bound
        DeclaresDocumentType, // a document type with an internal subset: entities,
                              // attribute defaults
        TooManyAttributes     // a tag with more attributes than the bound
    };

    static MarkupScan of(const QString& text, int maxLength, int maxAttributesPerTag);

    Verdict verdict = Verdict::Fits;
    int position = 0; // where the markup that broke the bound starts
};

#endif // MARKUPSCAN_H
