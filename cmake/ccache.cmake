# Compiler cache when present. The base dir makes cached objects of one clone valid for another.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_zarn_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_zarn_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_zarn_launcher})
endif()
