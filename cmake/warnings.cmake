# Project-wide warning set; applied to every target the project defines.
add_compile_options(-Wall -Wextra)
if(ZARN_WERROR)
  add_compile_options(-Werror)
endif()
