# add_unit_tests(<library> <sources...>): one test executable per library, discovered by CTest.
set(PARCELLON_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH "Shared test files")

function(add_unit_tests library)
    set(target ${library}_tests)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE ${library} test_support GTest::gmock GTest::gtest_main
                                            project_warnings)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
