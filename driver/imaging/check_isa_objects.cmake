# Fails when an object file built for a wider instruction set defines a weak
# symbol (an inline function or template instance the linker may keep for
# the whole program) or has a dynamic initialiser (which would run on every
# processor at start-up). Weak type descriptions hold no code and pass. Run by CMakeLists.txt after the library is built:
#   cmake -DNM=nm -DOBJECTS=<objects> -DNAMES=<object base names> -P check_isa_objects.cmake
set(checked 0)
foreach(object IN LISTS OBJECTS)
  get_filename_component(file "${object}" NAME)
  set(wanted FALSE)
  foreach(name IN LISTS NAMES)
    if(file MATCHES "^${name}\\.")
      set(wanted TRUE)
    endif()
  endforeach()
  if(NOT wanted)
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} --defined-only "${object}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not read ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]*( [WVui] |_GLOBAL__sub_I)[^\n]*" bad "${symbols}")
  # Type descriptions (_ZTI, _ZTS: the function types clang's UBSan checks
  # calls against) are data, the same bytes whatever the instruction set.
  list(FILTER bad EXCLUDE REGEX " [WVui] _ZT[IS]")
  if(bad)
    string(REPLACE ";" "\n  " bad "${bad}")
    message(FATAL_ERROR "${file} defines weak symbols or a dynamic initialiser:\n  ${bad}")
  endif()
endforeach()
list(LENGTH NAMES expected)
if(NOT checked EQUAL expected)
  message(FATAL_ERROR "found ${checked} of the ${expected} instruction-set objects (${NAMES}) among the library's")
endif()
