# Compares the configuration keys the library's code reads with the keys the
# reference documents (the first column of its tables) and fails on any
# difference, in either direction.
#   cmake -DSOURCE_DIR=<top> -DREFERENCE=<configuration.md> -P CheckConfigurationKeys.cmake
set(_areas foundation models device printer drawer api)
set(_code "")
foreach(_area IN LISTS _areas)
  file(GLOB _files ${SOURCE_DIR}/${_area}/*.cpp ${SOURCE_DIR}/${_area}/*.h)
  foreach(_f IN LISTS _files)
    file(READ ${_f} _text)
    # Lookups: config.data(L"Key", ...), config->data(L"Key", ...),
    # readIntKey(..., L"Key", ...).
    string(REGEX MATCHALL "data\\(L\"[A-Za-z0-9_]+\"" _hits "${_text}")
    string(REGEX MATCHALL "readIntKey\\([^;\"]*L\"[A-Za-z0-9_]+\"" _more "${_text}")
    # Numbered families: L"Stem" + std::to_wstring(...).
    string(REGEX MATCHALL "L\"[A-Za-z0-9_]+\" \\+ std::to_wstring" _stems "${_text}")
    foreach(_h IN LISTS _hits _more _stems)
      string(REGEX REPLACE ".*L\"([A-Za-z0-9_]+)\".*" "\\1" _key "${_h}")
      list(APPEND _code ${_key})
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _code)
list(SORT _code)

file(STRINGS ${REFERENCE} _rows REGEX "^\\| `[A-Za-z0-9_]+`")
set(_documented "")
foreach(_row IN LISTS _rows)
  string(REGEX REPLACE "^\\| `([A-Za-z0-9_]+)`.*" "\\1" _key "${_row}")
  # `Stem1` .. `Stem25`: a numbered family.
  if(_row MATCHES "^\\| `[A-Za-z0-9_]+` \\.\\. `")
    string(REGEX REPLACE "[0-9]+$" "" _key "${_key}")
  endif()
  list(APPEND _documented ${_key})
endforeach()
list(REMOVE_DUPLICATES _documented)
list(SORT _documented)

set(_missing ${_code})
list(REMOVE_ITEM _missing ${_documented})
set(_extra ${_documented})
list(REMOVE_ITEM _extra ${_code})
list(LENGTH _code _n)
if(_missing OR _extra)
  message(FATAL_ERROR "configuration reference and code differ\n"
                      "  read by the code, not documented: ${_missing}\n"
                      "  documented, not read by the code: ${_extra}\n"
                      "  keys found in the code: ${_n}")
endif()
message(STATUS "${_n} configuration keys, all documented")
