# Warnings are errors for the presets and CI, not for every build.
option(QUORVANE_WERROR "Treat compiler warnings as errors" OFF)

# The warning options of our own targets.
function(quorvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # g++ 12 at -O3 (the Release build type) warns falsely inside libstdc++: -Wrestrict on
  # std::string concatenation (GCC bug 105329) and -Wmaybe-uninitialized on moved
  # std::variant and std::optional members. Both stay on at -O2, in the presets and CI.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
                           $<$<CONFIG:Release>:-Wno-restrict -Wno-maybe-uninitialized>)
  endif()
  if(QUORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Records a target's folder and its own-library dependencies for the include check.
function(quorvane_record_layer target folder public private)
  set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYER_TARGETS ${target})
  set_property(GLOBAL PROPERTY QUORVANE_LAYER_FOLDER_${target} "${folder}")
  set_property(GLOBAL PROPERTY QUORVANE_LAYER_PUBLIC_${target} "${public}")
  set_property(GLOBAL PROPERTY QUORVANE_LAYER_PRIVATE_${target} "${private}")
endfunction()

# quorvane_module(<target> <folder> DEPS <targets...> PRIVATE_DEPS <targets...>)
# One static library from every .cpp in <folder>; headers are included as "<Folder>/<File>.h"
# from src/. DEPS are what the folder's headers include, PRIVATE_DEPS what only its sources
# use. A folder without sources yet becomes an interface library.
function(quorvane_module target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    quorvane_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
  quorvane_record_layer(${target} "${folder}" "${ARG_DEPS}" "${ARG_PRIVATE_DEPS}")
endfunction()

# quorvane_qt_module(<target> <folder> DEPS ... PRIVATE_DEPS ...): a Qt Widgets library, with
# AUTOMOC and without Qt's keyword macros (they clash with Asio).
function(quorvane_qt_module target folder)
  quorvane_module(${target} ${folder} ${ARGN})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
endfunction()

# quorvane_program(<target> <folder> [OUTPUT_NAME <name>] DEPS <targets...>)
# An executable from every .cpp in <folder>.
function(quorvane_program target folder)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  quorvane_warnings(${target})
  quorvane_record_layer(${target} "${folder}" "" "${ARG_DEPS}")
endfunction()

# quorvane_tests(<folder> [EXCLUDE <subfolders...>] [DEPS <targets...>])
# One test program from every .cpp under tests/<folder>, linked with the library of the same
# folder (its name without slashes) or DEPS. Subfolders named in EXCLUDE have test programs of
# their own. Fixtures are found through QUORVANE_TEST_DATA, the tests/ folder.
function(quorvane_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp")
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/${folder}/${sub}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "" name "${folder}")
  if(NOT ARG_DEPS)
    set(ARG_DEPS ${name})
  endif()
  set(target ${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${target} PRIVATE
                             QUORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests"
                             QUORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  quorvane_warnings(${target})
  quorvane_record_layer(${target} "tests/${folder}" "" "${ARG_DEPS}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# The own libraries that a target may include: its dependencies and, through each, what
# their headers include, transitively.
function(quorvane_layer_closure target out)
  get_property(public GLOBAL PROPERTY QUORVANE_LAYER_PUBLIC_${target})
  get_property(private GLOBAL PROPERTY QUORVANE_LAYER_PRIVATE_${target})
  set(result "")
  set(queue ${public} ${private})
  while(queue)
    list(POP_FRONT queue dep)
    get_property(known GLOBAL PROPERTY QUORVANE_LAYER_FOLDER_${dep} SET)
    if(NOT known OR dep IN_LIST result)
      continue()
    endif()
    list(APPEND result ${dep})
    get_property(next GLOBAL PROPERTY QUORVANE_LAYER_PUBLIC_${dep})
    list(APPEND queue ${next})
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Writes the layers file and adds the ctest check that every include of an own folder is one
# that the including target depends on.
function(quorvane_include_check)
  get_property(targets GLOBAL PROPERTY QUORVANE_LAYER_TARGETS)
  set(lines "")
  foreach(target IN LISTS targets)
    get_property(folder GLOBAL PROPERTY QUORVANE_LAYER_FOLDER_${target})
    quorvane_layer_closure(${target} deps)
    set(allowed "")
    foreach(dep IN LISTS deps)
      get_property(depFolder GLOBAL PROPERTY QUORVANE_LAYER_FOLDER_${dep})
      string(REGEX REPLACE "^src/" "" depFolder "${depFolder}")
      list(APPEND allowed "${depFolder}")
    endforeach()
    list(JOIN allowed "," allowedText)
    string(APPEND lines "${folder}|${allowedText}\n")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/include-layers.txt" "${lines}")
  add_test(NAME include_layers
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}
                   -DLAYERS=${CMAKE_BINARY_DIR}/include-layers.txt
                   -P ${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake)
endfunction()
