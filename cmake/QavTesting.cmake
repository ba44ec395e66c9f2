# GoogleTest for both builds: the system package natively, Debian's source tree
# built with the cross compiler for Windows (run under wine by the emulator).
include(GoogleTest)
if(WIN32)
  if(NOT TARGET gtest_main)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
  set(QAV_GTEST_LIBS gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QAV_GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()

# qav_add_gtest(<target> SOURCES ... [LIBS ...] [LABELS ...] [PROPERTIES ...])
# Windows test programs are console programs linked statically; discovery runs
# at test time, when the wine prefix exists. The tests are only known after
# discovery, so their properties are set from a file ctest reads afterwards.
function(qav_add_gtest target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} ${QAV_GTEST_LIBS})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
    set(timeout 300)
  else()
    set(timeout 60)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_LIST ${target}_TESTS)
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(CONFIGURE OUTPUT ${props} CONTENT [=[
if(@target@_TESTS)
  set_tests_properties(${@target@_TESTS} PROPERTIES
    LABELS "@T_LABELS@" TIMEOUT @timeout@ @T_PROPERTIES@)
endif()
]=] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# qav_old_programs(): the target old_programs unpacks the older programs kept in
# tests/old_programs (qav.exe 4.4.13 and its stub 4.4.0.5, the last before
# compressed containers) into <build>/old_programs/4.4.13/ under the names they
# were shipped with, and sets QAV_OLD_QAV and QAV_OLD_STUB to their paths.
function(qav_old_programs)
  set(dir ${CMAKE_BINARY_DIR}/old_programs/4.4.13)
  set(QAV_OLD_QAV ${dir}/qav.exe PARENT_SCOPE)
  set(QAV_OLD_STUB ${dir}/qavstub.exe PARENT_SCOPE)
  if(TARGET old_programs)
    return()
  endif()
  set(outputs)
  foreach(pair "qav-4.4.13.exe.xz;qav.exe" "qavstub-4.4.0.5.exe.xz;qavstub.exe")
    list(GET pair 0 kept)
    list(GET pair 1 name)
    set(source ${PROJECT_SOURCE_DIR}/tests/old_programs/${kept})
    add_custom_command(OUTPUT ${dir}/${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}.xz
      COMMAND xz -d -f ${dir}/${name}.xz
      DEPENDS ${source} VERBATIM)
    list(APPEND outputs ${dir}/${name})
  endforeach()
  add_custom_target(old_programs DEPENDS ${outputs})
endfunction()

# qav_old_packages(): the target old_packages unpacks the packages kept in
# tests/old_packages (an install package made by the programs of commit 1a4537b
# and the uninstaller its install left) into <build>/old_packages/, and sets
# QAV_OLD_SETUP and QAV_OLD_UNINSTALLER to their paths.
function(qav_old_packages)
  set(dir ${CMAKE_BINARY_DIR}/old_packages)
  set(QAV_OLD_SETUP ${dir}/tool_setup.exe PARENT_SCOPE)
  set(QAV_OLD_UNINSTALLER ${dir}/uninstaller.exe PARENT_SCOPE)
  if(TARGET old_packages)
    return()
  endif()
  set(kept ${PROJECT_SOURCE_DIR}/tests/old_packages/tool-1a4537b.tar.xz)
  add_custom_command(OUTPUT ${dir}/tool_setup.exe ${dir}/uninstaller.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E chdir ${dir} ${CMAKE_COMMAND} -E tar xJf ${kept}
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/tool_setup.exe ${dir}/uninstaller.exe
    DEPENDS ${kept} VERBATIM)
  add_custom_target(old_packages DEPENDS ${dir}/tool_setup.exe ${dir}/uninstaller.exe)
endfunction()
