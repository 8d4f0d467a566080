#pragma once

namespace zarn::_zarn_module_detail {

// Compares two dotted version texts, each read as up to four numbers of one to three digits after any
// leading white space (numbers not read count as 0) and weighted a/10 + b/1000 + c/100000 + d/10000000:
// 1 when `server` weighs more, 0 when equal, -1 when less. A server version that reads as all zeros (a
// development build) is never less: it gives 1.
int compareVersions(const char* server, const char* given);

}  // namespace zarn::_zarn_module_detail
