// Must not compile: the show's files read show/poison.h last, and then the
// library's random numbers (and clocks and sleeps) are refused.
#include "show/form1.h"
#include "show/poison.h"

int DrawFromTheLibrary() {
    return rand();
}
