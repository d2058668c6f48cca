# Build helpers shared by every folder.

add_compile_options(-Wall -Wextra)
if(KX_WERROR)
  add_compile_options(-Werror)
endif()
if(KX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KX_TSAN)
  if(KX_SANITIZE)
    message(FATAL_ERROR "KX_TSAN and KX_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Linked into every target made after this point: lets the checker see the
  # standard library's timed mutexes (see the file).
  add_library(kx_tsan_support OBJECT ${CMAKE_CURRENT_LIST_DIR}/tsan/ClockLock.c)
  link_libraries(kx_tsan_support)
endif()
if(KX_FUZZ)
  # Everything is instrumented for coverage; only the fuzz targets get the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(KX_TESTS OFF CACHE BOOL "" FORCE)
  set(KX_BENCH OFF CACHE BOOL "" FORCE)
endif()

# Adds each listed folder that has a CMakeLists.txt.
function(kx_add_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt
# (used where modules are independent, e.g. platform/).
function(kx_add_all_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# kx_add_tests(<executable> LABEL <label> LIBS <targets...> [SOURCES <extra...>])
# Builds tests/*.cpp of the current folder into one GoogleTest program and
# registers its tests with CTest under the folder's label.
function(kx_add_tests exe)
  if(NOT KX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL" "LIBS;SOURCES" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  add_executable(${exe} ${test_sources} ${T_SOURCES})
  target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Each test process runs through scripts/test-isolate, which gives it folders
  # of its own and the test environment (offscreen display, sanitizer options).
  set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/test-isolate)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 300)
endfunction()

# kx_add_library(<name> [STATIC|SHARED] SOURCES ... LIBS ...)
function(kx_add_library name)
  cmake_parse_arguments(L "STATIC;SHARED" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  set(kind STATIC)
  if(L_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${L_LIBS} PUBLIC ${L_PUBLIC_LIBS})
endfunction()

# kx_loaded_by_name(<shared library>)
# For a library that the programs load by name at run time. Everything of the
# static libraries linked into it stays the library's own: were their symbols
# exported, the loading program's definitions (KXClient exports all of its
# own) would stand in for them, and the library's static constructors and
# destructors would run a second time over the program's objects (a second
# construction as it loads, a second destruction at exit). What the library
# needs of the program comes through its interface.
function(kx_loaded_by_name target)
  target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
endfunction()

# kx_add_benchmark(<name> SOURCES ... LIBS ...)
function(kx_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# kx_add_fuzzer(<name> SOURCES ... LIBS ...)
function(kx_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# kx_add_string_table(<target> <tsv> <function>)
# Compiles a program's string table (id<TAB>text lines) into <target> as
# `std::string_view ui::<function>()` returning the table's text.
function(kx_add_string_table target tsv function)
  get_filename_component(tsv_path ${tsv} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tsv_path})
  file(READ ${tsv_path} KX_STRINGS_TEXT)
  set(KX_STRINGS_FUNCTION ${function})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/StringTable.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
