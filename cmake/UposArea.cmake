# upos_area(<name> [LIBS <libs>...])
# One folder of the library: its *.cpp/*.c files form a static library named
# after the folder. A folder with no sources yet is an interface library, so
# the layout stands before every folder is filled.
function(upos_area name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS} Threads::Threads)
  endif()
endfunction()

# upos_tests(<area> [LIBS <libs>...] [DEPENDS <targets>...])
# Every <x>_test.cpp of the calling folder becomes its own test executable
# <area>_<x>_test, linked with the given libraries and GoogleTest; DEPENDS
# names targets (shared objects, helper programs) that must be built first.
function(upos_tests area)
  cmake_parse_arguments(ARG "" "" "LIBS;DEPENDS" ${ARGN})
  # <x>_helper.cpp: a small program the tests of this folder start as a
  # separate process (found in UPOS_TEST_BIN_DIR as <area>_<x>_helper).
  file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_helper.cpp)
  set(_helper_targets "")
  foreach(_src IN LISTS _helpers)
    get_filename_component(_base ${_src} NAME_WE)
    add_executable(${area}_${_base} ${_src})
    target_link_libraries(${area}_${_base} PRIVATE ${ARG_LIBS} upos_testsupport)
    list(APPEND _helper_targets ${area}_${_base})
  endforeach()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(_src IN LISTS _tests)
    get_filename_component(_base ${_src} NAME_WE)
    set(_target ${area}_${_base})
    add_executable(${_target} ${_src})
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} upos_testsupport GTest::gtest GTest::gtest_main)
    foreach(_dep IN LISTS ARG_DEPENDS _helper_targets)
      if(TARGET ${_dep})
        add_dependencies(${_target} ${_dep})
      endif()
    endforeach()
    gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()

# upos_shared_library(<name> EXPORTS <list files>... SOURCES <sources>...)
# A shared library made of every area archive, taken whole, plus the given
# sources. It exports exactly the names in the list files (one a line, '#'
# starts a comment): template code from the standard headers keeps default
# visibility, so visibility alone would let it through. Call after the area
# folders are added.
function(upos_shared_library name)
  cmake_parse_arguments(ARG "" "" "EXPORTS;SOURCES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set(_whole "")
  foreach(area IN LISTS UPOS_AREAS)
    get_target_property(_type ${area} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY")
      list(APPEND _whole "$<TARGET_FILE:${area}>")
    endif()
  endforeach()

  set(_names "")
  foreach(_list IN LISTS ARG_EXPORTS)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_list})
    file(STRINGS ${_list} _lines)
    foreach(_line IN LISTS _lines)
      string(STRIP "${_line}" _line)
      if(_line AND NOT _line MATCHES "^#")
        string(APPEND _names "    ${_line};\n")
      endif()
    endforeach()
  endforeach()
  set(_map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  if(_names)
    file(WRITE ${_map} "{\n  global:\n${_names}  local: *;\n};\n")
  else()
    file(WRITE ${_map} "{\n  local: *;\n};\n")
  endif()
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_map})

  # Every member of every archive goes in; the areas linked again normally
  # below only bring their own usage requirements (mxml, dl, threads) and the
  # build order, since nothing is left undefined for the archives to give.
  # -Bsymbolic-functions: the library's calls to its own exported functions
  # (the image library calls BitmapNew, BitmapCheck ...) stay inside it, so
  # a same-named function elsewhere in the host process cannot take them.
  target_link_options(${name} PRIVATE "LINKER:--whole-archive" ${_whole} "LINKER:--no-whole-archive"
                      ${UPOS_NO_UNDEFINED} "LINKER:--version-script=${_map}" "LINKER:-Bsymbolic-functions")
  target_link_libraries(${name} PRIVATE ${UPOS_AREAS})
endfunction()
