// Debian's frei0r.h declares the entry points without C linkage for C++;
// every file of the adapter includes it through here.
#pragma once

extern "C" {
#include <frei0r.h>
}
