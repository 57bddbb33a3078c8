#include "slideindex.h"

int wrapSlideIndex(int index, int count)
{
    if (count <= 0)
        return 0;
    // The remainder keeps the sign of index; one more step makes it positive.
    // Added only when negative, so that it cannot pass the largest int.
    const int remainder = index % count;
    return remainder < 0 ? remainder + count : remainder;
}
