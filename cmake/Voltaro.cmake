# Shared compile settings for our own targets.

# The application's information (base/AppInfo.h).
set(VOLTARO_BUNDLE_IDENTIFIER "app.voltaro.VoltaroMac" CACHE STRING "Bundle identifier")
set(VOLTARO_GROUP_IDENTIFIER "group.app.voltaro" CACHE STRING "Group shared with the widget")
# Updates and the credit under the settings. Empty release page: "Check for
# Updates…" stays disabled.
set(VOLTARO_RELEASE_PAGE "" CACHE STRING "Web page of new releases")
set(VOLTARO_DEVELOPER_NAME "Voltaro" CACHE STRING "Developer name in the settings' credit")
set(VOLTARO_DEVELOPER_SITE "" CACHE STRING "Developer web site linked from the credit")

set(VOLTARO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wconversion
    -Wsign-conversion -Wnull-dereference -Wimplicit-fallthrough -Werror)

set(VOLTARO_SANITIZER_FLAGS)
if(VOLTARO_SANITIZE)
  set(VOLTARO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
endif()

# Unity builds for the targets with many Qt translation units (voltaro_unity):
# a batch of their files is compiled as one, so Qt's headers are parsed once
# per batch. Off by default, since a changed file then recompiles its whole
# batch and ccache's entries last less; scripts/test turns it on for CI,
# where the cache is cold and parsing Qt dominates.
option(VOLTARO_UNITY "Compile the Qt-heavy targets in batches of files" OFF)

# voltaro_unity(targets...): files of one batch share one translation unit, so
# names in their anonymous namespaces must differ.
function(voltaro_unity)
  if(NOT VOLTARO_UNITY)
    return()
  endif()
  set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 5)
endfunction()

# voltaro_defaults(target): warnings as errors and sanitizers for code we write.
function(voltaro_defaults target)
  target_compile_options(${target} PRIVATE ${VOLTARO_WARNINGS} ${VOLTARO_SANITIZER_FLAGS})
  if(VOLTARO_SANITIZER_FLAGS)
    target_link_options(${target} PRIVATE ${VOLTARO_SANITIZER_FLAGS})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# voltaro_library(name SOURCES...): a static library of ours.
function(voltaro_library name)
  add_library(${name} STATIC ${ARGN})
  voltaro_defaults(${name})
endfunction()

# voltaro_test(name SOURCES... LIBS... [PROPERTIES...]): a GoogleTest executable
# registered with ctest; PROPERTIES are further ctest properties of its tests.
function(voltaro_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  voltaro_defaults(${name})
  # gtest macros trip a few of our stricter warnings.
  target_compile_options(${name} PRIVATE -Wno-sign-conversion -Wno-conversion -Wno-missing-field-initializers
    -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  target_link_libraries(${name} PRIVATE ${T_LIBS} voltaro_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VOLTARO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${T_PROPERTIES})
endfunction()

# voltaro_add_subfolders(): add_subdirectory for every subfolder here that has a CMakeLists.txt.
function(voltaro_add_subfolders)
  file(GLOB subfolders LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(sub IN LISTS subfolders)
    if(IS_DIRECTORY ${sub} AND EXISTS ${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()
