# corla_core_library(name SOURCES ... DEPENDS ...): a library of the core, which must not use Qt.
function(corla_core_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    foreach(dep IN LISTS ARG_DEPENDS)
        if(dep MATCHES "^Qt" OR dep MATCHES "corla_(framework|view|app|options)$")
            message(FATAL_ERROR "${name} is a core library and must not depend on ${dep}")
        endif()
    endforeach()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# corla_qt_library(name SOURCES ... DEPENDS ...): a library of the Qt layers.
function(corla_qt_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()

# corla_test(name LABEL core|ui SOURCES ... DEPENDS ...): one GoogleTest executable.
function(corla_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock)
    if(NOT ARG_LABEL STREQUAL "ui")
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                             AUTOMOC ON)
    target_compile_definitions(${name} PRIVATE
        CORLA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
        CORLA_BIN_DIR="${CORLA_BIN_DIR}"
        CORLA_TEST_FONTCONFIG="${CORLA_TEST_FONTCONFIG}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
