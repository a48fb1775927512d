# The layering of the tree, checked when the build is configured: the
# platform layer includes only itself (the shared byte layouts of formats/
# are written in the platform's types, so they stand above it), the
# simulated device the platform layer and itself, and no
# deliverable or outside component includes the simulated device, the tools,
# the tests, the fuzz targets or the benchmarks. Every source includes by its
# path from the top of the tree ("platform/base/wintypes.h"); an include of a
# folder the including folder may not reach stops the configuration.

# k3820_check_include_paths(<folder> UNDER <path> ALLOWED <path>... WHAT <text>):
# every #include "<path>x/..." of a source or header under <folder> starts
# with one of the allowed paths; <text> names what a fault reaches.
function(k3820_check_include_paths folder)
  cmake_parse_arguments(L "" "UNDER;WHAT" "ALLOWED" ${ARGN})
  file(GLOB_RECURSE sources ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  set(faults "")
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"${L_UNDER}[^\"/]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      set(allowed FALSE)
      foreach(prefix ${L_ALLOWED})
        string(FIND "${path}" "${prefix}" at)
        if(at EQUAL 0)
          set(allowed TRUE)
        endif()
      endforeach()
      if(NOT allowed)
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
        string(APPEND faults "\n  ${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
  if(faults)
    message(SEND_ERROR "${folder}/ includes ${L_WHAT} it may not reach:${faults}")
  endif()
endfunction()

# k3820_check_includes(<folder> ALLOWED <top folder>...): every #include "x/..."
# of a source or header under <folder> names one of the allowed top folders.
function(k3820_check_includes folder)
  cmake_parse_arguments(L "" "" "ALLOWED" ${ARGN})
  list(TRANSFORM L_ALLOWED APPEND "/")
  k3820_check_include_paths(${folder} UNDER "" ALLOWED ${L_ALLOWED} WHAT "a folder")
endfunction()

set(K3820_DELIVERABLE_FOLDERS
  driver driverui finishing portshare controlcentre statuswindow scanio romflash setup outside)

k3820_check_includes(platform ALLOWED platform)
k3820_check_includes(sim ALLOWED platform formats sim)
foreach(folder ${K3820_DELIVERABLE_FOLDERS})
  k3820_check_includes(${folder} ALLOWED platform formats ${K3820_DELIVERABLE_FOLDERS})
endforeach()
# The tools and the benchmarks may include the product, the simulated
# device and the tools' libraries, but no test: what a test shares with a
# tool or a benchmark lives under tools/.
k3820_check_includes(tools ALLOWED platform formats sim tools ${K3820_DELIVERABLE_FOLDERS})
k3820_check_includes(bench ALLOWED platform formats sim tools bench ${K3820_DELIVERABLE_FOLDERS})
# The fuzz targets likewise: what they share with the tests lives under tools/.
k3820_check_includes(fuzz ALLOWED platform formats sim tools fuzz ${K3820_DELIVERABLE_FOLDERS})

# Within the driver the calls run one way: the core calls the imaging
# pipeline and the formatter, the imaging pipeline the formatter. The core
# hands the pipeline what it reads of a page in the pipeline's own record,
# so the pipeline includes nothing of the core.
k3820_check_include_paths(driver/formatter UNDER driver/ ALLOWED driver/formatter/ WHAT "a part of the driver")
k3820_check_include_paths(driver/imaging UNDER driver/ ALLOWED driver/imaging/ driver/formatter/
  WHAT "a part of the driver")
