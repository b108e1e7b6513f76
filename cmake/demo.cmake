# Copies the sample SDK, runs the encoding setter on the copy and shows the
# java.encoding value before and after, then lets the nokra tool describe the file.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SDK}/" DESTINATION "${WORK}")
set(rules "${WORK}/tools/ant/main_rules.xml")

function(show_value label)
  file(READ "${rules}" text)
  string(REGEX MATCH "\"java.encoding\"[^>]*value *= *\"([^\"]*)\"" _ "${text}")
  message(STATUS "${label}: java.encoding = ${CMAKE_MATCH_1}")
endfunction()

show_value("before")
# No arguments: the SDK comes from ANDROID_HOME and the encoding is the default.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "ANDROID_HOME=${WORK}" "${SETTER}"
                RESULT_VARIABLE status)
message(STATUS "ANDROID_HOME=${WORK} encoding-setter -> exit status ${status}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "encoding-setter failed")
endif()
show_value("after")

# The nokra tool tells the file's encoding and line ends.
execute_process(COMMAND "${NOKRA_TOOL}" guess "${rules}" OUTPUT_VARIABLE guess
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nokra guess failed")
endif()
message(STATUS "nokra guess: ${guess}")
