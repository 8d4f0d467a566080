# Link-time wrapping of system library calls (toolkit/util/wrap/link_wrappers.cpp).
# Every link of the project redirects these names to their __wrap_ functions, so that the binaries carry no
# versioned reference to them. Include this file before the targets are defined; it applies to all of them.
set(ZARN_WRAPPED_SYMBOLS log pow clock_gettime memcpy glob sync_file_range fcntl64)

# Symbols that programs export for the plug-ins, which are linked the same way but leave them undefined.
set(ZARN_WRAPPER_EXPORTS
    __wrap_log __wrap_pow __wrap_clock_gettime __wrap_memcpy __wrap_glob __wrap_sync_file_range __wrap_fcntl64
    zarn_setup_log zarn_setup_pow zarn_setup_clock_gettime zarn_setup_memcpy zarn_setup_glob zarn_setup_fcntl64)

set(ZARN_LINK_WRAPPER_OPTIONS "")
foreach(symbol IN LISTS ZARN_WRAPPED_SYMBOLS)
  list(APPEND ZARN_LINK_WRAPPER_OPTIONS "LINKER:--wrap=${symbol}")
endforeach()

# A program defines the wrappers: pull them out of the static toolkit library even when the first reference
# comes from an archive linked after it, and export them for the plug-ins.
set(_zarn_is_executable "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
foreach(symbol IN LISTS ZARN_WRAPPER_EXPORTS)
  list(APPEND ZARN_LINK_WRAPPER_OPTIONS
       "$<${_zarn_is_executable}:LINKER:--undefined=${symbol}>"
       "$<${_zarn_is_executable}:LINKER:--export-dynamic-symbol=${symbol}>")
endforeach()

add_link_options(${ZARN_LINK_WRAPPER_OPTIONS})
