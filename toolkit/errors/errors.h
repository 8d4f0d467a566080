#pragma once

// The catalogue entries that components log, one object per message, named
// E, the category in two hex digits and the number in four digits. Log by
// binding an entry to its values and passing the stream to the logger:
//     bex::zarn_logger::log(bex::errors::E240006(threadName));
//
// The entries are generated at build time from toolkit/errors/catalogue.tsv,
// which holds each one's level, text, description and recommended action.

#include "toolkit/errors/catalogue_entries.h"
