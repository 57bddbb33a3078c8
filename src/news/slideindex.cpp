#include "slideindex.h"

int wrapSlideIndex(int index, int count)
{
    if (count <= 0)
        return 0;
    // The remainder keeps the sign of index; one more step makes it positive.
    return (index % count + count) % count;
}
