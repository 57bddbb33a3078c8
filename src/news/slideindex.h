#ifndef SLIDEINDEX_H
#define SLIDEINDEX_H

// The arrows cycle through the slides: one before the first is the last, one
// after the last is the first. Gives index wrapped into 0 .. count - 1 (0 when
// there are no slides).
int wrapSlideIndex(int index, int count);

#endif // SLIDEINDEX_H
