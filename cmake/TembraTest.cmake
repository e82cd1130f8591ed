# tembra_add_test(NAME SOURCES... LIBS ... [PROPERTIES ...]): a GoogleTest executable
# whose cases register with ctest one by one, with the further ctest PROPERTIES given.
# Tests run under Qt's offscreen platform, each in the tests' own output directory
# (never beside tembra-ide and its Tembra.db).
function(tembra_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "tembra_add_test(${name}): no SOURCES given")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tembra_test_support GTest::gtest GTest::gmock tembra_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TEMBRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TEMBRA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 ${T_PROPERTIES})
endfunction()

# tembra_library(NAME SOURCES ... LIBS ...): a static library of the listed sources,
# linked to LIBS. The sources are named one by one, so a file that goes missing stops
# the build instead of leaving a smaller library.
function(tembra_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT L_SOURCES)
    message(FATAL_ERROR "tembra_library(${name}): no SOURCES given")
  endif()
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_LIBS} PRIVATE tembra_warnings)
endfunction()
