# add_unit_tests(<library> [NAME <name>] <sources...>): one test executable per library,
# discovered by CTest, named <library>_tests; NAME gives a module of a library (a folder of
# the codec) its own executable, <name>_tests.
function(add_unit_tests library)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "NAME" "")
    if(NOT ARG_NAME)
        set(ARG_NAME ${library})
    endif()
    set(target ${ARG_NAME}_tests)
    add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${target} PRIVATE ${library} test_support GTest::gmock GTest::gtest_main
                                            project_warnings)
    if(CMAKE_CROSSCOMPILING)
        # Under an emulator (Wine) every start is slow: one CTest test per executable, run
        # through CMAKE_CROSSCOMPILING_EMULATOR, instead of one per GoogleTest case.
        add_test(NAME ${target} COMMAND ${target})
    else()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endfunction()
