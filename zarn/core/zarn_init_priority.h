#pragma once

namespace zarn {

// Static-initialisation priority of the name tables and constant strings. They are built ahead of ordinary
// static objects so that any static initialiser of another file may already read them.
inline constexpr int name_table_init_priority = 200;

}  // namespace zarn
